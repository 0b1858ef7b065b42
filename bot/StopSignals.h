// SIGINT and SIGTERM as events of the bot's loop. The handler only writes the signal's number to
// a pipe, which is safe inside a signal handler; a notifier on the pipe's other end hands it to
// the loop. Each handler runs once: a second signal of the same kind has its default effect, so
// a bot that does not stop at the first Ctrl-C ends at the second. A signal that was ignored
// when the bot started is left ignored.
#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace orbelin::bot {

class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr); // installs the handlers
    ~StopSignals() override;                         // and gives the signals their default back

    // The exit status for a run stopped by signal: 128 + its number, as a shell reports a
    // program the signal ended (130 for SIGINT, 143 for SIGTERM).
    static int exitStatus(int signal);

signals:
    void received(int signal);

private:
    void readPipe();

    static constexpr int kStopSignals[] = {SIGINT, SIGTERM};
    int pipe_[2] = {-1, -1};
    bool installed_[2] = {false, false};
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace orbelin::bot
