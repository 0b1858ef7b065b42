// A stored game as text, for a store outside the process: every number written so that it reads
// back exactly, then the token, then (for a game that has ended) the line on how it ended.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/GameStore.h"

namespace orbelin::server {

std::string encodeGame(const StoredGame& game);

// Nothing for text that encodeGame did not write (another layout, a cut or a garbled record).
std::optional<StoredGame> decodeGame(std::string_view text);

} // namespace orbelin::server
