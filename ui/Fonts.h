// The window's fonts at the layout's pixel heights (game/FormLayout.h), asked for by name:
// Liberation Sans stands in for "MS Sans Serif" and for "Arial", the nearest installed. Latin
// text in them is not shaped by HarfBuzz (QFont::PreferNoShaping): the font's own kerning pairs
// place it, and scripts that need shaping still get it.
#pragma once

#include <QFont>

namespace orbelin::ui {

inline constexpr const char* kFontFamily = "Liberation Sans";

// Every control's font unless stated: normal weight.
QFont windowFont();
// The gauge's percentage: bold, not smoothed so that its exclusive-or stays exact.
QFont gaugeFont();
// The end banner, and the server's reason under it: bold.
QFont bannerFont();
QFont reasonFont();

} // namespace orbelin::ui
