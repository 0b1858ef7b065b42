// How a failure is shown to the player: its text with the period rule applied, and the caption
// of the report.
#pragma once

#include <string>
#include <string_view>

namespace orbelin {

// The caption of every failure report: the program's title.
inline constexpr std::string_view kFailureCaption = "Orbelin";

// The failure's text, with a period appended when its last character sorts after "." (a text
// ending in ".", "!" or ")" stays as it is; an empty text too).
std::string ShownFailureText(std::string_view text);

// What the report says under the failure: how many failures came since it opened, and the
// server the game was talking to ("localhost:8166").
std::string FailureReportDetails(int failuresSinceOpened, std::string_view server);

} // namespace orbelin
