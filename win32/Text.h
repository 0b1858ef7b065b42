// The core speaks UTF-8 and the Windows API UTF-16: the one place texts cross between them.
#pragma once

#include <string>
#include <string_view>

namespace orbelin::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

} // namespace orbelin::win32
