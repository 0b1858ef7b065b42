// For a program a test starts with fork and exec: it ends with the test, so that a test that
// crashes or is stopped at its time limit leaves nothing running (a redis-server left behind
// kept ctest's output pipe open, and ctest waited on it for ever).
#pragma once

#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>

namespace orbelin::server::test {

// Called in the child between fork and exec, with the test's pid read before the fork.
inline void dieWithTest(pid_t test) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != test) // the test ended before the line above took effect
        ::_exit(1);
}

} // namespace orbelin::server::test
