// The failure text of a Winsock error number: the well-known ones as game/http/HttpFailureTexts.h
// words them, any other with the system's own number and message.
#pragma once

#include <string>

namespace orbelin::net {

std::string socketErrorFromWsa(int wsaError);

} // namespace orbelin::net
