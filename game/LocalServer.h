// The window's own game server (the window's --local-server): when the fields name
// localhost:8000 and nothing answers there, the game server installed beside the window's program
// is started on 127.0.0.1:8000 before the window opens, as ./play does, and stopped once no
// window uses it. A server that answers already is used and never stopped; one that another
// window started is used too, and kept for as long as any window that uses it is open. Something
// else that answers on the port is left alone: the first start says what it is.
//
// The decisions are made here, the same for every shell; a shell probes the port, looks at the
// program, starts it, and tells LocalServerStart what it found.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelin {

// The port and address the local server takes: the fields' defaults, and loopback only, so that
// no firewall asks about it.
inline constexpr std::int32_t kLocalServerPort = 8000;
inline constexpr std::string_view kLocalServerAddress = "127.0.0.1";
// How often a server just started is looked for on its port, and for how long at most.
inline constexpr std::chrono::milliseconds kLocalServerPoll{50};
inline constexpr std::chrono::milliseconds kLocalServerPatience{10000};

// What a connection to 127.0.0.1 on the port found.
enum class PortProbe {
    Refused, // nothing listens there
    Answers, // something accepted the connection
    Failed,  // anything else (no answer in time, no network): nothing is started
};

// The server program as the shell found it on disk.
enum class ProgramFile { Runnable, Missing, NotExecutable };

// The game server's program beside the window's: dir is the folder of the window's program.
std::string LocalServerProgram(std::string_view dir, bool windows);

// What the shell does next.
struct LocalServerStep {
    enum Kind {
        Done,   // nothing (more) to do: the window opens
        Probe,  // connect to 127.0.0.1:port after `wait`, then probed() or probedAfterLaunch()
        Launch, // start `program` with `args`, then launched()
        Report, // show `text` in the failure report once the window is open; stop what was started
                // when `stop` is set
    } kind = Done;
    std::chrono::milliseconds wait{0};
    std::string program;
    std::vector<std::string> args;
    std::string text;
    bool stop = false;
};

// Who the window is to the server on the port, once the start is done.
enum class LocalServerRole {
    None,    // a server of the player's own, something else, or nothing: never stopped
    Started, // this window started it
    Shared,  // another window started it: this one uses it too
};

class LocalServerStart {
public:
    explicit LocalServerStart(std::string program) : program_(std::move(program)) {}

    // The fields as the window opens: a Probe when they name localhost:8000, else Done.
    LocalServerStep begin(std::string_view hostText, std::int32_t port);
    // What the probe found; program: the server program on disk; startedByAWindow: what answers
    // is the server another window started (the shell's own record of it).
    LocalServerStep probed(PortProbe probe, ProgramFile program, bool startedByAWindow);
    // The program was started (error empty) or could not be (error: the system's words).
    LocalServerStep launched(std::string_view error);
    // A probe after the start: what it found, the program's exit status when it has ended, and
    // the time since it was started.
    LocalServerStep probedAfterLaunch(PortProbe probe, std::optional<int> exitStatus,
                                      std::chrono::milliseconds sinceLaunch);

    LocalServerRole role() const { return role_; }

private:
    std::string program_;
    LocalServerRole role_ = LocalServerRole::None;
    bool launched_ = false;
};

// Whether a window that closes stops the server: it started or shared it, and none of the other
// windows that used it is still open.
bool StopsLocalServer(LocalServerRole role, int otherWindowsUsingIt);

} // namespace orbelin
