// Runs a program to its end with a time bound and gives its exit status and output.
#pragma once

#include <QStringList>

#include <string>

namespace orbelin::testing {

struct RunResult {
    bool finished = false; // false: it was killed at the time bound
    int exitCode = -1;
    std::string out, err;
};

RunResult runProgram(const QString& program, const QStringList& args, int timeoutMs = 120000);

} // namespace orbelin::testing
