// The bot's command line: where the server is, how many games, how fast, and who steers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orbelin::bot {

struct BotOptions {
    std::string host = "localhost"; // as the window's host field: used unchanged
    std::int32_t port = 8000;       // as the window's port field
    int games = 1;
    int intervalMs = 50;        // between ticks; 0: the next tick as soon as a reply is in
    std::int64_t ticks = 10000; // requests per game at most
    int startTries = 10;        // failed starts in a row that end a game as failed
    bool autopilot = false;
    bool up = false, left = false, right = false; // --keys U,L,R when not on autopilot
    bool json = false;
};

struct ParsedOptions {
    enum Outcome { Run, Help, Version, Error } outcome = Run;
    BotOptions options;
    std::string error; // for Error: one line saying what is wrong
};

// args are the arguments after the program's name.
ParsedOptions parseBotOptions(const std::vector<std::string_view>& args);

extern const char* const kBotUsage;

} // namespace orbelin::bot
