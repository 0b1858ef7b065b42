// Reads a stored reply into the game fields, field by field in a fixed order: on a failure the
// fields set before it keep their new values, the failing one and those after it their old ones.
#pragma once

#include "game/GameFields.h"
#include "game/ReplyStore.h"

#include <functional>
#include <string>
#include <string_view>

namespace orbelin {

// Every "." of the stored text becomes the current regional decimal separator.
void ConvertDecimalPoints(ReplyStore& store);

// Splits at the first space: true when there is one; first = all before it, second = all after.
// Without a space, first is empty and second is the whole line.
bool SplitAtFirstSpace(std::string_view line, std::string& first, std::string& second);

// Lines 1 to 3 into PixX, PosX, PixY, PosY, VelX, VelY, Fuel.
void GetText(const ReplyStore& store, GameFields& fields);

// Line 0 into GameId, then GetText, then line 4 into PadLeft and PadRight. idRead, when given,
// is called right after GameId has been set (the controller starts the game there).
void GetStartText(const ReplyStore& store, GameFields& fields,
                  const std::function<void()>& idRead = {});

} // namespace orbelin
