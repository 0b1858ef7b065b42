#include "bot/StopSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace orbelin::bot {

namespace {

volatile std::sig_atomic_t writeEnd = -1;

void onSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Non-blocking: a full pipe already holds a stop that the loop will read.
    [[maybe_unused]] const ssize_t written = write(writeEnd, &number, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0)
        return; // without a pipe the signals keep their default effect
    writeEnd = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        // A signal the bot was started with ignored (a background job of a script) stays so.
        struct sigaction before = {};
        sigaction(kStopSignals[i], nullptr, &before);
        if (before.sa_handler == SIG_IGN)
            continue;
        installed_[i] = sigaction(kStopSignals[i], &action, nullptr) == 0;
    }
}

StopSignals::~StopSignals() {
    if (pipe_[0] < 0)
        return;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        if (installed_[i])
            std::signal(kStopSignals[i], SIG_DFL);
    writeEnd = -1;
    delete notifier_;
    close(pipe_[0]);
    close(pipe_[1]);
}

int StopSignals::exitStatus(int signal) {
    return 128 + signal;
}

void StopSignals::readPipe() {
    unsigned char number = 0;
    while (read(pipe_[0], &number, 1) == 1)
        emit received(number);
}

} // namespace orbelin::bot
