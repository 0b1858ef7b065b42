// The window's own game server: when it is started, used, reported and stopped, and the
// --local-server option that turns it on.
#include "game/LocalServer.h"
#include "game/WindowCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbelin {
namespace {

using std::chrono::milliseconds;

// Each start below is built with this path, and the launch step and the report texts must give it
// back unchanged. The expected reports spell it out in full, so a change here has to be made in
// those rows as well.
const std::string kProgram = "/usr/games/orbelin-server";

TEST(LocalServer, OnlyTheDefaultFieldsAreLookedAt) {
    struct Row {
        const char* host;
        std::int32_t port;
        bool probe;
    };
    const Row rows[] = {
        {"localhost", 8000, true},   {"LocalHost", 8000, true},    {"127.0.0.1", 8000, true},
        {"localhost", 8001, false},  {"example.org", 8000, false}, {"", 8000, false},
        {"localhost ", 8000, false},
    };
    for (const Row& row : rows) {
        LocalServerStart start(kProgram);
        const LocalServerStep step = start.begin(row.host, row.port);
        EXPECT_EQ(step.kind, row.probe ? LocalServerStep::Probe : LocalServerStep::Done)
            << "'" << row.host << "':" << row.port;
        // Even the first probe carries no delay; the 50 ms pause belongs only to the probes that
        // follow a launch.
        EXPECT_EQ(step.wait, milliseconds{0});
    }
}

// The test plays the caller: it hands in made-up outcomes in the order begin(), probed(),
// launched(), probedAfterLaunch(), and each call answers with the next step to take. No process is
// started here.
TEST(LocalServer, NothingAnsweringStartsTheServerOnLoopbackAndWaitsForIt) {
    LocalServerStart start(kProgram);
    ASSERT_EQ(start.begin("localhost", 8000).kind, LocalServerStep::Probe);
    const LocalServerStep launch = start.probed(PortProbe::Refused, ProgramFile::Runnable, false);
    ASSERT_EQ(launch.kind, LocalServerStep::Launch);
    EXPECT_EQ(launch.program, kProgram);
    EXPECT_EQ(launch.args, (std::vector<std::string>{"--listen", "127.0.0.1", "--port", "8000"}));
    // Asking for the launch does not yet make the server this window's own. The role changes only
    // once launched() is told that it worked.
    EXPECT_EQ(start.role(), LocalServerRole::None);

    // An empty string means the launch gave no error; any other text would end in a report.
    LocalServerStep step = start.launched("");
    EXPECT_EQ(start.role(), LocalServerRole::Started);
    // Looked for every 50 ms while it does not answer yet...
    for (int i = 1; i < 5; ++i) {
        ASSERT_EQ(step.kind, LocalServerStep::Probe);
        EXPECT_EQ(step.wait, milliseconds{50});
        // The time since the launch is an argument, so nothing sleeps: the passes claim 50, 100,
        // 150 and 200 ms. The empty exit status says that the server is still running.
        step = start.probedAfterLaunch(PortProbe::Refused, std::nullopt, milliseconds{50 * i});
    }
    // ...until it does: the window opens, and this window is the one that stops it.
    EXPECT_EQ(start.probedAfterLaunch(PortProbe::Answers, std::nullopt, milliseconds{250}).kind,
              LocalServerStep::Done);
    EXPECT_EQ(start.role(), LocalServerRole::Started);
}

TEST(LocalServer, WhatAnswersAlreadyIsUsedAndNothingIsStarted) {
    // The player's own server, or another program (said at the first start): never stopped.
    // The server another window started: shared.
    for (const bool byAWindow : {false, true}) {
        // Once something answers, the program file must not matter: even Missing gives Done here,
        // though after a refused probe it gives a report.
        for (const ProgramFile file :
             {ProgramFile::Runnable, ProgramFile::Missing, ProgramFile::NotExecutable}) {
            LocalServerStart start(kProgram);
            start.begin("localhost", 8000);
            EXPECT_EQ(start.probed(PortProbe::Answers, file, byAWindow).kind,
                      LocalServerStep::Done);
            EXPECT_EQ(start.role(), byAWindow ? LocalServerRole::Shared : LocalServerRole::None);
        }
    }
    // A probe that fails otherwise starts nothing either: the first start reports it.
    LocalServerStart start(kProgram);
    start.begin("localhost", 8000);
    // The file and the flag are the same as in the launch test above, where Refused led to Launch.
    // Only the kind of probe failure makes the difference.
    EXPECT_EQ(start.probed(PortProbe::Failed, ProgramFile::Runnable, false).kind,
              LocalServerStep::Done);
    EXPECT_EQ(start.role(), LocalServerRole::None);
}

TEST(LocalServer, AServerThatCannotStartIsNamedInTheReport) {
    struct Row {
        ProgramFile file;
        const char* launchError; // given to launched() when the program is runnable
        // Empty while the started server is still running.
        std::optional<int> exitStatus;
        milliseconds since;
        std::string text;
        // Whether the report also asks the caller to end the server. That is so only in the
        // timeout row, the one case where a process is still running.
        bool stop;
    };
    const Row rows[] = {
        {ProgramFile::Missing,
         "",
         {},
         {},
         "Nothing answers on localhost:8000, and there is no game server to start: "
         "/usr/games/orbelin-server is missing.",
         false},
        {ProgramFile::NotExecutable,
         "",
         {},
         {},
         "Nothing answers on localhost:8000, and the game server /usr/games/orbelin-server cannot "
         "be started: it is not executable.",
         false},
        {ProgramFile::Runnable,
         "Permission denied",
         {},
         {},
         "Nothing answers on localhost:8000, and the game server /usr/games/orbelin-server could "
         "not be started: Permission denied",
         false},
        {ProgramFile::Runnable, "", 1, milliseconds{100},
         "The game server /usr/games/orbelin-server stopped at once (exit status 1) without "
         "answering on localhost:8000.",
         false},
        {ProgramFile::Runnable,
         "",
         {},
         milliseconds{10000},
         "The game server /usr/games/orbelin-server was started but does not answer on "
         "localhost:8000 after 10 s.",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        LocalServerStart start(kProgram);
        start.begin("localhost", 8000);
        LocalServerStep step = start.probed(PortProbe::Refused, row.file, false);
        // Each failure is reported by the call that learns of it: a missing or non-executable file
        // by probed(), a launch error by launched(). The later calls are made only while the steps
        // ask for them, otherwise they would replace the report under test.
        if (step.kind == LocalServerStep::Launch) {
            step = start.launched(row.launchError);
            if (step.kind == LocalServerStep::Probe)
                step = start.probedAfterLaunch(PortProbe::Refused, row.exitStatus, row.since);
        }
        ASSERT_EQ(step.kind, LocalServerStep::Report);
        EXPECT_EQ(step.text, row.text);
        EXPECT_EQ(step.stop, row.stop);
        // A window whose server did not come up stops nothing when it closes.
        EXPECT_EQ(start.role(), LocalServerRole::None);
    }
}

TEST(LocalServer, AServerThatEndsAfterAnsweringIsNotTheOneTheWindowStarted) {
    // Something else took the port first: the server it started ended, what answers is not it.
    LocalServerStart start(kProgram);
    start.begin("localhost", 8000);
    start.probed(PortProbe::Refused, ProgramFile::Runnable, false);
    start.launched("");
    // The exit status outweighs the answer: with status 1 even Answers gives a report instead of
    // Done. The role falls back from Started to None, so closing the window leaves the other
    // program on that port alone.
    EXPECT_EQ(start.probedAfterLaunch(PortProbe::Answers, 1, milliseconds{50}).kind,
              LocalServerStep::Report);
    EXPECT_EQ(start.role(), LocalServerRole::None);
}

// Started and Shared count alike; what decides is whether other windows remain. The window that
// started the server may close first (Started with 1 gives false) and leave the stopping to a
// sharing one (Shared with 0 gives true).
TEST(LocalServer, TheLastWindowThatUsesTheServerStopsIt) {
    EXPECT_TRUE(StopsLocalServer(LocalServerRole::Started, 0));
    EXPECT_TRUE(StopsLocalServer(LocalServerRole::Shared, 0));
    EXPECT_FALSE(StopsLocalServer(LocalServerRole::Started, 1));
    EXPECT_FALSE(StopsLocalServer(LocalServerRole::Shared, 2));
    EXPECT_FALSE(StopsLocalServer(LocalServerRole::None, 0));
}

// The flag selects the Windows form, with a backslash and .exe. A separator already at the end of
// the directory is not doubled.
TEST(LocalServer, TheProgramBesideTheWindows) {
    EXPECT_EQ(LocalServerProgram("/usr/games", false), "/usr/games/orbelin-server");
    EXPECT_EQ(LocalServerProgram("/usr/games/", false), "/usr/games/orbelin-server");
    EXPECT_EQ(LocalServerProgram("C:\\Orbelin", true), "C:\\Orbelin\\orbelin-server.exe");
    EXPECT_EQ(LocalServerProgram("C:\\Orbelin\\", true), "C:\\Orbelin\\orbelin-server.exe");
}

TEST(LocalServer, TheWindowTakesLocalServerBesideItsOtherOptions) {
    EXPECT_FALSE(ReadWindowCommandLine({}).localServer);
    const WindowCommand on = ReadWindowCommandLine({"--local-server"});
    EXPECT_EQ(on.what, WindowCommand::Open);
    EXPECT_TRUE(on.localServer);
    // Help wins although the option before it is valid.
    EXPECT_EQ(ReadWindowCommandLine({"--local-server", "--help"}).what, WindowCommand::Help);
    // The option is a plain switch, so giving it a value is an error and not another way to turn
    // it on.
    EXPECT_EQ(ReadWindowCommandLine({"--local-server=yes"}).what, WindowCommand::UsageError);
    EXPECT_NE(WindowUsage().find("--local-server"), std::string::npos);
}

} // namespace
} // namespace orbelin
