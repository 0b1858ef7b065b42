// Which kind of failure a request ended in, told from its status and the failure texts of
// HttpFailureTexts.h, so that the game can tell what waiting may mend.
#pragma once

#include "game/GamePorts.h"

#include <string_view>

namespace orbelin::http {

// A failure status decides first (whatever broke while its body was read); then the socket
// failures by their numbers, the waits that ran out, the close before a reply, the URLs that
// cannot be used; any other failure is a reply that breaks the rules.
FailureKind classifyFailure(bool ok, int status, std::string_view text);

} // namespace orbelin::http
