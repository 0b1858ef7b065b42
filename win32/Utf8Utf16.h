// The core speaks UTF-8 and the Windows API UTF-16: the one place texts cross between them.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace orbelin::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// A window's text (a field's contents), in UTF-8.
std::string WindowText(HWND hwnd);

} // namespace orbelin::win32
