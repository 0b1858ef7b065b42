// The shared layout table (game/FormLayout.h) in the toolkit's terms.
#pragma once

#include "game/FormLayout.h"

#include <QRect>
#include <QString>

#include <string_view>

namespace orbelin::ui {

inline QRect ToQRect(const layout::Place& p) {
    return QRect(p.left, p.top, p.width, p.height);
}

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace orbelin::ui
