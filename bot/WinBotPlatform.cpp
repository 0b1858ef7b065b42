// The bot on a Win32 message loop: the Winsock driver, SetTimer timers, and Ctrl+C and Ctrl+Break
// at the console. The console's handler runs on a thread of the system's; it only posts the stop
// to the loop's message window. Only the first stop is handled: at a second Ctrl+C or Ctrl+Break
// the system's default handler ends the bot at once.
#include "bot/BotPlatform.h"
#include "net/win32/MessageWait.h"
#include "net/win32/MessageWindow.h"
#include "net/win32/PostedQueue.h"
#include "net/win32/WinTimer.h"
#include "net/win32/WinsockDriver.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <deque>
#include <io.h>

namespace orbelin::bot {

namespace {

constexpr UINT kPosted = WM_APP + 1; // calls wait in the queue
constexpr UINT kStop = WM_APP + 2;   // wParam: the console's event

std::atomic<HWND> stopWindow{nullptr};
std::atomic<bool> stopSeen{false};

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    const HWND window = stopWindow.load();
    if (!window || stopSeen.exchange(true))
        return FALSE;
    return PostMessageW(window, kStop, event, 0);
}

// As a shell reports a program the signal ended: 128 + the signal the event stands for.
StopRequest stopFor(WPARAM event) {
    if (event == CTRL_BREAK_EVENT)
        return {"Ctrl+Break", 128 + SIGBREAK};
    return {"Ctrl+C", 128 + SIGINT};
}

class WinBotPlatform : public BotPlatform {
public:
    WinBotPlatform()
        : window_([this](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
              if (msg == kPosted)
                  runPosted();
              else if (msg == kStop && stop_)
                  stop_(stopFor(wParam));
              return 0;
          }) {
        stopWindow = window_.handle();
        SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    }
    ~WinBotPlatform() override {
        SetConsoleCtrlHandler(onConsoleEvent, FALSE);
        stopWindow = nullptr;
    }

    std::unique_ptr<http::ConnectionDriver> makeConnection() override {
        return std::make_unique<net::WinsockDriver>();
    }
    std::unique_ptr<GameTimer> makeTimer(std::chrono::milliseconds interval,
                                         std::function<void()> onTick) override {
        return std::make_unique<net::WinTimer>(static_cast<UINT>(interval.count()),
                                               std::move(onTick));
    }
    void post(std::function<void()> call) override {
        // One message stands for all the calls queued until it is handled.
        posted_.push_back(std::move(call));
        if (posted_.size() == 1)
            PostMessageW(window_.handle(), kPosted, 0, 0);
    }
    void onStop(std::function<void(const StopRequest&)> stop) override { stop_ = std::move(stop); }
    bool stderrIsTerminal() override {
        if (!_isatty(_fileno(stderr)))
            return false;
        // The progress line's "\033[K" needs the console's terminal sequences.
        const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
        DWORD mode = 0;
        return GetConsoleMode(err, &mode) &&
               SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    std::size_t terminalColumns() override {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
            return 0;
        return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    }
    void run() override {
        MSG msg;
        while (net::takeMessage(msg)) {
            TranslateMessage(&msg);
            const net::Dispatching dispatching(msg);
            DispatchMessageW(&msg);
        }
    }
    void quit() override { PostQuitMessage(0); }

private:
    void runPosted() {
        // Calls posted by these calls wait for the next message, after what is queued now.
        std::deque<std::function<void()>> now;
        now.swap(posted_);
        for (auto& call : now)
            call();
    }

    std::deque<std::function<void()>> posted_;
    std::function<void(const StopRequest&)> stop_;
    net::MessageWindow window_;
};

} // namespace

std::unique_ptr<BotPlatform> makeBotPlatform(int&, char**) {
    return std::make_unique<WinBotPlatform>();
}

} // namespace orbelin::bot
