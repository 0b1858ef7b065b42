// The driver suite's platform on Windows: the Winsock driver on a Win32 message loop, the loop's
// SetTimer timer; run under Wine by the Windows build's tests.
#include "tests/net/suite/DriverSuite.h"

#include "net/win32/PostedQueue.h"
#include "net/win32/WinTimer.h"
#include "net/win32/WinsockDriver.h"

#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

namespace orbelin::net::testing {

namespace {

void dispatchWaiting() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        const Dispatching dispatching(msg);
        DispatchMessageW(&msg);
    }
}

} // namespace

const char* platformName() {
    return "Winsock";
}

std::unique_ptr<ConnectionDriver> makeDriver() {
    return std::make_unique<WinsockDriver>();
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const Clock::time_point end = Clock::now() + limit;
    while (!done()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0)
            return false;
        // Wait for the next message, at most 10 ms so that the limit is looked at.
        MsgWaitForMultipleObjectsEx(0, nullptr,
                                    static_cast<DWORD>(std::min<long long>(left.count(), 10)),
                                    QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        dispatchWaiting();
    }
    return true;
}

void runPending() {
    dispatchWaiting();
}

std::unique_ptr<GameTimer> makeTimer(std::chrono::milliseconds interval,
                                     std::function<void()> onTick) {
    return std::make_unique<WinTimer>(static_cast<UINT>(interval.count()), std::move(onTick));
}

long residentKiB() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return static_cast<long>(counters.WorkingSetSize / 1024);
}

std::string hostsFile() {
    // Wine's resolver is the host system's, which reads /etc/hosts (drive Z: is its root).
    if (underWine())
        return "Z:\\etc\\hosts";
    char root[MAX_PATH] = {};
    GetEnvironmentVariableA("SystemRoot", root, MAX_PATH);
    return std::string(root) + "\\System32\\drivers\\etc\\hosts";
}

bool underWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

} // namespace orbelin::net::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
