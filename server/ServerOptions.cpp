/*
 * Turns the command line into the server's settings and writes the usage text, with one table
 * behind both. Each row of the table pairs an option's name and its help with a function that
 * checks the value and stores it in a ServerOptions. Arguments first pass through the shared
 * reader, which gets the names from the same table, and are then applied one by one in the order
 * given. The first bad value ends the reading with an error text, and the settings are handed over
 * only when all of them were accepted. The check that compares two options with each other waits
 * until the last one has been read.
 */
#include "server/ServerOptions.h"

#include "game/CommandLine.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <thread>

namespace orbelin::server {

namespace {

// A number the way the ranges are written: "0.001", "86400", "1000000000".
std::string numberText(double v) {
    // Large enough for the bounds the table prints, such as 0.000001 or 31536000. Fixed notation
    // writes out every digit, so a bound near 1e300 would not fit.
    char buf[64];
    // Without the fixed format to_chars takes the shorter form, and 1e9 would read 1e+09 in the
    // error text.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

// Accepts only text that is a finite number from its first character to its last, and leaves out
// untouched otherwise. from_chars skips no spaces and takes no leading plus, so " 1" and "+1"
// fail, while "1e3" is 1000.
bool readDouble(std::string_view text, double& out) {
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops quietly at the first character it cannot use, so "5s" would pass as 5
    // without the test of r.ptr. It also reads "inf" and "nan"; a nan has to be caught here,
    // because the callers' tests v < lo and v > hi are both false for it.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Each reader below takes an option's value into out and returns what is wrong with it: the
// values the option takes, or empty when it is one of them.

// A whole number within [lo, hi].
template <class T>
std::string wholeNumber(std::string_view text, T& out, std::uint64_t lo, std::uint64_t hi) {
    // Read at full 64-bit width whatever T is, so that the range is tested before anything is
    // narrowed: 65536 for a port is refused, where a 16-bit read-and-cast would give 0. An
    // unsigned from_chars takes no minus sign, so "-1" fails too.
    std::uint64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty() || v < lo ||
        v > hi)
        return "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    // Loses nothing as long as the caller's hi fits in T, so a new row must pick its upper bound
    // with the field's type in mind.
    out = static_cast<T>(v);
    return {};
}

// A number within [lo, hi].
std::string number(std::string_view text, double& out, double lo, double hi) {
    // Both bounds are included, and out is written only once the value has passed. A row whose
    // limits are themselves forbidden needs its own test, as --start-y has.
    double v = 0;
    if (!readDouble(text, v) || v < lo || v > hi)
        return "a number from " + numberText(lo) + " to " + numberText(hi);
    out = v;
    return {};
}

// Seconds (fractional allowed) within [lo, hi], into nanoseconds.
std::string seconds(std::string_view text, std::int64_t& out, double lo, double hi) {
    double s = 0;
    if (!readDouble(text, s) || s < lo || s > hi)
        return "seconds from " + numberText(lo) + " to " + numberText(hi);
    // Rounds instead of cutting off, since a decimal fraction times 1e9 can land just below the
    // whole number meant. 0.05 becomes 50000000. The largest bound in the table, 86400 * 365
    // seconds, is about 3.2e16 ns and fits well within 64 bits.
    out = static_cast<std::int64_t>(std::llround(s * 1e9));
    return {};
}

// One option that takes a value. Both texts are views, so they must refer to storage that lives as
// long as the table; string literals do.
struct Option {
    std::string_view name;
    // The first word is the value's placeholder, and usageText() splits the text at the first
    // space, so there must be one.
    std::string_view what; // for the usage text: "S  meaning (default ...)"
    // Stores the value and returns an empty string, or returns the phrase that apply() puts in
    // parentheses after the bad value.
    std::function<std::string(std::string_view, ServerOptions&)> read;
};

// Built on the first call and kept until the program ends, so the references and names taken from
// it stay valid. The rows' order is the order of the usage text.
const std::vector<Option>& options() {
    using V = std::string_view;
    using O = ServerOptions;
    // The defaults in these texts are written by hand, while the real ones are set in the config
    // structs, or in parseServerOptions() for --threads. Changing a default means changing both
    // places.
    static const std::vector<Option> list = {
        {"--listen", "ADDR   address to listen on (default 127.0.0.1)",
         [](V v, O& o) -> std::string {
             // Stored before it is judged, as isListenAddress() wants a std::string. A refused
             // address does stay in o, but parseServerOptions() then returns without handing o
             // over.
             o.server.listen = std::string(v);
             return isListenAddress(o.server.listen) ? "" : "an IPv4 or IPv6 address";
         }},
        {"--port", "N      TCP port, 0 for any free one (default 8000)",
         [](V v, O& o) { return wholeNumber(v, o.server.port, 0, 65535); }},
        {"--unix",
         "PATH   also listen on a unix stream socket at PATH, for a balancer on this machine: "
         "made for this user alone (0600); a socket file left there by a server that ended is "
         "replaced; a connection there counts as from 127.0.0.1 (default: none)",
         [](V v, O& o) -> std::string {
             // Asked before the path is looked at, so that on such a system the user learns the
             // real reason and is not sent off to correct the path.
             if (!hasUnixSockets())
                 return "not on this system: its build has no unix sockets";
             // A zero byte would end the path early in the socket address, which holds a C string,
             // and the socket would appear under a shorter name than the one given.
             if (v.empty() || v.size() > kMaxUnixPathBytes || v.find('\0') != V::npos)
                 return "a path of 1 to " + std::to_string(kMaxUnixPathBytes) + " bytes";
             o.server.unixPath = std::string(v);
             return {};
         }},
        {"--threads", "N      threads serving connections (default: the number of cores)",
         [](V v, O& o) { return wholeNumber(v, o.server.threads, 1, 256); }},
        {"--spin",
         "S      a thread with nothing to do looks for work this long before it sleeps; 0: "
         "sleeps at once (default 0.00005)",
         [](V v, O& o) { return seconds(v, o.server.spinNs, 0, 1); }},
        {"--max-connections",
         "N      open connections at most; more are answered 503 and closed (default 1024)",
         [](V v, O& o) { return wholeNumber(v, o.server.maxConnections, 1, 1'000'000); }},
        {"--conn-timeout",
         "S      seconds for a whole request to arrive, or a reply to be "
         "taken (default 30)",
         [](V v, O& o) { return seconds(v, o.server.connTimeoutNs, 0.001, 86400); }},
        {"--max-header-bytes", "N      request line and headers at most (default 8192)",
         [](V v, O& o) { return wholeNumber(v, o.server.maxHeaderBytes, 256, 1 << 20); }},
        {"--metrics-from",
         "CIDRS  who may read /metrics: addresses or ranges, comma-separated (default "
         "127.0.0.0/8,::1, loopback)",
         [](V v, O& o) -> std::string {
             const auto ranges = AddressRanges::parse(v);
             if (!ranges)
                 return "IPv4 or IPv6 addresses, each with an optional /LENGTH, "
                        "comma-separated";
             o.server.metricsFrom = *ranges;
             return {};
         }},
        // With none, no game could ever start.
        {"--max-games", "N      live games at most; then /start answers 503 (default 10000)",
         [](V v, O& o) { return wholeNumber(v, o.game.maxGames, 1, 100'000'000); }},
        {"--send-buffer",
         "N      bytes of replies the system keeps for each connection until they are taken; 0: "
         "the system's own size (default 262144)",
         [](V v, O& o) { return wholeNumber(v, o.server.sendBufferBytes, 0, 1 << 30); }},
        // Per client address (IPv6: per /64); 0 for no limit.
        {"--max-connections-per-address",
         "N      open connections from one address at most; more are answered 503 and closed "
         "(default 64; 0: no limit)",
         [](V v, O& o) { return wholeNumber(v, o.server.perAddress.connections, 0, 1'000'000); }},
        {"--max-games-per-address",
         "N      live games of one address at most; then /start answers 429 (default 32; 0: no "
         "limit)",
         [](V v, O& o) { return wholeNumber(v, o.server.perAddress.liveGames, 0, 100'000'000); }},
        {"--start-rate-per-address",
         "R      new games a second from one address, in bursts of --start-burst-per-address; "
         "more are answered 429 (default 5; 0: no limit)",
         [](V v, O& o) { return number(v, o.server.perAddress.startsPerSecond, 0, 1e6); }},
        {"--start-burst-per-address", "N      new games at once from one address (default 20)",
         [](V v, O& o) { return number(v, o.server.perAddress.startBurst, 1, 1e6); }},
        {"--proxy-protocol",
         "CIDRS  connections from these addresses or ranges (127.0.0.1,10.0.0.0/8,::1), and "
         "with the word unix those on the --unix socket, must begin with a PROXY protocol v2 "
         "header, which gives the client's address (default: none)",
         [](V v, O& o) -> std::string {
             // The word unix, anywhere in the list, stands for the unix socket.
             const std::string takes = "IPv4 or IPv6 addresses, each with an optional "
                                       "/LENGTH, and unix, comma-separated";
             std::string ranges;
             bool onUnix = false;
             // Runs while at is less than or equal to the size, so that an empty value and a
             // trailing comma still yield one empty item, which is refused. In "unix," the second
             // round starts at 5, the size, and finds nothing there.
             for (std::size_t at = 0; at <= v.size();) {
                 // With no further comma find() gives npos; min turns that into the end of the
                 // text, so the last item is cut like the others.
                 const std::size_t comma = std::min(v.find(',', at), v.size());
                 const V item = v.substr(at, comma - at);
                 if (item.empty())
                     return takes;
                 if (item == "unix")
                     onUnix = true;
                 else
                     ranges += (ranges.empty() ? "" : ",") + std::string(item);
                 // After the last item this is one past the size, which ends the loop.
                 at = comma + 1;
             }
             o.server.proxyOnUnix = onUnix;
             // Clears ranges from an earlier use of the option, so that the last list counts alone
             // and "unix" by itself leaves none behind.
             o.server.proxyFrom.reset();
             // Only the unix socket was named, so there is no list to parse. Without unix, ranges
             // cannot be empty here, because each item was checked above.
             if (onUnix && ranges.empty())
                 return {};
             o.server.proxyFrom = AddressRanges::parse(ranges);
             return o.server.proxyFrom ? "" : takes;
         }},
        {"--store",
         "URL    where the games live: memory, redis://HOST:PORT, or "
         "redis-cluster://HOST:PORT[,HOST:PORT...], shared by servers (default memory)",
         [](V v, O& o) -> std::string {
             const auto choice = parseStoreChoice(v);
             if (!choice)
                 return "memory, redis://HOST:PORT or redis-cluster://HOST:PORT[,HOST:PORT...]";
             o.store = *choice;
             return {};
         }},
        {"--store-wait",
         "WHICH  on a Redis Cluster, the writes answered only once a replica has them: "
         "start (a new game's) or every (default start)",
         [](V v, O& o) -> std::string {
             if (v != "start" && v != "every")
                 return "start or every";
             o.store.waitEveryWrite = v == "every";
             return {};
         }},
        {"--idle-timeout",
         "S      seconds without a request before a game is removed "
         "(default 60)",
         [](V v, O& o) { return seconds(v, o.game.idleTimeoutNs, 0.001, 86400 * 365); }},
        {"--clock",
         "MODE   real: real time since the previous request; step: each request "
         "is one tick (default real)",
         [](V v, O& o) -> std::string {
             // Checked first, so that the choice below can take whatever is not real as step.
             if (v != "real" && v != "step")
                 return "real or step";
             o.game.clock = v == "real" ? ClockMode::Real : ClockMode::Step;
             return {};
         }},
        {"--tick", "S      game time per request under --clock step (default 0.05)",
         [](V v, O& o) { return seconds(v, o.game.tickNs, 0.000001, 10); }},
        {"--max-advance", "S      most game time one request advances (default 0.25)",
         [](V v, O& o) { return seconds(v, o.game.maxAdvanceNs, 0.000001, 10); }},
        {"--step", "S      integration step (default 0.005)",
         [](V v, O& o) { return seconds(v, o.game.flight.stepNs, 0.000001, 0.25); }},
        {"--seed",
         "N      places the games from this seed, the same on every run "
         "(default: random)",
         [](V v, O& o) {
             // The bounds span all 64-bit values, so the only texts refused are those that are not
             // plain digits or that pass 2^64 - 1. The seed in o is set only after a good read.
             std::uint64_t s = 0;
             std::string wrong = wholeNumber(v, s, 0, ~std::uint64_t{0});
             if (wrong.empty())
                 o.game.seed = s;
             return wrong;
         }},
        {"--gravity", "A      downward acceleration, units/s^2 (default 1.62)",
         [](V v, O& o) { return number(v, o.game.flight.gravity, 0, 1000); }},
        {"--main-thrust", "A      main engine's upward acceleration (default 4)",
         [](V v, O& o) { return number(v, o.game.flight.mainThrust, 0, 1000); }},
        {"--side-thrust", "A      each side thruster's acceleration (default 1.5)",
         [](V v, O& o) { return number(v, o.game.flight.sideThrust, 0, 1000); }},
        {"--fuel", "F      fuel at the start (default 100)",
         [](V v, O& o) { return number(v, o.game.flight.fullFuel, 0, 1e9); }},
        {"--main-burn", "F      fuel per second of the main engine (default 5)",
         [](V v, O& o) { return number(v, o.game.flight.mainBurn, 0, 1e9); }},
        {"--side-burn", "F      fuel per second of each side thruster (default 1)",
         [](V v, O& o) { return number(v, o.game.flight.sideBurn, 0, 1e9); }},
        {"--landing-speed", "V      largest downward speed that lands (default 2)",
         [](V v, O& o) { return number(v, o.game.flight.landingSpeed, 0, 1000); }},
        {"--lateral-speed", "V      largest sideways speed that lands (default 1)",
         [](V v, O& o) { return number(v, o.game.flight.lateralSpeed, 0, 1000); }},
        {"--foot-spread", "D      the feet stand this far left and right of X (default 10)",
         [](V v, O& o) { return number(v, o.game.flight.footSpread, 0, 100); }},
        // Above the feet's touching height, and with the whole body inside the area.
        {"--start-y", "Y      Y at the start (default 180)",
         [](V v, O& o) -> std::string {
             double y = 0;
             // Both limits are excluded here, unlike in number(), so the message says above and
             // below instead of from and to.
             if (!readDouble(v, y) || y <= kFeetY || y >= kAreaHeight + kBodySize)
                 return "a number above " + numberText(kFeetY) + " and below " +
                        numberText(kAreaHeight + kBodySize);
             o.game.flight.startY = y;
             return {};
         }},
        {"--start-vx", "V      the start's Vx is random within +-V (default 2)",
         [](V v, O& o) { return number(v, o.game.flight.startVxMax, 0, 100); }},
        {"--pad-min", "W      narrowest pad (default 30)",
         [](V v, O& o) { return number(v, o.game.flight.padMinWidth, 0, kAreaWidth); }},
        {"--pad-max", "W      widest pad (default 60)",
         [](V v, O& o) { return number(v, o.game.flight.padMaxWidth, 0, kAreaWidth); }},
    };
    return list;
}

// The options the server knows, for the shared reader: the flags, then the table's.
std::vector<cmdline::OptionName> optionNames() {
    // The second field is false for the flags and true for the options whose value apply() reads.
    // A new row in the table is picked up here by itself; a new flag needs an entry here, a branch
    // in apply() and a line in usageText().
    std::vector<cmdline::OptionName> names = {{"-h", false},        {"--help", false},
                                              {"--version", false}, {"-v", false},
                                              {"--verbose", false}, {"--no-web", false}};
    for (const Option& opt : options())
        names.push_back({opt.name, true});
    return names;
}

// A flag, or a valued option of the table read into o; false with the error set when its value
// is bad.
bool apply(const cmdline::GivenOption& given, ServerOptions& o, std::string& error) {
    if (given.name == "-h" || given.name == "--help") {
        // Only noted: the options after it are still read, and a bad value among them still makes
        // the whole parse fail.
        o.help = true;
    } else if (given.name == "--version") {
        o.version = true;
    } else if (given.name == "-v" || given.name == "--verbose") {
        o.server.verbose = true;
    } else if (given.name == "--no-web") {
        o.server.web = false;
    } else {
        // A name found nowhere would pass as success, so this relies on the reader having been
        // given optionNames(). The search goes on after a match, so names in the table must be
        // unique.
        for (const Option& opt : options()) {
            if (opt.name != given.name)
                continue;
            if (const std::string takes = opt.read(given.value, o); !takes.empty()) {
                // For --port 70000 this gives: bad value '70000' for --port (a whole number from 0
                // to 65535).
                error = "bad value '" + std::string(given.value) + "' for " +
                        std::string(given.name) + " (" + takes + ")";
                return false;
            }
        }
    }
    return true;
}

} // namespace

// The result carries either an error or the options, which are assigned only at the very end, so a
// caller never gets half-read settings.
OptionsResult parseServerOptions(const std::vector<std::string_view>& args) {
    OptionsResult result;
    const cmdline::ReadOptions read = cmdline::readOptions(args, optionNames());
    if (!read.error.empty()) {
        result.error = read.error;
        return result;
    }
    ServerOptions o;
    // hardware_concurrency() may return 0 when the number is unknown; the server then gets one
    // thread. Set before the options are applied, so that --threads overrides it.
    o.server.threads = std::max(1u, std::thread::hardware_concurrency());
    // Off by default in ServerConfig, and no option changes it: a server started from the command
    // line stops on SIGINT and SIGTERM.
    o.server.handleSignals = true;
    for (const cmdline::GivenOption& given : read.options)
        if (!apply(given, o, result.error))
            return result;
    // Can only be judged now, as the two may come in either order or one may keep its default:
    // --pad-min 70 alone fails against the default widest pad of 60. Equal widths pass.
    if (o.game.flight.padMinWidth > o.game.flight.padMaxWidth) {
        result.error = "--pad-min is wider than --pad-max";
        return result;
    }
    result.options = o;
    return result;
}

std::string usageText() {
    constexpr std::size_t kColumn = 25; // where the options' texts begin
    std::string text = "usage: orbelin-server [options]\n";
    text += cmdline::usageEntry("-v, --verbose", "a log line per request", kColumn);
    text += cmdline::usageEntry("--no-web", "serve no page to browsers (only the game)", kColumn);
    text += cmdline::usageEntry("-h, --help", "this text", kColumn);
    text += cmdline::usageEntry("--version", "the program's version", kColumn);
    for (const Option& opt : options()) {
        // Moves the placeholder over to the name: "--port" with "N      TCP port..." becomes the
        // entry "--port N", and the rest, its leading spaces included, is the description. Without
        // a space in the text, the second substr would throw std::out_of_range.
        const auto sp = opt.what.find(' ');
        text +=
            cmdline::usageEntry(std::string(opt.name) + " " + std::string(opt.what.substr(0, sp)),
                                opt.what.substr(sp), kColumn);
    }
    return text;
}

} // namespace orbelin::server
