// How a failure is shown to the player: its text with the period rule applied, and the caption
// of the report (FailureReportModel.h).
#pragma once

#include <string>
#include <string_view>

namespace orbelin {

// The caption of every failure report: the program's title.
inline constexpr std::string_view kFailureCaption = "Orbelin";

// The failure's text, with a period appended when its last character sorts after "." (a text
// ending in ".", "!" or ")" stays as it is; an empty text too).
std::string ShownFailureText(std::string_view text);

} // namespace orbelin
