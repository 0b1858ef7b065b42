/*
 * Turns the bot's arguments into a BotOptions, or into an outcome that keeps the games from being
 * run. One table pairs each option's name with a function that checks its value and stores it, and
 * the same table supplies the names handed to the shared command line reader, so the two cannot
 * drift apart. Parsing takes the given options in order and stops at the first request for help or
 * the version or at the first wrong value, so whichever comes first decides. Conflicts between
 * options are looked at after the last one is read.
 */
#include "bot/BotOptions.h"

#include "game/CommandLine.h"
#include "game/Errors.h"
#include "game/NumberRules.h"

#include <charconv>
#include <functional>
#include <limits>

namespace orbelin::bot {

// The defaults and ranges here are plain text: a change to the initial values in BotOptions or to
// the limits in botOptions() has to be repeated by hand.
const char* const kBotUsage =
    "usage: orbelin-bot [--host H] [--port N] [--games N] [--interval MS] [--ticks N]\n"
    "                   [--start-tries N] [--keys U,L,R | --autopilot] [--json]\n"
    "  --host H         the game server's host, as typed into the window\n"
    "                   (default localhost)\n"
    "  --port N         the port, 1 to 65535, as typed into the window's port field\n"
    "                   (default 8000)\n"
    "  --games N        games played at once, each on its own connection (default 1)\n"
    "  --interval MS    time between ticks (default 50; 0: as fast as replies come)\n"
    "  --ticks N        requests per game at most (default 10000)\n"
    "  --start-tries N  failed starts in a row that end a game as failed (default 10)\n"
    "  --keys U,L,R     hold fixed thrusters: main engine, left, right, each 0 or 1\n"
    "                   (default 0,0,0)\n"
    "  --autopilot      steer towards the pad instead\n"
    "  --json           one JSON object per game on standard output\n"
    "  -h, --help       this text\n"
    "  --version        the program's version\n"
    "exit status: 0 when every game landed or crashed; 1 when any was lost, failed or\n"
    "  did not end; 2 for a usage error; 130 after SIGINT and 143 after SIGTERM (the\n"
    "  report of the games so far is printed all the same)\n";

namespace {

// Leaves out untouched unless the whole text is a number within min to max. std::from_chars skips
// no spaces and takes no plus sign, so " 5" and "+5" are refused, as is an empty text.
bool readCount(std::string_view text, std::int64_t min, std::int64_t max, std::int64_t& out) {
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    // For "12x" the parse succeeds with 12 but stops at the x, so r.ptr differs from end. A number
    // too large for 64 bits comes back as an error in r.ec.
    if (r.ec != std::errc() || r.ptr != end || v < min || v > max)
        return false;
    out = v;
    return true;
}

// Takes exactly the form "1,0,1". With "1,0,x" the first two flags are already stored when the
// third fails, which does no harm because the parser drops these options on an error.
bool readKeys(std::string_view text, BotOptions& o) {
    // The length is tested first, so the fixed positions read here and below lie inside the text.
    if (text.size() != 5 || text[1] != ',' || text[3] != ',')
        return false;
    bool* flags[] = {&o.up, &o.left, &o.right};
    for (int i = 0; i < 3; ++i) {
        // The flags stand at positions 0, 2 and 4, with the commas between them.
        const char c = text[static_cast<std::size_t>(2 * i)];
        if (c != '0' && c != '1')
            return false;
        *flags[i] = c == '1';
    }
    return true;
}

// The port as the window reads its port field, within the ports a connection can use.
std::string readPort(std::string_view value, BotOptions& o) {
    // TextToInteger reports text it cannot read by throwing Failure; it becomes a message here,
    // like the other readers' errors.
    try {
        o.port = TextToInteger(value);
    } catch (const Failure&) {
        return "'" + std::string(value) + "' is not an integer";
    }
    // The port is stored before this test, so 70000 is in o when it is refused; the error outcome
    // carries fresh options instead.
    if (o.port < 1 || o.port > 65535)
        return "'" + std::string(value) + "' is outside 1 to 65535";
    return {};
}

// A whole number of at least min and at most max into out; else what is wrong with it.
template <class T>
std::function<std::string(std::string_view, BotOptions&)>
count(std::int64_t min, std::int64_t max, const char* what, T BotOptions::*out) {
    // Captures by value because the reader runs long after count() has returned. Only the pointer
    // what is copied, so its text must outlive the table, as a string literal does.
    return [=](std::string_view value, BotOptions& o) -> std::string {
        std::int64_t n = 0;
        if (!readCount(value, min, max, n))
            return "'" + std::string(value) + "' is not " + what;
        // The cast loses nothing as long as max fits the field's type: the int fields are given
        // limits of at most 3600000, and only the 64-bit ticks gets kMost.
        o.*out = static_cast<T>(n);
        return {};
    };
}

// Each option of the bot with its reading: what is wrong with the value, or empty.
struct BotOption {
    std::string_view name;
    bool takesValue;
    std::function<std::string(std::string_view, BotOptions&)> read;
};

// Built at the first call and kept until the program ends, so the reference stays valid for
// callers.
const std::vector<BotOption>& botOptions() {
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    static const std::vector<BotOption> list = {
        {"--host", true,
         [](std::string_view value, BotOptions& o) -> std::string {
             o.host = std::string(value);
             return value.empty() ? "the host is empty" : "";
         }},
        {"--port", true, readPort},
        {"--games", true, count(1, 10000, "a number from 1 to 10000", &BotOptions::games)},
        {"--interval", true,
         count(0, 3'600'000, "a number of milliseconds from 0 to 3600000",
               &BotOptions::intervalMs)},
        {"--ticks", true, count(1, kMost, "a number of 1 or more", &BotOptions::ticks)},
        {"--start-tries", true,
         count(1, 1'000'000, "a number from 1 to 1000000", &BotOptions::startTries)},
        {"--keys", true,
         [](std::string_view value, BotOptions& o) -> std::string {
             if (!readKeys(value, o))
                 return "'" + std::string(value) + "' is not three flags like 1,0,1";
             return {};
         }},
        {"--autopilot", false,
         [](std::string_view, BotOptions& o) {
             o.autopilot = true;
             return std::string();
         }},
        {"--json", false,
         [](std::string_view, BotOptions& o) {
             o.json = true;
             return std::string();
         }},
    };
    return list;
}

// Help and version are added here and not in the table because they store nothing: parseBotOptions
// answers them by returning at once.
std::vector<cmdline::OptionName> optionNames() {
    std::vector<cmdline::OptionName> names = {
        {"-h", false}, {"--help", false}, {"--version", false}};
    for (const BotOption& option : botOptions())
        names.push_back({option.name, option.takesValue});
    return names;
}

// Builds the result from scratch, so options read before an error, or before --help, are not
// passed on.
ParsedOptions outcome(ParsedOptions::Outcome outcome, std::string error = {}) {
    ParsedOptions p;
    p.outcome = outcome;
    p.error = std::move(error);
    return p;
}

} // namespace

ParsedOptions parseBotOptions(const std::vector<std::string_view>& args) {
    const cmdline::ReadOptions read = cmdline::readOptions(args, optionNames());
    if (!read.error.empty())
        return outcome(ParsedOptions::Error, read.error);
    ParsedOptions parsed;
    bool keysGiven = false;
    for (const cmdline::GivenOption& given : read.options) {
        if (given.name == "-h" || given.name == "--help")
            return outcome(ParsedOptions::Help);
        if (given.name == "--version")
            return outcome(ParsedOptions::Version);
        for (const BotOption& option : botOptions()) {
            if (option.name != given.name)
                continue;
            if (std::string wrong = option.read(given.value, parsed.options); !wrong.empty())
                return outcome(ParsedOptions::Error, std::string(given.name) + ": " + wrong);
        }
        // Kept apart from the flags themselves, since --keys 0,0,0 leaves them just as they are by
        // default and would otherwise go unnoticed beside --autopilot.
        keysGiven = keysGiven || given.name == "--keys";
    }
    // Tested after the loop so that the order of the two options makes no difference.
    if (keysGiven && parsed.options.autopilot)
        return outcome(ParsedOptions::Error, "--keys and --autopilot cannot be used together");
    return parsed;
}

} // namespace orbelin::bot
