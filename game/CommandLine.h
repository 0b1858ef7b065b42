// How the programs read their command lines: options written "--name value" or "--name=value",
// and the two lines of a usage error. The window, the bot and the server all read theirs so.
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
// option takes "=value" or the next argument, whatever it looks like ("--host -x" gives the host
// "-x"); "=" is only looked for in arguments that begin with "--". The first argument that is no
// known option, a valued option at the end, or "=value" given to an option that takes none, is
// the error.
ReadOptions readOptions(const std::vector<std::string_view>& args,
                        const std::vector<OptionName>& known);

// What a program prints on standard error for a usage error: "orbelin-bot: <error>" and a line
// that points to its --help.
std::string usageError(std::string_view program, std::string_view error);

} // namespace orbelin::cmdline
