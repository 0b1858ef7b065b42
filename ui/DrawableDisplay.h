// Whether Qt can draw windows on the display it opened: on an X screen whose visuals are all 8
// bits deep (PseudoColor and its kin) Qt's window images have no pixel format, so nothing is
// painted and a text field's cursor crashes the program.
#pragma once

#include <QString>

namespace orbelin::ui {

// Empty when Qt can draw; otherwise what the player is told, after "orbelin: ".
QString UndrawableDisplay();

} // namespace orbelin::ui
