// What the bot needs of the system it runs on: an event loop, HTTP connections and timers on that
// loop, a call later from it, and the operator's stop (a signal, or Ctrl+C at the console)
// handed to it as one of its events. One implementation per system; the bot's games and its run
// are written once over this.
#pragma once

#include "game/GamePorts.h"
#include "game/http/ConnectionDriver.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace orbelin::bot {

// How the operator stopped the run: the name the bot reports and the status it exits with.
struct StopRequest {
    std::string name; // "SIGINT", "SIGTERM", "Ctrl+C", ...
    int exitStatus = 1;
};

class BotPlatform {
public:
    virtual ~BotPlatform() = default;

    virtual std::unique_ptr<http::ConnectionDriver> makeConnection() = 0;
    // Calls onTick every interval while enabled.
    virtual std::unique_ptr<GameTimer> makeTimer(std::chrono::milliseconds interval,
                                                 std::function<void()> onTick) = 0;
    // Calls call once from the loop, after what runs now; never after the platform is gone.
    virtual void post(std::function<void()> call) = 0;
    // From the loop, for each stop the operator asks for.
    virtual void onStop(std::function<void(const StopRequest&)> stop) = 0;
    // Whether a live progress line can be drawn on stderr (a terminal that takes "\r\033[K").
    virtual bool stderrIsTerminal() = 0;
    // The width in characters of the terminal that stderr is on; 0 when it is not known.
    virtual std::size_t terminalColumns() = 0;

    virtual void run() = 0;  // until quit()
    virtual void quit() = 0; // run() returns once what runs now is done
};

// The system's platform; made first, before anything that uses its loop.
std::unique_ptr<BotPlatform> makeBotPlatform(int& argc, char** argv);

} // namespace orbelin::bot
