/*
 * Turns the arguments into one command for the shell to act on, and builds the usage and error
 * texts under the same program name.
 */
#include "game/WindowCommandLine.h"

#include "game/CommandLine.h"

namespace orbelin {

namespace {

constexpr std::string_view kProgram = "orbelin";

} // namespace

WindowCommand ReadWindowCommandLine(const std::vector<std::string_view>& args) {
    const cmdline::ReadOptions read = cmdline::readOptions(
        args, {{"-h", false}, {"--help", false}, {"--version", false}, {"--local-server", false}});
    // An error is looked at before the options, so it wins even when --help was read too.
    if (!read.error.empty())
        return {WindowCommand::UsageError, read.error};
    WindowCommand command;
    // The first help or version option decides and ends the loop: "--version --help" gives
    // Version. Its fresh result also drops a --local-server given earlier.
    for (const cmdline::GivenOption& given : read.options) {
        if (given.name == "--local-server")
            command.localServer = true;
        else
            return {given.name == "--version" ? WindowCommand::Version : WindowCommand::Help, {}};
    }
    return command;
}

std::string WindowUsage(std::string_view toolkitSynopsis, std::string_view toolkitLines) {
    // The toolkit's texts are joined as they are, so the synopsis must bring its own leading
    // space.
    return "usage: " + std::string(kProgram) + std::string(toolkitSynopsis) +
           "\n"
           "Opens the Orbelin window: type a game server's host and port, start, and land.\n"
           "  --local-server  when nothing answers on localhost:8000, start the game server\n"
           "                  installed beside this program there (127.0.0.1 only), and stop\n"
           "                  it when the last window that uses it closes\n"
           "  -h, --help      this text\n"
           "  --version       the program's version\n" +
           std::string(toolkitLines);
}

std::string WindowUsageError(std::string_view error) {
    return cmdline::usageError(kProgram, error);
}

} // namespace orbelin
