// Runs a program to its end with a time bound and gives its exit status and output.
#pragma once

#include <QStringList>

#include <string>
#include <vector>

namespace orbelin::testing {

struct RunResult {
    bool finished = false; // false: it was killed at the time bound
    int exitCode = -1;
    std::string out, err;
};

RunResult runProgram(const QString& program, const QStringList& args, int timeoutMs = 120000);

// The same on a terminal of its own (a pseudo-terminal): standard output and standard error both
// go to it, and out holds what it wrote there, err nothing. columns: the terminal's width; 0
// leaves its size unknown.
RunResult runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                        int timeoutMs = 120000, unsigned short columns = 0);

} // namespace orbelin::testing
