/*
 * Decides step by step whether a game server must be started on this machine, while the caller
 * does the actual connecting and launching. begin() asks for an immediate probe, probed() turns
 * its result into a launch, a report or nothing, launched() starts the polling, and
 * probedAfterLaunch() continues it until the server answers, ends or runs out of time. Each
 * outcome has to be fed to the matching method in that order, and role_ keeps what
 * StopsLocalServer() is later asked about.
 */
#include "game/LocalServer.h"

#include <algorithm>
#include <cctype>

namespace orbelin {

namespace {

std::string where() {
    return "localhost:" + std::to_string(kLocalServerPort);
}

// Letter case is ignored but nothing is trimmed: "LocalHost" matches, "localhost " with a trailing
// blank does not.
bool namesThisMachine(std::string_view host) {
    std::string lower(host);
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can be.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "localhost" || lower == kLocalServerAddress;
}

LocalServerStep probe(std::chrono::milliseconds wait) {
    LocalServerStep step;
    step.kind = LocalServerStep::Probe;
    step.wait = wait;
    return step;
}

LocalServerStep report(std::string text, bool stop = false) {
    LocalServerStep step;
    step.kind = LocalServerStep::Report;
    step.text = std::move(text);
    step.stop = stop;
    return step;
}

} // namespace

std::string LocalServerProgram(std::string_view dir, bool windows) {
    std::string path(dir);
    const char separator = windows ? '\\' : '/';
    // An empty dir gets no separator, since "/orbelin-server" would point at the root. On Windows
    // a trailing '/' also counts as one.
    if (!path.empty() && path.back() != separator && !(windows && path.back() == '/'))
        path += separator;
    return path + (windows ? "orbelin-server.exe" : "orbelin-server");
}

LocalServerStep LocalServerStart::begin(std::string_view hostText, std::int32_t port) {
    if (port != kLocalServerPort || !namesThisMachine(hostText))
        return {};
    return probe(std::chrono::milliseconds{0});
}

LocalServerStep LocalServerStart::probed(PortProbe found, ProgramFile program,
                                         bool startedByAWindow) {
    if (found == PortProbe::Answers) {
        // Whatever answers is used; what is not a game server is said at the first start.
        role_ = startedByAWindow ? LocalServerRole::Shared : LocalServerRole::None;
        return {};
    }
    if (found == PortProbe::Failed)
        return {};
    if (program == ProgramFile::Missing)
        return report("Nothing answers on " + where() +
                      ", and there is no game server to start: " + program_ + " is missing.");
    if (program == ProgramFile::NotExecutable)
        return report("Nothing answers on " + where() + ", and the game server " + program_ +
                      " cannot be started: it is not executable.");
    LocalServerStep step;
    step.kind = LocalServerStep::Launch;
    step.program = program_;
    step.args = {"--listen", std::string(kLocalServerAddress), "--port",
                 std::to_string(kLocalServerPort)};
    return step;
}

LocalServerStep LocalServerStart::launched(std::string_view error) {
    if (!error.empty())
        return report("Nothing answers on " + where() + ", and the game server " + program_ +
                      " could not be started: " + std::string(error));
    // Set nowhere else, so probedAfterLaunch() answers Done unless a launch has succeeded.
    launched_ = true;
    role_ = LocalServerRole::Started;
    return probe(kLocalServerPoll);
}

LocalServerStep LocalServerStart::probedAfterLaunch(PortProbe found, std::optional<int> exitStatus,
                                                    std::chrono::milliseconds sinceLaunch) {
    if (!launched_)
        return {};
    // An answer counts only while the started program is still running.
    if (found == PortProbe::Answers && !exitStatus)
        return {};
    if (exitStatus) {
        // It ended: whatever answers now is not the server it started.
        role_ = LocalServerRole::None;
        return report("The game server " + program_ + " stopped at once (exit status " +
                      std::to_string(*exitStatus) + ") without answering on " + where() + ".");
    }
    // Tested after the answer, so a server that answers on a late probe is still accepted even
    // past the limit.
    if (sinceLaunch >= kLocalServerPatience) {
        // The program is still running here, so the report asks for the stop itself; with None the
        // closing window does not ask again.
        role_ = LocalServerRole::None;
        return report("The game server " + program_ + " was started but does not answer on " +
                          where() + " after " +
                          std::to_string(kLocalServerPatience.count() / 1000) + " s.",
                      true);
    }
    return probe(kLocalServerPoll);
}

// The count leaves out the closing window: with 1 other still using the server it stays up, with 0
// it is stopped.
bool StopsLocalServer(LocalServerRole role, int otherWindowsUsingIt) {
    return role != LocalServerRole::None && otherWindowsUsingIt == 0;
}

} // namespace orbelin
