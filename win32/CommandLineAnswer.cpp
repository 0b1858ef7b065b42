/*
 * Tries the places for an answer in turn until one takes the whole text. Each attempt reports
 * success as a bool: the standard handle comes first, then the starting program's console, and a
 * message box is the last resort.
 */
#include "win32/CommandLineAnswer.h"

#include "game/FormLayout.h"
#include "win32/Utf8Utf16.h"

#include <windows.h>

namespace orbelin::win32 {

namespace {

// The whole text to a console (as UTF-16) or to a file or pipe (as UTF-8).
bool writeAll(HANDLE to, std::string_view text) {
    DWORD written = 0;
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console, which tells it from a file or pipe.
    if (GetConsoleMode(to, &mode)) {
        const std::wstring wide = Widen(text);
        const DWORD size = static_cast<DWORD>(wide.size());
        // A short write counts as failure, so the next place is tried.
        return WriteConsoleW(to, wide.data(), size, &written, nullptr) && written == size;
    }
    const DWORD size = static_cast<DWORD>(text.size());
    return WriteFile(to, text.data(), size, &written, nullptr) && written == size;
}

bool toStandardHandle(std::string_view text, bool isError) {
    const HANDLE to = GetStdHandle(isError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    return to && to != INVALID_HANDLE_VALUE && writeAll(to, text);
}

bool toParentConsole(std::string_view text) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return false;
    // Opened by name, since the standard handles need not lead to the console just attached.
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    bool written = false;
    if (console != INVALID_HANDLE_VALUE) {
        written = writeAll(console, text);
        CloseHandle(console);
    }
    FreeConsole();
    return written;
}

} // namespace

void ShowCommandLineAnswer(std::string_view text, bool isError) {
    if (toStandardHandle(text, isError) || toParentConsole(text))
        return;
    MessageBoxW(nullptr, Widen(text).c_str(), Widen(layout::kCaption).c_str(),
                MB_OK | (isError ? MB_ICONERROR : MB_ICONINFORMATION));
}

} // namespace orbelin::win32
