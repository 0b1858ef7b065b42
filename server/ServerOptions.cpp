#include "server/ServerOptions.h"

#include "game/CommandLine.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <thread>

namespace orbelin::server {

namespace {

bool readDouble(std::string_view text, double& out) {
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

template <class T> bool readUnsigned(std::string_view text, T& out, T max) {
    unsigned long long v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty() || v > max)
        return false;
    out = static_cast<T>(v);
    return true;
}

// Seconds (fractional allowed) into nanoseconds, within [minS, maxS].
bool readSeconds(std::string_view text, std::int64_t& out, double minS, double maxS) {
    double s = 0;
    if (!readDouble(text, s) || s < minS || s > maxS)
        return false;
    out = static_cast<std::int64_t>(std::llround(s * 1e9));
    return true;
}

struct Option {
    std::string_view name;
    std::string_view what; // for the usage text: "S  meaning (default ...)"
    std::function<bool(std::string_view, ServerOptions&)> read;
};

bool inRange(std::string_view text, double& out, double lo, double hi) {
    return readDouble(text, out) && out >= lo && out <= hi;
}

const std::vector<Option>& options() {
    static const std::vector<Option> list = {
        {"--listen", "ADDR   address to listen on (default 127.0.0.1)",
         [](std::string_view v, ServerOptions& o) {
             o.server.listen = std::string(v);
             return !v.empty();
         }},
        {"--port", "N      TCP port, 0 for any free one (default 8000)",
         [](std::string_view v, ServerOptions& o) {
             return readUnsigned<std::uint16_t>(v, o.server.port, 65535);
         }},
        {"--threads", "N      threads serving connections (default: the number of cores)",
         [](std::string_view v, ServerOptions& o) {
             return readUnsigned<unsigned>(v, o.server.threads, 256) && o.server.threads > 0;
         }},
        {"--spin",
         "S      a thread with nothing to do looks for work this long before it sleeps; 0: "
         "sleeps at once (default 0.00005)",
         [](std::string_view v, ServerOptions& o) {
             return readSeconds(v, o.server.spinNs, 0, 1);
         }},
        {"--max-connections", "N      open connections at most; more are closed (default 1024)",
         [](std::string_view v, ServerOptions& o) {
             return readUnsigned<std::size_t>(v, o.server.maxConnections, 1'000'000) &&
                    o.server.maxConnections > 0;
         }},
        {"--conn-timeout",
         "S      seconds for a whole request to arrive, or a reply to be "
         "taken (default 30)",
         [](std::string_view v, ServerOptions& o) {
             return readSeconds(v, o.server.connTimeoutNs, 0.001, 86400);
         }},
        {"--max-header-bytes", "N      request line and headers at most (default 8192)",
         [](std::string_view v, ServerOptions& o) {
             return readUnsigned<std::size_t>(v, o.server.maxHeaderBytes, 1 << 20) &&
                    o.server.maxHeaderBytes >= 256;
         }},
        {"--max-games", "N      live games at most; then /start answers 503 (default 10000)",
         [](std::string_view v, ServerOptions& o) {
             return readUnsigned<std::size_t>(v, o.game.maxGames, 100'000'000);
         }},
        {"--store",
         "URL    where the games live: memory, or redis://HOST:PORT, shared by "
         "servers (default memory)",
         [](std::string_view v, ServerOptions& o) {
             const auto choice = parseStoreChoice(v);
             if (choice)
                 o.store = *choice;
             return choice.has_value();
         }},
        {"--idle-timeout",
         "S      seconds without a request before a game is removed "
         "(default 60)",
         [](std::string_view v, ServerOptions& o) {
             return readSeconds(v, o.game.idleTimeoutNs, 0.001, 86400 * 365);
         }},
        {"--clock",
         "MODE   real: real time since the previous request; step: each request "
         "is one tick (default real)",
         [](std::string_view v, ServerOptions& o) {
             if (v != "real" && v != "step")
                 return false;
             o.game.clock = v == "real" ? ClockMode::Real : ClockMode::Step;
             return true;
         }},
        {"--tick", "S      game time per request under --clock step (default 0.05)",
         [](std::string_view v, ServerOptions& o) {
             return readSeconds(v, o.game.tickNs, 0.000001, 10);
         }},
        {"--max-advance", "S      most game time one request advances (default 0.25)",
         [](std::string_view v, ServerOptions& o) {
             return readSeconds(v, o.game.maxAdvanceNs, 0.000001, 10);
         }},
        {"--step", "S      integration step (default 0.005)",
         [](std::string_view v, ServerOptions& o) {
             return readSeconds(v, o.game.flight.stepNs, 0.000001, 0.25);
         }},
        {"--seed",
         "N      places the games from this seed, the same on every run "
         "(default: random)",
         [](std::string_view v, ServerOptions& o) {
             std::uint64_t s = 0;
             if (!readUnsigned<std::uint64_t>(v, s, ~std::uint64_t{0}))
                 return false;
             o.game.seed = s;
             return true;
         }},
        {"--gravity", "A      downward acceleration, units/s^2 (default 1.62)",
         [](std::string_view v, ServerOptions& o) {
             return inRange(v, o.game.flight.gravity, 0, 1000);
         }},
        {"--main-thrust", "A      main engine's upward acceleration (default 4)",
         [](std::string_view v, ServerOptions& o) {
             return inRange(v, o.game.flight.mainThrust, 0, 1000);
         }},
        {"--side-thrust", "A      each side thruster's acceleration (default 1.5)",
         [](std::string_view v, ServerOptions& o) {
             return inRange(v, o.game.flight.sideThrust, 0, 1000);
         }},
        {"--fuel", "F      fuel at the start (default 100)",
         [](std::string_view v, ServerOptions& o) {
             return inRange(v, o.game.flight.fullFuel, 0, 1e9);
         }},
        {"--main-burn", "F      fuel per second of the main engine (default 5)",
         [](std::string_view v, ServerOptions& o) {
             return inRange(v, o.game.flight.mainBurn, 0, 1e9);
         }},
        {"--side-burn", "F      fuel per second of each side thruster (default 1)",
         [](std::string_view v, ServerOptions& o) {
             return inRange(v, o.game.flight.sideBurn, 0, 1e9);
         }},
        {"--landing-speed", "V      largest downward speed that lands (default 2)",
         [](std::string_view v, ServerOptions& o) {
             return inRange(v, o.game.flight.landingSpeed, 0, 1000);
         }},
        {"--lateral-speed", "V      largest sideways speed that lands (default 1)",
         [](std::string_view v, ServerOptions& o) {
             return inRange(v, o.game.flight.lateralSpeed, 0, 1000);
         }},
        {"--foot-spread", "D      the feet stand this far left and right of X (default 10)",
         [](std::string_view v, ServerOptions& o) {
             return inRange(v, o.game.flight.footSpread, 0, 100);
         }},
        {"--start-y", "Y      Y at the start (default 180)",
         [](std::string_view v, ServerOptions& o) {
             return readDouble(v, o.game.flight.startY) && o.game.flight.startY > kFeetY &&
                    o.game.flight.startY < kAreaHeight + kBodySize;
         }},
        {"--start-vx", "V      the start's Vx is random within +-V (default 2)",
         [](std::string_view v, ServerOptions& o) {
             return inRange(v, o.game.flight.startVxMax, 0, 100);
         }},
        {"--pad-min", "W      narrowest pad (default 30)",
         [](std::string_view v, ServerOptions& o) {
             return inRange(v, o.game.flight.padMinWidth, 0, kAreaWidth);
         }},
        {"--pad-max", "W      widest pad (default 60)",
         [](std::string_view v, ServerOptions& o) {
             return inRange(v, o.game.flight.padMaxWidth, 0, kAreaWidth);
         }},
    };
    return list;
}

// The options the server knows, for the shared reader: the flags, then the table's.
std::vector<cmdline::OptionName> optionNames() {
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
        o.help = true;
    } else if (given.name == "--version") {
        o.version = true;
    } else if (given.name == "-v" || given.name == "--verbose") {
        o.server.verbose = true;
    } else if (given.name == "--no-web") {
        o.server.web = false;
    } else {
        for (const Option& opt : options())
            if (opt.name == given.name && !opt.read(given.value, o)) {
                error =
                    "bad value '" + std::string(given.value) + "' for " + std::string(given.name);
                return false;
            }
    }
    return true;
}

} // namespace

OptionsResult parseServerOptions(const std::vector<std::string_view>& args) {
    OptionsResult result;
    const cmdline::ReadOptions read = cmdline::readOptions(args, optionNames());
    if (!read.error.empty()) {
        result.error = read.error;
        return result;
    }
    ServerOptions o;
    o.server.threads = std::max(1u, std::thread::hardware_concurrency());
    o.server.handleSignals = true;
    for (const cmdline::GivenOption& given : read.options)
        if (!apply(given, o, result.error))
            return result;
    if (o.game.flight.padMinWidth > o.game.flight.padMaxWidth) {
        result.error = "--pad-min is wider than --pad-max";
        return result;
    }
    result.options = o;
    return result;
}

std::string usageText() {
    std::string text = "usage: orbelin-server [options]\n"
                       "  -v, --verbose          a log line per request\n"
                       "  --no-web               serve no page to browsers (only the game)\n"
                       "  -h, --help             this text\n"
                       "  --version              the program's version\n";
    for (const Option& opt : options()) {
        std::string line = "  " + std::string(opt.name);
        const auto sp = opt.what.find(' ');
        line += " " + std::string(opt.what.substr(0, sp));
        if (line.size() < 25)
            line.resize(25, ' ');
        else
            line += ' ';
        std::string_view rest = opt.what.substr(sp);
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        text += line + std::string(rest) + "\n";
    }
    return text;
}

} // namespace orbelin::server
