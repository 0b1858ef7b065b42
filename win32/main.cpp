// Orbelin: the lunar-landing game's window, on Windows.
#include "game/WindowCommandLine.h"
#include "net/win32/MessageWait.h"
#include "net/win32/PostedQueue.h"
#include "win32/CommandLineAnswer.h"
#include "win32/LocalServer.h"
#include "win32/Unit1.h"
#include "win32/Utf8Utf16.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The arguments after the program's name, in UTF-8.
std::vector<std::string> arguments() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    // Index 0 is the program's name, so "orbelin --help" has a count of 2 and yields one argument;
    // if the split fails, wide is null and the list stays empty.
    for (int i = 1; wide && i < count; ++i)
        args.push_back(orbelin::win32::Narrow(wide[i]));
    // The array and its strings are one block, freed once, after Narrow has made its own strings;
    // LocalFree accepts null.
    LocalFree(wide);
    return args;
}

orbelin::WindowCommand readCommandLine() {
    const std::vector<std::string> args = arguments();
    return orbelin::ReadWindowCommandLine(std::vector<std::string_view>(args.begin(), args.end()));
}

// --help, --version and usage errors, answered instead of opening the window: the exit status.
std::optional<int> answerCommandLine(const orbelin::WindowCommand& command) {
    using orbelin::win32::ShowCommandLineAnswer;
    switch (command.what) {
    case orbelin::WindowCommand::Help:
        ShowCommandLineAnswer(orbelin::WindowUsage(), false);
        return 0;
    case orbelin::WindowCommand::Version:
        ShowCommandLineAnswer("orbelin " ORBELIN_VERSION "\n", false);
        return 0;
    case orbelin::WindowCommand::UsageError:
        ShowCommandLineAnswer(orbelin::WindowUsageError(command.error), true);
        return 2;
    default:
        return std::nullopt;
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    const orbelin::WindowCommand command = readCommandLine();
    if (const std::optional<int> status = answerCommandLine(command))
        return *status;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // --local-server: the game server beside this program, started before the window opens
    // when nothing answers on localhost:8000, and ended with the last window that uses it
    // (win32/LocalServer.h).
    std::unique_ptr<orbelin::win32::LocalServer> localServer;
    orbelin::win32::TForm1 form(instance);
    if (command.localServer) {
        localServer = std::make_unique<orbelin::win32::LocalServer>(
            orbelin::win32::WindowText(form.Edit1), form.SpinEdit1.Value(),
            orbelin::LocalServerProgram(orbelin::win32::ProgramFolder(), true));
    }
    form.show(show);
    if (localServer && !localServer->report().empty())
        form.failureReport().reportFailure(localServer->report());
    MSG msg;
    while (orbelin::net::takeMessage(msg)) {
        if (form.preTranslate(msg))
            continue;
        TranslateMessage(&msg);
        const orbelin::net::Dispatching dispatching(msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
