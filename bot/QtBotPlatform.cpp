// The bot on Qt's event loop: the POSIX socket driver, Qt timers, and SIGINT and SIGTERM through
// StopSignals.
#include "bot/BotPlatform.h"
#include "bot/StopSignals.h"
#include "net/LoopTimer.h"
#include "net/PosixSocketDriver.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

namespace orbelin::bot {

namespace {

class QtBotPlatform : public BotPlatform {
public:
    // QCoreApplication keeps the reference to argc, so argc and argv must outlive this object.
    QtBotPlatform(int& argc, char** argv) : app_(argc, argv) {}

    std::unique_ptr<http::ConnectionDriver> makeConnection() override {
        return std::make_unique<net::PosixSocketDriver>();
    }
    std::unique_ptr<GameTimer> makeTimer(std::chrono::milliseconds interval,
                                         std::function<void()> onTick) override {
        return std::make_unique<net::LoopTimer>(interval, std::move(onTick));
    }
    void post(std::function<void()> call) override {
        // A zero timer runs the call from the loop, not inside post(), so a caller can finish its
        // own work first. With app_ as the context, a call still pending when app_ goes is
        // dropped.
        QTimer::singleShot(0, &app_, std::move(call));
    }
    void onStop(std::function<void(const StopRequest&)> stop) override {
        QObject::connect(
            &stopSignals_, &StopSignals::received, &app_, [stop = std::move(stop)](int signal) {
                stop({signal == SIGINT ? "SIGINT" : "SIGTERM", StopSignals::exitStatus(signal)});
            });
    }
    bool stderrIsTerminal() override { return isatty(STDERR_FILENO) != 0; }
    std::size_t terminalColumns() override {
        winsize size{};
        // Zero means the width is unknown, for example when stderr is a file and the ioctl fails.
        return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    }
    void run() override { QCoreApplication::exec(); }
    void quit() override { QCoreApplication::quit(); }

private:
    // Must stay declared before stopSignals_: the socket notifier made there needs a running
    // application object, and reverse destruction removes the notifier first.
    QCoreApplication app_;
    StopSignals stopSignals_;
};

} // namespace

std::unique_ptr<BotPlatform> makeBotPlatform(int& argc, char** argv) {
    return std::make_unique<QtBotPlatform>(argc, argv);
}

} // namespace orbelin::bot
