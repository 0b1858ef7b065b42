// The client against two HTTP servers nobody here wrote, started on loopback ports: Python's
// http.server (HTTP/1.0, the connection closes after every reply) and nginx (kept-open
// connections, "Content-Length", and chunked replies from its SSI filter). A test skips when its
// program is not installed. Then the game's own server after a hostile one. On the POSIX driver
// only: the suite's programs under Wine start no Linux programs.
#include "tests/net/suite/DriverSuite.h"
#include "tests/support/ScriptedServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

namespace orbelin::net::testing {
namespace {

const std::string kStartText = "17\r\n100.5 80.25\r\n0 -1.5\r\n92.5\r\n80 120\r\n";
const std::string kStateText = "0\r\n100.5 79.75\r\n0.5 -1.75\r\n92\r\n";

std::uint16_t freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

// A blocking exchange with a plain socket: the whole raw reply, read until the server closes.
std::string rawExchange(std::uint16_t port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    std::string out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

bool accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    return ok;
}

void writeFile(const QString& path, const std::string& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// A server program run for one test on a free loopback port; stopped at the end.
class ServerProcess {
public:
    ~ServerProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
    }
    // Starts program with args (where "{port}" becomes the port); true once it accepts
    // connections. Tries a few ports in case another program took the first one meanwhile.
    bool start(const QString& program, const QStringList& argsTemplate,
               const std::function<void(std::uint16_t)>& prepare = {}) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            port_ = freeLoopbackPort();
            if (prepare)
                prepare(port_);
            QStringList args;
            for (QString a : argsTemplate)
                args << a.replace("{port}", QString::number(port_));
            process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process_.setStandardOutputFile(QProcess::nullDevice());
            process_.start(program, args);
            if (!process_.waitForStarted(10000))
                return false;
            // Ready when it accepts; bounded at 20 s.
            for (int i = 0; i < 400 && process_.state() == QProcess::Running; ++i) {
                if (accepts(port_))
                    return true;
                QThread::msleep(50);
            }
            process_.kill();
            process_.waitForFinished(5000);
        }
        return false;
    }
    std::uint16_t port() const { return port_; }

private:
    QProcess process_;
    std::uint16_t port_ = 0;
};

QString findProgram(const QString& name) {
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/local/sbin", "/sbin"});
    return path;
}

TEST(PythonHttpServer, ServesFilesOverOneConnectionPerRequest) {
    const QString python = findProgram("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath("start"), kStartText);
    writeFile(dir.filePath("game/start"), kStateText);
    ServerProcess server;
    ASSERT_TRUE(server.start(
        python, {"-m", "http.server", "--bind", "127.0.0.1", "{port}", "--directory", dir.path()}));

    const auto connection = makeDriver();
    connection->setPort(server.port());
    for (int i = 0; i < 3; ++i) {
        const HttpResult r = fetch(*connection, "http://127.0.0.1/start");
        EXPECT_TRUE(r.ok) << r.text;
        EXPECT_EQ(r.text, kStartText);
    }
    // A path typed after the host stays in front of the target.
    EXPECT_EQ(fetch(*connection, "http://127.0.0.1/game/start").text, kStateText);
    const HttpResult missing = fetch(*connection, "http://127.0.0.1/nothing-here");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.text, "HTTP/1.0 404 File not found");
    // Every HTTP/1.0 reply ended with the server closing the connection.
    EXPECT_EQ(connection->connectionsOpened(), 5);
}

class Nginx : public ::testing::Test {
protected:
    void SetUp() override {
        const QString nginx = findProgram("nginx");
        if (nginx.isEmpty())
            GTEST_SKIP() << "nginx is not installed";
        ASSERT_TRUE(dir_.isValid());
        const QString d = dir_.path();
        writeFile(d + "/www/start", kStartText);
        writeFile(d + "/www/ssi/stav", kStateText);
        writeFile(d + "/www/brief/start", kStartText);
        const auto writeConfig = [d](std::uint16_t port) {
            const QString conf = QString(R"(daemon off;
master_process off;
worker_processes 1;
pid %1/nginx.pid;
error_log %1/error.log;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path %1/body;
    proxy_temp_path %1/proxy;
    fastcgi_temp_path %1/fastcgi;
    uwsgi_temp_path %1/uwsgi;
    scgi_temp_path %1/scgi;
    default_type text/plain;
    keepalive_requests 100000;
    keepalive_timeout 60s;
    server {
        listen 127.0.0.1:%2;
        root %1/www;
        # SSI drops the length: the reply goes out chunked.
        location /ssi/ { ssi on; ssi_types *; }
        # Idle connections are closed after a second.
        location /brief/ { keepalive_timeout 1s; }
    }
}
)")
                                     .arg(d)
                                     .arg(port);
            QFile f(d + "/nginx.conf");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(conf.toUtf8());
        };
        ASSERT_TRUE(server_.start(nginx, {"-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log"},
                                  writeConfig));
    }

    QTemporaryDir dir_;
    ServerProcess server_;
};

TEST_F(Nginx, KeepsOneConnectionForLengthAndChunkedReplies) {
    // The SSI location really answers chunked, and the static file with a length.
    const std::string get = "GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    const auto raw = [&](const char* target) {
        std::string r = get;
        r.replace(r.find("%s"), 2, target);
        return rawExchange(server_.port(), r);
    };
    const std::string chunked = raw("/ssi/stav");
    const std::string length = raw("/start");
    EXPECT_NE(chunked.find("\r\nTransfer-Encoding: chunked\r\n"), std::string::npos) << chunked;
    EXPECT_EQ(chunked.find("Content-Length"), std::string::npos) << chunked;
    EXPECT_NE(length.find("\r\nContent-Length: " + std::to_string(kStartText.size()) + "\r\n"),
              std::string::npos)
        << length;

    const auto connection = makeDriver();
    connection->setPort(server_.port());
    EXPECT_EQ(fetch(*connection, "http://127.0.0.1/start").text, kStartText);
    for (int i = 0; i < 3; ++i) {
        const HttpResult r = fetch(*connection, "http://127.0.0.1/ssi/stav");
        EXPECT_TRUE(r.ok) << r.text;
        EXPECT_EQ(r.text, kStateText);
        EXPECT_EQ(fetch(*connection, "http://127.0.0.1/start").text, kStartText);
    }
    const HttpResult missing = fetch(*connection, "http://127.0.0.1/nothing-here");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.text, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(fetch(*connection, "http://127.0.0.1/start").text, kStartText);
    EXPECT_EQ(connection->connectionsOpened(), 1);
}

// nginx closes the idle connection after its keep-alive time; the next request opens a new one
// without a failure.
TEST_F(Nginx, IdleConnectionClosedByTheServerIsReplaced) {
    const auto connection = makeDriver();
    connection->setPort(server_.port());
    EXPECT_EQ(fetch(*connection, "http://127.0.0.1/brief/start").text, kStartText);
    runFor(3s); // three times the server's idle time
    const HttpResult r = fetch(*connection, "http://127.0.0.1/brief/start");
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, kStartText);
    EXPECT_EQ(connection->connectionsOpened(), 2);
}

// The Cookie header line of a request's bytes, without its CR LF; "" when it has none.
std::string cookieLine(const std::string& request) {
    const std::size_t at = request.find("\r\nCookie: ");
    if (at == std::string::npos)
        return {};
    return request.substr(at + 2, request.find("\r\n", at + 2) - at - 2);
}

// A server that sets 15 cookies of 4 KB in every reply, then the game's own server on the same
// host name, which gets those cookies too (they are kept by name, not by port): no request head
// grows past 8 KiB, and the game is played. A game server that takes smaller heads answers
// the first request 431, which drops the cookies once, and is played too.
TEST(OrbelinServer, IsPlayedAfterAServerThatSetHugeCookies) {
    test::ScriptedServer hostile;
    const auto connection = makeDriver();
    const QStringList gameServers[] = {{}, {"--max-header-bytes", "2048"}};
    for (const QStringList& limits : gameServers) {
        for (int r = 0; r < 4; ++r) {
            std::string reply = "HTTP/1.1 200 OK\r\n";
            for (int i = 0; i < 15; ++i)
                reply += "Set-Cookie: r" + std::to_string(r) + "c" + std::to_string(i) + "=" +
                         std::string(4000, 'v') + "\r\n";
            reply +=
                "Content-Length: " + std::to_string(kStartText.size()) + "\r\n\r\n" + kStartText;
            hostile.answer(test::reply(reply));
        }
        connection->setPort(hostile.port());
        for (int r = 0; r < 4; ++r) {
            const HttpResult start = fetch(*connection, "http://localhost/start");
            EXPECT_TRUE(start.ok) << start.text;
        }
        const std::vector<test::RecordedRequest> requests = hostile.requests();
        for (const test::RecordedRequest& request : requests)
            EXPECT_LE(request.bytes.size(), 8192u) << "the whole head";
        EXPECT_GT(cookieLine(requests.back().bytes).size(), 8000u);

        ServerProcess game;
        ASSERT_TRUE(
            game.start(ORBELIN_SERVER_PROGRAM, QStringList{"--port", "{port}", "--clock", "step",
                                                           "--seed", "1", "--no-web"} +
                                                   limits));
        connection->setPort(game.port());
        const HttpResult start = fetch(*connection, "http://localhost/start");
        ASSERT_TRUE(start.ok) << limits.join(' ').toStdString() << ": " << start.text;
        const std::string id = start.text.substr(0, start.text.find("\r\n"));
        for (int i = 0; i < 5; ++i) {
            const HttpResult state = fetch(*connection, "http://localhost/stav?id=" + id +
                                                            "&nahoru=1&doleva=0&doprava=0");
            EXPECT_TRUE(state.ok) << limits.join(' ').toStdString() << ": " << state.text;
        }
    }
}

} // namespace
} // namespace orbelin::net::testing
