// The driver suite's platform on Linux: the POSIX driver on a Qt event loop, one QCoreApplication
// for the program.
#include "tests/net/suite/DriverSuite.h"

#include "net/LoopTimer.h"
#include "net/PosixSocketDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

namespace orbelin::net::testing {

const char* platformName() {
    return "POSIX";
}

std::unique_ptr<ConnectionDriver> makeDriver() {
    return std::make_unique<PosixSocketDriver>();
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    QTimer heartbeat; // wakes the wait below, so that the limit is looked at
    heartbeat.start(10);
    while (!done()) {
        if (clock.hasExpired(limit.count()))
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void runPending() {
    QCoreApplication::processEvents();
}

std::unique_ptr<GameTimer> makeTimer(std::chrono::milliseconds interval,
                                     std::function<void()> onTick) {
    return std::make_unique<LoopTimer>(interval, std::move(onTick));
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmRSS:" && status >> word)
            return std::stol(word);
    return 0;
}

std::string hostsFile() {
    return "/etc/hosts";
}

bool underWine() {
    return false;
}

} // namespace orbelin::net::testing

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
