// The system colours the window uses (the standard scheme); the fixed ones are the core's
// (game/Rgb.h).
#pragma once

#include "game/Rgb.h"

#include <QColor>

namespace orbelin::ui {

inline const QColor kBtnFace(240, 240, 240);
inline const QColor kBtnHighlight(255, 255, 255);
inline const QColor kBtnShadow(160, 160, 160);
inline const QColor kWindow(255, 255, 255);
inline const QColor kWindowText(0, 0, 0);

inline QColor ToQColor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

} // namespace orbelin::ui
