#include "tests/bot/BotRun.h"

#include <QProcess>

namespace orbelin::testing {

RunResult runProgram(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess process;
    process.start(program, args);
    RunResult r;
    if (!process.waitForStarted(30000))
        return r;
    process.closeWriteChannel();
    r.finished = process.waitForFinished(timeoutMs);
    if (!r.finished) {
        process.kill();
        process.waitForFinished(10000);
    }
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput().toStdString();
    r.err = process.readAllStandardError().toStdString();
    return r;
}

} // namespace orbelin::testing
