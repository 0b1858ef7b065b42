/*
 * Runs the server as a child process and follows it through its two output streams. The
 * constructor reads standard output until the first line is whole and takes the port from it;
 * port_ stays 0 if the process does not start or the line has another form. Later waits add
 * standard error to log_, so game starts are counted over the whole life of the process.
 */
#include "tests/bot/CompanionServer.h"

#include <QElapsedTimer>

namespace orbelin::testing {

#ifdef ORBELIN_SERVER_PROGRAM

CompanionServer::CompanionServer(const QStringList& options, std::uint16_t port) {
    process_.start(ORBELIN_SERVER_PROGRAM, QStringList(options)
                                               << "--port" << QString::number(port));
    if (!process_.waitForStarted(30000))
        return;
    // The first line names the port it bound: "listening on 127.0.0.1:PORT", and with the page
    // "; play in a browser at ..." after it.
    std::string line;
    // The line may arrive in pieces, so they are joined until a line end shows up, for at most 60
    // waits of half a second.
    for (int i = 0; i < 60 && line.find('\n') == std::string::npos; ++i) {
        process_.waitForReadyRead(500);
        line += process_.readAllStandardOutput().toStdString();
    }
    // The part after ";" goes first: an address there could hold a later colon, and rfind would
    // take that one for the port's.
    line = line.substr(0, line.find_first_of(";\n"));
    const auto colon = line.rfind(':');
    if (line.starts_with("listening on ") && colon != std::string::npos)
        port_ = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
}

CompanionServer::~CompanionServer() {
    if (process_.state() == QProcess::NotRunning)
        return;
    // A polite stop gets ten seconds before the process is killed.
    process_.terminate();
    if (!process_.waitForFinished(10000))
        process_.kill();
    process_.waitForFinished(10000);
}

bool CompanionServer::waitForGameStarts(int count, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    const auto starts = [&] {
        int n = 0;
        // The whole log is searched anew each time, so a " start " split between two reads is
        // still found.
        for (std::size_t at = log_.find(" start "); at != std::string::npos;
             at = log_.find(" start ", at + 1))
            ++n;
        return n;
    };
    while (starts() < count) {
        if (clock.elapsed() > timeoutMs || process_.state() == QProcess::NotRunning)
            return false;
        process_.waitForReadyRead(100);
        log_ += process_.readAllStandardError().toStdString();
    }
    return true;
}

void CompanionServer::kill() {
    process_.kill();
    process_.waitForFinished(10000);
}

#endif

} // namespace orbelin::testing
