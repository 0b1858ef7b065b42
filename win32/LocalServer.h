// The window's own game server on Windows (--local-server; the rules are game/LocalServer.h): it
// probes localhost:8000 as the window opens and starts the orbelin-server.exe beside the window
// when nothing answers. The server runs in a job object named after the port, which kills it
// when the last handle to the job closes: each window that started or uses it holds one, so the
// server ends with the last of those windows, also when one ends without closing.
#pragma once

#include "game/LocalServer.h"

#include <windows.h>

#include <string>

namespace orbelin::win32 {

class LocalServer {
public:
    // Runs the start for the fields as the window opens (waits at most 10 s for the server).
    LocalServer(const std::string& hostText, int port, const std::string& program);
    ~LocalServer(); // the window closed: its handle to the job goes
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // What the failure report says once the window is open; empty: nothing.
    const std::string& report() const { return report_; }

private:
    void run(const std::string& hostText, int port);
    std::string launch(const LocalServerStep& step);

    LocalServerStart start_;
    std::string program_;
    std::string report_;
    HANDLE job_ = nullptr;
    HANDLE process_ = nullptr;
};

// The folder of this program, in UTF-8.
std::string ProgramFolder();

} // namespace orbelin::win32
