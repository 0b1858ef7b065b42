// How the programs read their command lines: options written "--name value" or "--name=value",
// the two lines of a usage error, and the lines of a usage. The window, the bot and the server all
// read and answer theirs so.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelin::cmdline {

// An option a program knows, and whether a value follows it.
struct OptionName {
    std::string_view name; // "--port", "-h"
    bool takesValue = false;
};

// One option as it was given.
struct GivenOption {
    std::string_view name;  // as in the program's list
    std::string_view value; // empty for an option that takes none
};

struct ReadOptions {
    std::vector<GivenOption> options; // in the order given
    std::string error;                // one line when the arguments break the rules; else empty
};

// Reads args (the arguments after the program's name) against the program's options. A valued
// option takes "=value" or the next argument, unless that is itself one of the program's options
// ("--host -x" gives the host "-x", "--host --json" lacks its value); "=" is only looked for in
// arguments that begin with "--". The first argument that is no known option, a valued option
// without its value, or "=value" given to an option that takes none, is the error.
ReadOptions readOptions(const std::vector<std::string_view>& args,
                        const std::vector<OptionName>& known);

// What a program prints on standard error for a usage error: "orbelin-bot: <error>" and a line
// that points to its --help.
std::string usageError(std::string_view program, std::string_view error);

// The usage's lines for one option: "  " and left ("--port N"), then text from column `column`
// on (on a line of its own when left reaches that far), broken at spaces into lines of at most
// `width` columns, each further line indented to the same column.
std::string usageEntry(std::string_view left, std::string_view text, std::size_t column,
                       std::size_t width = 80);

} // namespace orbelin::cmdline
