/*
 * Launches the game server on this machine when start_ calls for it, and may stop it again at
 * destruction. The constructor does the work and blocks meanwhile: start_ names a step, run()
 * carries it out and hands back the outcome, until no launch or probe is left. Windows share a
 * directory named after the port, which holds the server's pid and a file for each window. The
 * destructor removes this window's file, counts the others and lets StopsLocalServer decide from
 * that count and the role.
 */
#include "ui/LocalServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace orbelin::ui {

namespace {

// A connection to 127.0.0.1 on the port, given 2 s, closed at once.
PortProbe probePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return PortProbe::Failed;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(kLocalServerPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int error = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = errno;
        // The socket does not block, so a connection under way gives EINPROGRESS and poll waits
        // for it to settle. getsockopt then overwrites error with the outcome: 0 when connected,
        // ECONNREFUSED when nothing listens. A timeout or a failed poll becomes ETIMEDOUT, which
        // counts as Failed, not Refused.
        if (error == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            socklen_t size = sizeof error;
            if (::poll(&p, 1, 2000) != 1 ||
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = ETIMEDOUT;
        }
    }
    ::close(fd);
    if (error == 0)
        return PortProbe::Answers;
    return error == ECONNREFUSED ? PortProbe::Refused : PortProbe::Failed;
}

ProgramFile programFile(const std::string& program) {
    const QFileInfo info(QString::fromStdString(program));
    // A directory can pass the X_OK test below, so it is ruled out first.
    if (!info.exists() || info.isDir())
        return ProgramFile::Missing;
    return ::access(program.c_str(), X_OK) == 0 ? ProgramFile::Runnable
                                                : ProgramFile::NotExecutable;
}

// The file name of a live process' program, or empty once it has gone.
QString programOf(pid_t pid) {
    // Signal 0 only tests that the process exists; EPERM means that it does but may not be
    // signalled. Zero and negative ids are turned away first, as kill takes them for process
    // groups.
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM))
        return {};
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
}

// Whether pid is a game server still running (an upgraded package's program shows as
// "orbelin-server (deleted)").
bool isServer(pid_t pid) {
    return programOf(pid).startsWith(QStringLiteral("orbelin-server"));
}

bool isWindow(pid_t pid) {
    const QString name = programOf(pid);
    return name.startsWith(QStringLiteral("orbelin")) &&
           !name.startsWith(QStringLiteral("orbelin-server"));
}

pid_t readPid(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const pid_t pid = static_cast<pid_t>(file.readAll().trimmed().toLong(&ok));
    return ok ? pid : -1;
}

void writePid(const QString& path, pid_t pid) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(pid) + '\n');
}

// The exit status of a child that has ended, else none (it still runs).
std::optional<int> ended(pid_t pid) {
    int status = 0;
    // waitpid also reaps the child, so its status comes out only once. A death by signal is put
    // above 128: SIGKILL, 9, gives 137.
    if (::waitpid(pid, &status, WNOHANG) != pid)
        return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

LocalServer::LocalServer(const std::string& hostText, int port, const std::string& program)
    : start_(program), program_(program) {
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    dir_ = runtime + QStringLiteral("/orbelin-local-server-%1").arg(kLocalServerPort);
    run(hostText, port);
}

void LocalServer::run(const std::string& hostText, int port) {
    LocalServerStep step = start_.begin(hostText, port);
    if (step.kind != LocalServerStep::Probe)
        return;
    // Read before the probe and kept: it becomes pid_ when the role turns out to be Shared.
    const pid_t recorded = readPid(dir_ + QStringLiteral("/server"));
    const bool byAWindow = isServer(recorded);
    step = start_.probed(probePort(), programFile(program_), byAWindow);
    QElapsedTimer sinceLaunch;
    for (;;) {
        if (step.kind == LocalServerStep::Launch) {
            // This text alone tells launched() how the spawn went, empty for success; launch's
            // return value is not used.
            std::string error;
            launch(step, error);
            sinceLaunch.start();
            step = start_.launched(error);
        } else if (step.kind == LocalServerStep::Probe) {
            std::this_thread::sleep_for(step.wait);
            const PortProbe found = probePort();
            step = start_.probedAfterLaunch(found, ended(pid_),
                                            std::chrono::milliseconds(sinceLaunch.elapsed()));
        } else {
            break;
        }
    }
    if (step.kind == LocalServerStep::Report) {
        report_ = step.text;
        // stop() needs pid_ and child_, so it runs before they are cleared. With pid_ at -1 the
        // destructor returns at once.
        if (step.stop)
            stop();
        pid_ = -1;
        child_ = false;
        return;
    }
    if (start_.role() == LocalServerRole::Shared)
        pid_ = recorded;
    if (start_.role() != LocalServerRole::None)
        record();
}

bool LocalServer::launch(const LocalServerStep& step, std::string& error) {
    std::vector<std::string> args{step.program};
    args.insert(args.end(), step.args.begin(), step.args.end());
    // The pointers lead into the strings of args, so args must be complete before they are taken
    // and must outlive the spawn.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // posix_spawn returns the error number itself, and takes the program as a path without
    // searching PATH.
    const int failed =
        ::posix_spawn(&pid_, step.program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (failed != 0) {
        error = std::strerror(failed);
        pid_ = -1;
        return false;
    }
    child_ = true;
    return true;
}

// This window uses the server: the server's id (when it started it) and its own.
void LocalServer::record() {
    QDir().mkpath(dir_);
    QFile::setPermissions(dir_,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (start_.role() == LocalServerRole::Started)
        writePid(dir_ + QStringLiteral("/server"), pid_);
    writePid(dir_ + QStringLiteral("/window-%1").arg(::getpid()), ::getpid());
}

LocalServer::~LocalServer() {
    if (start_.role() == LocalServerRole::None || pid_ <= 0)
        return;
    // Removed before the count, so that this window is not among the others.
    QFile::remove(dir_ + QStringLiteral("/window-%1").arg(::getpid()));
    int others = 0;
    const QDir dir(dir_);
    for (const QString& name : dir.entryList({QStringLiteral("window-*")}, QDir::Files)) {
        bool ok = false;
        // Skips the seven characters of "window-": "window-4321" gives 4321.
        const pid_t pid = static_cast<pid_t>(name.mid(7).toLong(&ok));
        if (ok && isWindow(pid))
            ++others;
        else
            QFile::remove(dir.filePath(name)); // a window that ended without closing
    }
    if (!StopsLocalServer(start_.role(), others))
        return;
    // The file may by now name a server that another window started; that entry stays.
    if (readPid(dir_ + QStringLiteral("/server")) == pid_)
        QFile::remove(dir_ + QStringLiteral("/server"));
    stop();
}

// SIGTERM, then SIGKILL after 3 s; only a process that is still the game server.
void LocalServer::stop() {
    if (pid_ <= 0)
        return;
    // A pid not spawned here may have passed to another program, so its name is checked before any
    // signal.
    if (child_ ? ended(pid_).has_value() : !isServer(pid_))
        return;
    ::kill(pid_, SIGTERM);
    QElapsedTimer waited;
    waited.start();
    // An ended child still answers signal 0 until it is reaped, so a child is polled through
    // waitpid and only another's process through kill.
    while (child_ ? !ended(pid_) : ::kill(pid_, 0) == 0) {
        if (waited.elapsed() > 3000) {
            ::kill(pid_, SIGKILL);
            if (child_)
                ::waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace orbelin::ui
