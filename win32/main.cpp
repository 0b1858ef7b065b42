// Orbelin: the lunar-landing game's window, on Windows.
#include "game/WindowCommandLine.h"
#include "net/win32/MessageWait.h"
#include "net/win32/PostedQueue.h"
#include "win32/CommandLineAnswer.h"
#include "win32/Unit1.h"
#include "win32/Utf8Utf16.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windows.h>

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

// --help, --version and usage errors, answered instead of opening the window: the exit status.
std::optional<int> answerCommandLine() {
    // The string_views passed below point into these strings, so args must outlive the parsing.
    const std::vector<std::string> args = arguments();
    const orbelin::WindowCommand command =
        orbelin::ReadWindowCommandLine(std::vector<std::string_view>(args.begin(), args.end()));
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
    // This tests whether a status is present, not its value: the 0 from --help still ends the
    // program here.
    if (const std::optional<int> status = answerCommandLine())
        return *status;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    orbelin::win32::TForm1 form(instance);
    form.show(show);
    MSG msg;
    while (orbelin::net::takeMessage(msg)) {
        // A handled message skips TranslateMessage too, so its key produces no WM_CHAR.
        if (form.preTranslate(msg))
            continue;
        TranslateMessage(&msg);
        // Named so that it lives through DispatchMessageW; a temporary would be destroyed before
        // the call.
        const orbelin::net::Dispatching dispatching(msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
