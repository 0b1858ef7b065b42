// The orbelin-server program: its options, the line that names the bound port, its log, and
// a clean stop on SIGTERM and SIGINT.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

#include "Loopback.h"
#include "server/ServerOptions.h"
#include "server/WebAssets.h"

// Checks the option parser in process, and the server program as a real child process. The parser
// tests compare the parsed options, or the exact error text, with written-out command lines. The
// process tests spawn the program, take the port from its first line on standard output, then read
// its exit status and the file that holds its standard error. The order matters: the port is known
// only after that first line, and the file is read after the exit so that it holds the whole log.
extern char** environ;

namespace orbelin::server {
namespace {

// A vector taken by value lets each test pass a braced list of literals.
OptionsResult parse(std::vector<std::string_view> args) {
    return parseServerOptions(args);
}

TEST(ServerOptions, DefaultsAndValues) {
    // An empty command line gives the defaults. The result is used again further down, where
    // --no-web and the store options are compared with it.
    const auto d = parse({});
    // ASSERT ends the test here, because the lines below read through options; the parser's error
    // is printed instead.
    ASSERT_TRUE(d.options) << d.error;
    EXPECT_EQ(d.options->server.listen, "127.0.0.1");
    EXPECT_EQ(d.options->server.port, 8000);
    EXPECT_GE(d.options->server.threads, 1u);
    // Times are given in seconds on the command line and kept in nanoseconds, so 50'000 is 0.00005
    // s and the idle timeout below is 60 s.
    EXPECT_EQ(d.options->server.spinNs, 50'000);
    EXPECT_EQ(d.options->game.maxGames, 10000u);
    EXPECT_EQ(d.options->game.idleTimeoutNs, 60'000'000'000);
    EXPECT_EQ(d.options->game.clock, ClockMode::Real);
    EXPECT_FALSE(d.options->game.seed);
    EXPECT_EQ(d.options->game.flight.gravity, 1.62);
    EXPECT_EQ(d.options->server.perAddress.connections, 64u);
    EXPECT_EQ(d.options->server.perAddress.liveGames, 32u);
    EXPECT_EQ(d.options->server.perAddress.startsPerSecond, 5);
    EXPECT_EQ(d.options->server.perAddress.startBurst, 20);
    EXPECT_EQ(d.options->server.sendBufferBytes, 262144u);
    EXPECT_FALSE(d.options->server.proxyFrom);

    // Mixes the two spellings, "--name value" and "--name=value", in one command line; both must
    // give the same kind of result.
    const auto limits = parse({"--max-connections-per-address", "0", "--max-games-per-address=7",
                               "--start-rate-per-address", "0.5", "--start-burst-per-address", "3",
                               "--send-buffer", "0", "--proxy-protocol", "127.0.0.2,10.0.0.0/8"});
    ASSERT_TRUE(limits.options) << limits.error;
    const ServerConfig& l = limits.options->server;
    // Zero is a legal value for this limit, while the burst starts at 1, as the table of bad
    // command lines shows.
    EXPECT_EQ(l.perAddress.connections, 0u);
    EXPECT_EQ(l.perAddress.liveGames, 7u);
    EXPECT_EQ(l.perAddress.startsPerSecond, 0.5);
    EXPECT_EQ(l.perAddress.startBurst, 3);
    EXPECT_EQ(l.sendBufferBytes, 0u);
    ASSERT_TRUE(l.proxyFrom);
    EXPECT_TRUE(l.proxyFrom->contains("10.1.2.3"));
    EXPECT_FALSE(l.proxyFrom->contains("127.0.0.1"));
    EXPECT_FALSE(l.proxyOnUnix);
    EXPECT_TRUE(l.unixPath.empty());

    // The word unix stands for the unix socket, with addresses or alone.
    const auto onUnix = parse({"--unix", "/run/o.sock", "--proxy-protocol", "unix,127.0.0.2"});
    ASSERT_TRUE(onUnix.options) << onUnix.error;
    EXPECT_EQ(onUnix.options->server.unixPath, "/run/o.sock");
    EXPECT_TRUE(onUnix.options->server.proxyOnUnix);
    ASSERT_TRUE(onUnix.options->server.proxyFrom);
    EXPECT_TRUE(onUnix.options->server.proxyFrom->contains("127.0.0.2"));
    EXPECT_FALSE(onUnix.options->server.proxyFrom->contains("127.0.0.1"));
    // With the word alone, proxyFrom stays unset rather than becoming an empty list, and the
    // option is accepted even though no --unix is given.
    const auto unixAlone = parse({"--proxy-protocol", "unix"});
    ASSERT_TRUE(unixAlone.options) << unixAlone.error;
    EXPECT_TRUE(unixAlone.options->server.proxyOnUnix);
    EXPECT_FALSE(unixAlone.options->server.proxyFrom);

    // The seed is 2^64 - 1, the largest 64-bit value, so parsing it through a signed or floating
    // type would lose it. The idle timeout of 0.25 s must come out as 250'000'000 ns.
    const auto o = parse({"--port", "0", "--clock=step", "--seed", "18446744073709551615",
                          "--idle-timeout", "0.25", "--gravity", "3", "-v", "--threads=3",
                          "--no-web", "--spin", "0", "--listen", "::1"});
    ASSERT_TRUE(o.options) << o.error;
    EXPECT_EQ(o.options->server.listen, "::1");
    EXPECT_EQ(o.options->server.port, 0);
    EXPECT_EQ(o.options->game.clock, ClockMode::Step);
    EXPECT_EQ(*o.options->game.seed, 18446744073709551615ull);
    EXPECT_EQ(o.options->game.idleTimeoutNs, 250'000'000);
    EXPECT_EQ(o.options->game.flight.gravity, 3);
    EXPECT_TRUE(o.options->server.verbose);
    EXPECT_EQ(o.options->server.threads, 3u);
    EXPECT_EQ(o.options->server.spinNs, 0);
    EXPECT_TRUE(d.options->server.web);
    EXPECT_FALSE(o.options->server.web);

    EXPECT_FALSE(d.options->store.redis);
    EXPECT_FALSE(d.options->store.waitEveryWrite);
    // The scheme is written once and the nodes follow it, separated by commas, so this one value
    // gives two nodes.
    const auto cluster = parse(
        {"--store", "redis-cluster://127.0.0.1:7001,127.0.0.1:7002", "--store-wait", "every"});
    ASSERT_TRUE(cluster.options) << cluster.error;
    EXPECT_TRUE(cluster.options->store.redis);
    EXPECT_EQ(cluster.options->store.clusterNodes.size(), 2u);
    EXPECT_TRUE(cluster.options->store.waitEveryWrite);
    // Writing "start" out gives the same setting as leaving the option away.
    EXPECT_FALSE(parse({"--store-wait", "start"}).options->store.waitEveryWrite);

    // The ends of the ranges the errors name are taken.
    const auto ends = parse({"--max-games", "1", "--start-y", "10.5", "--port", "65535",
                             "--threads", "256", "--spin", "1", "--tick", "0.000001"});
    ASSERT_TRUE(ends.options) << ends.error;
    EXPECT_EQ(ends.options->game.maxGames, 1u);
    EXPECT_EQ(ends.options->game.flight.startY, 10.5);
    EXPECT_EQ(ends.options->game.tickNs, 1000);
}

TEST(ServerOptions, BadCommandLines) {
    struct Case {
        std::vector<std::string_view> args;
        std::string error;
    };
    // On Linux the path field of a unix socket address has 108 bytes and one goes to the closing
    // NUL. That leaves 107, so this path is one byte too long.
    const std::string longPath(108, 'a'); // past what a unix socket's address holds
    // After an option that needs a value, a word such as --verbose counts as the next option, and
    // the value is reported missing. A negative number is still taken as the value, so "-1" gives
    // a range error instead.
    const Case cases[] = {
        // A value out of range names the values the option takes.
        {{"--port", "65536"}, "bad value '65536' for --port (a whole number from 0 to 65535)"},
        {{"--port", "-1"}, "bad value '-1' for --port (a whole number from 0 to 65535)"},
        {{"--port"}, "option '--port' needs a value"},
        {{"--port", "--verbose"}, "option '--port' needs a value"},
        {{"--listen", "--port", "0"}, "option '--listen' needs a value"},
        {{"--verbose=1"}, "option '--verbose' takes no value"},
        // An address as the server prints it beside its port, a name, or no address at all.
        {{"--listen", "[::1]"}, "bad value '[::1]' for --listen (an IPv4 or IPv6 address)"},
        {{"--listen", "localhost"}, "bad value 'localhost' for --listen (an IPv4 or IPv6 address)"},
        {{"--listen", "127.0.0.256"},
         "bad value '127.0.0.256' for --listen (an IPv4 or IPv6 address)"},
        {{"--listen", "127.0.0.1:9000"},
         "bad value '127.0.0.1:9000' for --listen (an IPv4 or IPv6 address)"},
        {{"--listen", "127.1"}, "bad value '127.1' for --listen (an IPv4 or IPv6 address)"},
        {{"--listen="}, "bad value '' for --listen (an IPv4 or IPv6 address)"},
        {{"--threads", "0"}, "bad value '0' for --threads (a whole number from 1 to 256)"},
        {{"--max-games", "0"},
         "bad value '0' for --max-games (a whole number from 1 to 100000000)"},
        {{"--max-header-bytes", "255"},
         "bad value '255' for --max-header-bytes (a whole number from 256 to 1048576)"},
        {{"--spin", "-0.001"}, "bad value '-0.001' for --spin (seconds from 0 to 1)"},
        {{"--spin", "2"}, "bad value '2' for --spin (seconds from 0 to 1)"},
        {{"--tick", "0"}, "bad value '0' for --tick (seconds from 0.000001 to 10)"},
        {{"--idle-timeout", "0"},
         "bad value '0' for --idle-timeout (seconds from 0.001 to 31536000)"},
        {{"--clock", "wall"}, "bad value 'wall' for --clock (real or step)"},
        {{"--store", "redis://x"},
         "bad value 'redis://x' for --store (memory, redis://HOST:PORT or "
         "redis-cluster://HOST:PORT[,HOST:PORT...])"},
        {{"--store", "redis-cluster://127.0.0.1:7001,"},
         "bad value 'redis-cluster://127.0.0.1:7001,' for --store (memory, redis://HOST:PORT or "
         "redis-cluster://HOST:PORT[,HOST:PORT...])"},
        {{"--store-wait", "always"}, "bad value 'always' for --store-wait (start or every)"},
        {{"--gravity", "inf"}, "bad value 'inf' for --gravity (a number from 0 to 1000)"},
        {{"--gravity", "1,5"}, "bad value '1,5' for --gravity (a number from 0 to 1000)"},
        {{"--fuel", "-1"}, "bad value '-1' for --fuel (a number from 0 to 1000000000)"},
        {{"--pad-min", "80", "--pad-max", "40"}, "--pad-min is wider than --pad-max"},
        {{"--start-y", "5"}, "bad value '5' for --start-y (a number above 10 and below 220)"},
        {{"--start-y", "10"}, "bad value '10' for --start-y (a number above 10 and below 220)"},
        {{"--start-y", "220"}, "bad value '220' for --start-y (a number above 10 and below 220)"},
        {{"--max-games-per-address", "-1"},
         "bad value '-1' for --max-games-per-address (a whole number from 0 to 100000000)"},
        {{"--start-burst-per-address", "0"},
         "bad value '0' for --start-burst-per-address (a number from 1 to 1000000)"},
        {{"--start-rate-per-address", "fast"},
         "bad value 'fast' for --start-rate-per-address (a number from 0 to 1000000)"},
        {{"--proxy-protocol", "haproxy"},
         "bad value 'haproxy' for --proxy-protocol (IPv4 or IPv6 addresses, each with an optional "
         "/LENGTH, and unix, comma-separated)"},
        {{"--proxy-protocol", "unix,"},
         "bad value 'unix,' for --proxy-protocol (IPv4 or IPv6 addresses, each with an optional "
         "/LENGTH, and unix, comma-separated)"},
        {{"--unix", longPath},
         "bad value '" + longPath + "' for --unix (a path of 1 to 107 bytes)"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"8000"}, "unexpected argument '8000'"},
    };
    for (const Case& c : cases) {
        const auto r = parse(c.args);
        // A refused command line must leave options empty. The rows have no names, so the expected
        // error serves as the label.
        EXPECT_FALSE(r.options) << c.error;
        // The whole text is compared, so a change to a message or to a range has to be made in the
        // table too.
        EXPECT_EQ(r.error, c.error);
    }
}

TEST(ServerOptions, UsageNamesEveryOptionWithItsDefault) {
    const std::string usage = usageText();
    for (const char* name : {"--listen", "--port", "--threads", "--max-games", "--idle-timeout",
                             "--clock", "--seed", "--gravity", "--landing-speed"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
    // The same gravity that DefaultsAndValues expects from the parser, so the help text and the
    // real default cannot drift apart unnoticed.
    EXPECT_NE(usage.find("(default 1.62)"), std::string::npos);
}

// The program, started with arguments; its standard output is a pipe, its standard error a
// file.
class Program {
public:
    explicit Program(std::vector<std::string> args) {
        // The process id keeps test processes that run side by side apart, and the counter keeps
        // several programs within one test apart.
        errPath_ = testing::TempDir() + "orbelin-server-" + std::to_string(::getpid()) + "-" +
                   std::to_string(counter_++) + ".err";
        int out[2];
        if (::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // These actions run in the child in the order they are added: the pipe's write end becomes
        // standard output, then the read end, which only the test needs, is closed.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The program's path goes in front as argv[0]. posix_spawn takes it as a path and does not
        // search PATH.
        args.insert(args.begin(), ORBELIN_SERVER_PROGRAM);
        // argv holds pointers into the strings of args. It is filled after the insert, which can
        // move those strings, and args must stay unchanged until the spawn returns.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // The argument array has to end with a null pointer, which is how the child finds its end.
        argv.push_back(nullptr);
        // posix_spawn returns the error number itself, so anything but 0 is a failure.
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The test's own copy of the write end is closed by now. If it stayed open, firstLine
        // would see no end of file when the child exits without printing a line, and would wait
        // out its whole time limit.
        outFd_ = out[0];
    }
    ~Program() {
        // Once exitCode has collected the child, the system may give its id to another process, so
        // the kill is done only for a child not yet collected. The waitpid after it leaves no
        // zombie.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (outFd_ >= 0)
            ::close(outFd_);
        // Removed last, after the child is gone and can no longer write to it.
        std::remove(errPath_.c_str());
    }

    // The first line on standard output, waiting at most timeoutMs.
    std::string firstLine(int timeoutMs = 10000) {
        // Text arrives in pieces, so they are gathered until a newline shows up. Whatever was read
        // beyond that newline is dropped, so call this once for each program.
        std::string line;
        // One deadline covers all the reads together; output that trickles in does not extend it.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (line.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{outFd_, POLLIN, 0};
            // The test for time left must come before poll, which takes a negative timeout as
            // "wait without limit".
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
                break;
            char c[256];
            const ssize_t n = ::read(outFd_, c, sizeof c);
            // Zero means that the child closed its output. What has arrived so far is then
            // returned as the line.
            if (n <= 0)
                break;
            line.append(c, static_cast<std::size_t>(n));
        }
        // Without a newline find gives npos, and substr then returns the whole text.
        return line.substr(0, line.find('\n'));
    }

    // The exit status once it has exited within timeoutMs, else -1.
    int exitCode(int timeoutMs = 10000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // With WNOHANG waitpid returns 0 while the child still runs, so the loop asks again
            // every 10 ms. The status can be collected once only: after a success this child can
            // no longer be waited for.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // A child killed by a signal gives 128 plus the signal's number, as shells do. An
                // unhandled SIGTERM (15) would give 143, which tells it from a clean stop with 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // exited_ stays false here, so the destructor still kills and collects a child that hangs.
        return -1;
    }

    void signal(int sig) { ::kill(pid_, sig); }
    // Reads the file afresh on each call. Call it after exitCode to get the complete log.
    std::string errors() const {
        std::ifstream in(errPath_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    static inline int counter_ = 0;
    pid_t pid_ = -1;
    int outFd_ = -1;
    bool exited_ = false;
    std::string errPath_;
};

// The port of a "listening on ADDRESS:PORT" line, ADDRESS written as given, with or without the
// page's "; play in a browser at ..." after it; else 0.
std::uint16_t portOf(const std::string& line, const std::string& address = "127.0.0.1") {
    const std::string head = "listening on " + address + ":";
    const std::size_t end = std::min(line.find(';'), line.size());
    // An empty port is refused on its own, since the digit check would pass an empty string and
    // stoi would then throw. The prefix is tested first, so the later substr calls start inside
    // the line.
    if (!line.starts_with(head) || end == head.size() ||
        line.substr(head.size(), end - head.size()).find_first_not_of("0123456789") !=
            std::string::npos)
        return 0;
    // stoi stops at the first character that is not a digit, so the page's half after ';' does no
    // harm.
    return static_cast<std::uint16_t>(std::stoi(line.substr(head.size())));
}

// Whether this machine has an IPv6 loopback to listen on.
bool hasIpv6Loopback() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    // A socket can be opened on a machine whose loopback has no IPv6 address, so only the bind
    // tells. The port is left zero, which asks for any free one and cannot clash with a running
    // server.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound;
}

TEST(ServerProgram, NamesItsPortLogsGamesAndStopsOnSignals) {
    for (const int sig : {SIGTERM, SIGINT}) {
        // A new program for each signal, since each run ends with its program's exit.
        Program p({"--port", "0", "--threads", "2", "--clock", "step", "-v"});
        const std::string line = p.firstLine();
        const std::uint16_t port = portOf(line);
        ASSERT_NE(port, 0) << "'" << line << "'";
        {
            test::Loopback c(port);
            ASSERT_TRUE(c.send(test::clientRequest("/start", port)));
            const auto r = c.readReply();
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 200);
            // The connection stays open while the signal arrives.
            p.signal(sig);
            // Zero shows that the program handled the signal itself and did not wait for the
            // client to leave. Dying from the signal would give 143 for SIGTERM or 130 for SIGINT.
            EXPECT_EQ(p.exitCode(), 0);
        }
        const std::string err = p.errors();
        // The game's line may follow a newline or be the first of the log. Two patterns cover both
        // cases without relying on ^ to match at every line.
        EXPECT_TRUE(std::regex_search(err, std::regex("\ngame [0-9]+ start x=")) ||
                    std::regex_search(err, std::regex("^game [0-9]+ start x=")))
            << err;
        EXPECT_NE(err.find("request GET /start -> 200"), std::string::npos) << err;
        EXPECT_NE(err.find(sig == SIGTERM ? "signal SIGTERM" : "signal SIGINT"), std::string::npos)
            << err;
    }
}

TEST(ServerProgram, RefusesBadOptionsAndTakenPorts) {
    // The error and where to read more, not the whole usage.
    Program bad({"--clock", "wall"});
    // A bad command line ends with 2, while an address that cannot be bound ends with 1, as
    // checked below.
    EXPECT_EQ(bad.exitCode(), 2);
    EXPECT_EQ(bad.errors(),
              "orbelin-server: bad value 'wall' for --clock (real or step)\nTry 'orbelin-server "
              "--help'.\n");

    // The line that names the bound port, and the error for a port already taken, write an IPv6
    // address in brackets with the port last, as scripts read it ("listening on .*:PORT").
    struct Row {
        std::string listen, written;
    };
    for (const Row& row : {Row{"127.0.0.1", "127.0.0.1"}, Row{"::1", "[::1]"}}) {
        SCOPED_TRACE(row.listen);
        // Only this row is left out on such a machine; the IPv4 row is still checked.
        if (row.listen == "::1" && !hasIpv6Loopback()) {
            std::cout << "no IPv6 loopback here: ::1 not tried\n";
            continue;
        }
        Program first({"--listen", row.listen, "--port", "0", "--threads", "1"});
        const std::string line = first.firstLine();
        const std::uint16_t port = portOf(line, row.written);
        ASSERT_NE(port, 0) << "'" << line << "'";
        std::smatch m; // as bench/server/run-wrk.sh and server/cluster/run read it
        // The first part stops at a space or ';' but runs to the last colon before it, so
        // "[::1]:8000" gives 8000 and not a piece of the address.
        ASSERT_TRUE(std::regex_match(line, m, std::regex("listening on [^ ;]*:([0-9]*)(;.*)?")));
        EXPECT_EQ(m[1], std::to_string(port));
        // The first program is still listening on this port, so the second must fail to bind it.
        Program second({"--listen", row.listen, "--port", std::to_string(port), "--threads", "1"});
        EXPECT_EQ(second.exitCode(), 1);
        // The check ends at ": ", so the reason that follows may differ from system to system.
        EXPECT_NE(second.errors().find("cannot listen on " + row.written + ":" +
                                       std::to_string(port) + ": "),
                  std::string::npos)
            << second.errors();
        first.signal(SIGTERM);
        EXPECT_EQ(first.exitCode(), 0);
    }
}

TEST(ServerProgram, StartLineNamesThePageUnlessItIsOff) {
    // The page is named only when this build has it (built after the web build) and it is on.
    const bool built = !embeddedWebFiles().empty();
    for (const bool noWeb : {false, true}) {
        SCOPED_TRACE(noWeb ? "--no-web" : "with the page");
        std::vector<std::string> args{"--port", "0", "--threads", "1"};
        if (noWeb)
            args.push_back("--no-web");
        Program p(args);
        const std::string line = p.firstLine();
        const std::uint16_t port = portOf(line);
        ASSERT_NE(port, 0) << "'" << line << "'";
        const std::string address = "127.0.0.1:" + std::to_string(port);
        EXPECT_EQ(line,
                  "listening on " + address +
                      (built && !noWeb ? "; play in a browser at http://" + address + "/" : ""));
        p.signal(SIGTERM);
        EXPECT_EQ(p.exitCode(), 0);
    }
}

} // namespace
} // namespace orbelin::server
