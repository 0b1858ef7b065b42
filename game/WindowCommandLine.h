// The window's command line, the same on every shell: the game's settings are its fields, so it
// answers -h, --help and --version, takes --local-server (the installed game starts its own
// server: LocalServer.h), and any other argument is a usage error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orbelin {

struct WindowCommand {
    enum What { Open, Help, Version, UsageError } what = Open;
    std::string error;        // for UsageError: one line
    bool localServer = false; // --local-server
};

// args: the arguments after the program's name, without those the toolkit took for itself.
WindowCommand ReadWindowCommandLine(const std::vector<std::string_view>& args);

// The usage. A shell whose toolkit reads options of its own names them: after the program's name
// in the first line (" [Qt options]"), and in a closing line or two.
std::string WindowUsage(std::string_view toolkitSynopsis = {}, std::string_view toolkitLines = {});

// What a usage error prints: the error and a line that points to --help.
std::string WindowUsageError(std::string_view error);

} // namespace orbelin
