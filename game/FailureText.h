// How a failure is shown to the player: its text with the period rule applied, control bytes
// shown escaped and cut to a length any screen holds; how the report's lines break; and the
// caption of the report (FailureReportModel.h).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelin {

// The caption of every failure report: the program's title.
inline constexpr std::string_view kFailureCaption = "Orbelin";

// The most characters of a failure's shown text; a longer one is cut, its last being "…".
inline constexpr std::size_t kMaxShownFailureLength = 300;

// The text in a form safe to show: every control byte (below 32 but a line end, 127, the C1
// controls), and every byte that is not part of a whole UTF-8 character, as \xNN (ESC as
// "\x1b", a NUL as "\x00", which cuts nothing short); at most max characters, the last one "…"
// when it was cut. Line ends (LF, CR LF) stay.
std::string ShowableText(std::string_view text, std::size_t max);

// The failure's text as the report shows it: ShowableText, with a period appended when its
// last character sorts after "." (a text ending in ".", "!" or ")" stays as it is; an empty text
// too), at most kMaxShownFailureLength characters.
std::string ShownFailureText(std::string_view text);

// The lines of a text as a report of the given width shows them: a line end in the text ends a
// line, and further lines break only at spaces, never between a number and its unit ("2 s",
// "50 ms") and so never inside a number or a host:port. Only a word wider than the whole line
// (which no space can help) is broken, where the line is full. width is that of the line,
// measure that of a piece of text, in the same units (a shell's pixels).
std::vector<std::string> WrapLines(std::string_view text, int width,
                                   const std::function<int(std::string_view)>& measure);

// WrapLines' lines, each after the first following a "\n".
std::string WrappedText(std::string_view text, int width,
                        const std::function<int(std::string_view)>& measure);

} // namespace orbelin
