// The companion game server as a child process of a test: started on a port (0: any free one),
// the port it bound read from its first line, its game starts counted from its log, and killed
// outright when a test wants it gone.
#pragma once

#include <QProcess>
#include <QStringList>

#include <cstdint>
#include <string>

namespace orbelin::testing {

class CompanionServer {
public:
    // Starts the server with these options and --port; check listening() before use.
    CompanionServer(const QStringList& options, std::uint16_t port = 0);
    ~CompanionServer(); // stops it with SIGTERM
    CompanionServer(const CompanionServer&) = delete;
    CompanionServer& operator=(const CompanionServer&) = delete;

    bool listening() const { return port_ != 0; }
    std::uint16_t port() const { return port_; }
    QString portText() const { return QString::number(port_); }

    // Waits until the server has logged count game starts ("game ID start ...") in all.
    bool waitForGameStarts(int count, int timeoutMs = 20000);
    void kill(); // SIGKILL: the games it holds are gone with it
    const std::string& log() const { return log_; }

private:
    QProcess process_;
    std::uint16_t port_ = 0;
    std::string log_; // standard error so far
};

} // namespace orbelin::testing
