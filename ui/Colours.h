// The system and fixed colours the window uses (the standard scheme).
#pragma once

#include "game/GameInterfaces.h"

#include <QColor>

namespace orbelin::ui {

inline const QColor kBtnFace(240, 240, 240);
inline const QColor kBtnHighlight(255, 255, 255);
inline const QColor kBtnShadow(160, 160, 160);
inline const QColor kWindow(255, 255, 255);
inline const QColor kWindowText(0, 0, 0);
inline const QColor kBlack(0, 0, 0);
inline const QColor kMaroon(128, 0, 0);

inline QColor ToQColor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

} // namespace orbelin::ui
