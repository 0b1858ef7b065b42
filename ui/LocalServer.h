// The window's own game server on Linux (--local-server; the rules are game/LocalServer.h): it
// probes localhost:8000 as the window opens, starts the orbelin-server beside the window's
// program when nothing answers, and stops it when the last window that uses it closes. The
// windows that use it are told apart by files in the user's runtime folder
// ($XDG_RUNTIME_DIR/orbelin-local-server-8000/): "server" with the server's process id, and one
// "window-PID" per window that uses it.
#pragma once

#include "game/LocalServer.h"

#include <QString>

#include <string>
#include <sys/types.h>

namespace orbelin::ui {

class LocalServer {
public:
    // Runs the start for the fields as the window opens (waits at most 10 s for the server);
    // program: the server program to start.
    LocalServer(const std::string& hostText, int port, const std::string& program);
    // The window closed: stops the server when no other window uses it.
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // What the failure report says once the window is open; empty: nothing.
    const std::string& report() const { return report_; }
    LocalServerRole role() const { return start_.role(); }

private:
    void run(const std::string& hostText, int port);
    bool launch(const LocalServerStep& step, std::string& error);
    void record();
    void stop();

    LocalServerStart start_;
    std::string program_;
    std::string report_;
    QString dir_;        // the record's folder
    pid_t pid_ = -1;     // the server's process id, when this window started or shares it
    bool child_ = false; // it is this process' child
};

} // namespace orbelin::ui
