// Which kind of failure a request ended in, told from its status and the failure texts of
// HttpFailureTexts.h, so that the game can tell what waiting may mend.
#pragma once

#include "game/GamePorts.h"

#include <cstdint>
#include <string_view>

namespace orbelin::http {

// A failure status decides first (whatever broke while its body was read); then the socket
// failures by their numbers, the waits that ran out, the close before a reply, the URLs that
// cannot be used; any other failure is a reply that breaks the rules.
FailureKind classifyFailure(bool ok, int status, std::string_view text);

// A Retry-After header's value in seconds, in its delta-seconds form (digits, blanks around them
// allowed), held at a day; -1 for a date or anything else (the core keeps no clock of its own).
std::int64_t retryAfterSeconds(std::string_view value);

} // namespace orbelin::http
