/*
 * Runs a child program to its end or to a time limit, over pipes or on a pseudo-terminal, and
 * collects what it wrote. Both ways kill a child that overruns and then wait for it, so that none
 * outlives the call. An exit code of -1 stands for a child that did not start or did not exit by
 * itself.
 */
#include "tests/bot/BotRun.h"

#include <QProcess>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orbelin::testing {

RunResult runProgram(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess process;
    process.start(program, args);
    RunResult r;
    if (!process.waitForStarted(30000))
        return r;
    // Ends the child's standard input, so a program that reads it sees end of file instead of
    // waiting.
    process.closeWriteChannel();
    r.finished = process.waitForFinished(timeoutMs);
    if (!r.finished) {
        process.kill();
        process.waitForFinished(10000);
    }
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput().toStdString();
    r.err = process.readAllStandardError().toStdString();
    return r;
}

RunResult runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                        int timeoutMs, unsigned short columns) {
    RunResult r;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int terminal = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, columns ? &size : nullptr);
    if (pid < 0)
        return r;
    if (pid == 0) {
        execv(program.c_str(), argv.data());
        // Reached only if execv fails; _exit keeps the forked copy of the test from running the
        // parent's exit handlers.
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Read until the terminal's other side is closed (EIO once the program and its children are
    // gone), or the time runs out.
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{terminal, POLLIN, 0};
        // Waiting at most 100 ms at a time lets the loop look at the deadline even when the child
        // is silent.
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = read(terminal, buf, sizeof buf);
        if (n <= 0)
            break;
        r.out.append(buf, static_cast<std::size_t>(n));
    }
    int status = 0;
    // The child is asked before the clock, so one that has already exited counts as finished even
    // when the deadline has just passed.
    while (!(r.finished = waitpid(pid, &status, WNOHANG) == pid) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!r.finished) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(terminal);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace orbelin::testing
