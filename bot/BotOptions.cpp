#include "bot/BotOptions.h"

#include "game/Errors.h"
#include "game/NumberRules.h"

#include <charconv>
#include <limits>

namespace orbelin::bot {

const char* const kBotUsage =
    "usage: orbelin-bot [--host H] [--port N] [--games N] [--interval MS] [--ticks N]\n"
    "                   [--keys U,L,R | --autopilot] [--json]\n"
    "  --host H       the game server's host, as typed into the window (default localhost)\n"
    "  --port N       the port, 1 to 65535, as typed into the window's port field (default 8000)\n"
    "  --games N      games played at once, each on its own connection (default 1)\n"
    "  --interval MS  time between ticks (default 50; 0: as fast as replies come)\n"
    "  --ticks N      requests per game at most (default 10000)\n"
    "  --keys U,L,R   hold fixed thrusters: main engine, left, right, each 0 or 1 (default 0,0,0)\n"
    "  --autopilot    steer towards the pad instead\n"
    "  --json         one JSON object per game on standard output\n"
    "  -h, --help     this text\n"
    "  --version      the program's version\n"
    "exit status: 0 when every game landed or crashed; 1 when any was lost or did not end;\n"
    "  2 for a usage error; 130 after SIGINT and 143 after SIGTERM (the report of the games\n"
    "  so far is printed all the same)\n";

namespace {

bool readCount(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t& out) {
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    if (r.ec != std::errc() || r.ptr != end || v < min || v > max)
        return false;
    out = v;
    return true;
}

bool readKeys(const std::string& text, BotOptions& o) {
    if (text.size() != 5 || text[1] != ',' || text[3] != ',')
        return false;
    bool* flags[] = {&o.up, &o.left, &o.right};
    for (int i = 0; i < 3; ++i) {
        const char c = text[static_cast<std::size_t>(2 * i)];
        if (c != '0' && c != '1')
            return false;
        *flags[i] = c == '1';
    }
    return true;
}

ParsedOptions error(std::string text) {
    ParsedOptions p;
    p.outcome = ParsedOptions::Error;
    p.error = std::move(text);
    return p;
}

} // namespace

ParsedOptions parseBotOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    BotOptions& o = parsed.options;
    bool keysGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        const auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
        const bool valued = name == "--host" || name == "--port" || name == "--games" ||
                            name == "--interval" || name == "--ticks" || name == "--keys";
        if (hasValue &&
            (name == "--autopilot" || name == "--json" || name == "--help" || name == "--version"))
            return error("option " + name + " takes no value");
        if (valued && !takeValue())
            return error("option " + name + " needs a value");

        std::int64_t n = 0;
        if (name == "--help" || name == "-h") {
            parsed.outcome = ParsedOptions::Help;
            return parsed;
        } else if (name == "--version") {
            parsed.outcome = ParsedOptions::Version;
            return parsed;
        } else if (name == "--autopilot") {
            o.autopilot = true;
        } else if (name == "--json") {
            o.json = true;
        } else if (name == "--host") {
            o.host = value;
        } else if (name == "--port") {
            try {
                o.port = TextToInteger(value);
            } catch (const Failure&) {
                return error("--port: '" + value + "' is not an integer");
            }
            if (o.port < 1 || o.port > 65535)
                return error("--port: '" + value + "' is outside 1 to 65535");
        } else if (name == "--games") {
            if (!readCount(value, 1, 10000, n))
                return error("--games: '" + value + "' is not a number from 1 to 10000");
            o.games = static_cast<int>(n);
        } else if (name == "--interval") {
            if (!readCount(value, 0, 3'600'000, n))
                return error("--interval: '" + value + "' is not a number of milliseconds");
            o.intervalMs = static_cast<int>(n);
        } else if (name == "--ticks") {
            if (!readCount(value, 1, std::numeric_limits<std::int64_t>::max(), n))
                return error("--ticks: '" + value + "' is not a number of 1 or more");
            o.ticks = n;
        } else if (name == "--keys") {
            if (!readKeys(value, o))
                return error("--keys: '" + value + "' is not three flags like 1,0,1");
            keysGiven = true;
        } else {
            return error("unknown argument '" + args[i] + "'");
        }
    }
    if (keysGiven && o.autopilot)
        return error("--keys and --autopilot cannot be used together");
    return parsed;
}

} // namespace orbelin::bot
