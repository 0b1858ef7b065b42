// The window's fonts, asked for by name: Liberation Sans stands in for "MS Sans Serif" (11-pixel
// characters) and for "Arial" (the 27-pixel bold banner), the nearest installed of the same size.
#pragma once

#include <QFont>

namespace orbelin::ui {

inline constexpr const char* kFontFamily = "Liberation Sans";

// Every control's font unless stated: 11-pixel characters, normal weight.
QFont windowFont();
// The gauge's percentage: 11-pixel bold, not smoothed so that its exclusive-or stays exact.
QFont gaugeFont();
// The end banner: 27-pixel bold; the server's reason under it: 13-pixel bold.
QFont bannerFont();
QFont reasonFont();

} // namespace orbelin::ui
