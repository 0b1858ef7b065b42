// Where the window program's answers to its command line go (the usage, the version, a usage
// error): it is a window program, so it has no console of its own. To its standard output or error
// when they lead somewhere (a pipe, a file), else to the console of the program that started it
// (a command prompt), else into a message box.
#pragma once

#include <string_view>

namespace orbelin::win32 {

void ShowCommandLineAnswer(std::string_view text, bool isError);

} // namespace orbelin::win32
