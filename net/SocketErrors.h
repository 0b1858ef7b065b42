// The failure text of a POSIX socket call's error number: the well-known cases carry the numbers
// players know from Windows (see game/http/HttpFailureTexts.h); any other error keeps the
// system's own number and text.
#pragma once

#include <string>

namespace orbelin::net {

std::string socketErrorFromErrno(int err);

} // namespace orbelin::net
