/*
 * Maps the parsed options to one command for the window and builds the usage and error texts, both
 * under the same program name.
 */
#include "game/WindowCommandLine.h"

#include "game/CommandLine.h"

namespace orbelin {

namespace {

constexpr std::string_view kProgram = "orbelin";

} // namespace

WindowCommand ReadWindowCommandLine(const std::vector<std::string_view>& args) {
    const cmdline::ReadOptions read =
        cmdline::readOptions(args, {{"-h", false}, {"--help", false}, {"--version", false}});
    // Tested before the options, so an error wins even when --help was read as well.
    if (!read.error.empty())
        return {WindowCommand::UsageError, read.error};
    // Returns on its first pass: the first entry alone decides, and with no entries the default,
    // Open, stands.
    for (const cmdline::GivenOption& given : read.options)
        return {given.name == "--version" ? WindowCommand::Version : WindowCommand::Help, {}};
    return {};
}

std::string WindowUsage(std::string_view toolkitSynopsis, std::string_view toolkitLines) {
    // Both toolkit texts go in as they stand, so the synopsis brings its own leading space and the
    // lines their own line ends.
    return "usage: " + std::string(kProgram) + std::string(toolkitSynopsis) +
           "\n"
           "Opens the Orbelin window: type a game server's host and port, start, and land.\n"
           "  -h, --help     this text\n"
           "  --version      the program's version\n" +
           std::string(toolkitLines);
}

std::string WindowUsageError(std::string_view error) {
    return cmdline::usageError(kProgram, error);
}

} // namespace orbelin
