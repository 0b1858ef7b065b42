/*
 * Looks for a server on the local port and, when the rules ask for one, starts the server program
 * in a named job object. The constructor does all of this before it returns: run() tells start_
 * what it learns about the port, the program file, the job and the process, and carries out each
 * step it gets back until none is left to launch or probe. What remains is report_ and job_, the
 * handle that keeps a started or shared server alive until the destructor closes it. launch()
 * returns an error text, empty on success.
 */
#include "win32/LocalServer.h"

#include "win32/Utf8Utf16.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <optional>
#include <thread>

namespace orbelin::win32 {

namespace {

std::wstring jobName() {
    return L"Local\\Orbelin.LocalServer." + std::to_wstring(kLocalServerPort);
}

// A connection to 127.0.0.1 on the port, given 5 s (Windows tries a refused connection again
// for about 2 s before it says so), closed at once.
PortProbe probePort() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return PortProbe::Failed;
    PortProbe found = PortProbe::Failed;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET) {
        // Non-blocking, so connect returns at once with WSAEWOULDBLOCK and the select below sets
        // the time limit.
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<u_short>(kLocalServerPort));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int error = 0;
        if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK) {
                fd_set writable, failed;
                FD_ZERO(&writable);
                FD_ZERO(&failed);
                FD_SET(s, &writable);
                FD_SET(s, &failed);
                timeval wait{5, 0};
                int size = sizeof error;
                // Winsock ignores the first argument. It reports a made connection as writable and
                // a failed one in the except set, whose reason SO_ERROR then gives; a result of 0
                // means the 5 s ran out.
                if (::select(0, nullptr, &writable, &failed, &wait) != 1)
                    error = WSAETIMEDOUT;
                else if (FD_ISSET(s, &writable))
                    error = 0;
                else if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                                    &size) != 0)
                    error = WSAETIMEDOUT;
            }
        }
        // A refusal is kept apart from timeouts and other errors, which leave open whether
        // something holds the port.
        found = error == 0                 ? PortProbe::Answers
                : error == WSAECONNREFUSED ? PortProbe::Refused
                                           : PortProbe::Failed;
        closesocket(s);
    }
    WSACleanup();
    return found;
}

ProgramFile programFile(const std::string& program) {
    const DWORD attributes = GetFileAttributesW(Widen(program).c_str());
    // A folder of that name counts as missing, as does a path whose attributes cannot be read.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ProgramFile::Missing;
    // Whether Windows runs it is known only once it is tried: CreateProcessW's error says.
    return ProgramFile::Runnable;
}

// The system's words for an error code, without the line break at their end.
std::string systemText(DWORD code) {
    wchar_t* text = nullptr;
    // The system allocates the text and stores its address through the pointer, hence the cast;
    // LocalFree releases it and accepts null. A code without a message becomes "error " and its
    // number.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = n && text ? std::wstring(text, n) : L"error " + std::to_wstring(code);
    LocalFree(text);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r'))
        words.pop_back();
    return Narrow(words);
}

// A job whose processes are killed once its last handle closes, and what is in it.
bool jobHasAServer(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    // A failed query counts as no server.
    return QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info,
                                     nullptr) &&
           info.ActiveProcesses > 0;
}

std::optional<int> exitStatus(HANDLE process) {
    DWORD code = 0;
    // Waiting 0 ms only asks whether the process has ended. GetExitCodeProcess alone gives 259 for
    // a running process, which a finished one may also have returned. A null handle, as before a
    // launch, gives no status.
    if (!process || WaitForSingleObject(process, 0) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process, &code))
        return std::nullopt;
    return static_cast<int>(code);
}

// One argument of a command line, quoted as CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& arg) {
    // An empty argument goes on to be quoted, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    int backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows, so they are held back until the next
        // other character is known. Before a quote, n of them become 2n + 1, the last escaping the
        // quote: one becomes three. Before anything else they stay n.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

} // namespace

std::string ProgramFolder() {
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    std::wstring folder(path, n);
    const std::size_t slash = folder.find_last_of(L"\\/");
    return Narrow(slash == std::wstring::npos ? L"." : folder.substr(0, slash));
}

LocalServer::LocalServer(const std::string& hostText, int port, const std::string& program)
    : start_(program), program_(program) {
    run(hostText, port);
}

void LocalServer::run(const std::string& hostText, int port) {
    LocalServerStep step = start_.begin(hostText, port);
    if (step.kind != LocalServerStep::Probe)
        return;
    // The job of the server a window started, if one runs.
    HANDLE shared =
        OpenJobObjectW(JOB_OBJECT_QUERY | JOB_OBJECT_TERMINATE, FALSE, jobName().c_str());
    // A job outlasts its server while some window still holds a handle to it; an empty one offers
    // nothing to share.
    if (shared && !jobHasAServer(shared)) {
        CloseHandle(shared);
        shared = nullptr;
    }
    step = start_.probed(probePort(), programFile(program_), shared != nullptr);
    if (start_.role() == LocalServerRole::Shared) {
        // Holding the handle keeps the server running for this window even after the one that
        // started it has closed.
        job_ = shared;
        return;
    }
    if (shared)
        CloseHandle(shared);
    // Taken before the launch, so the time given to the rules includes starting the process.
    const auto launchedAt = std::chrono::steady_clock::now();
    for (;;) {
        if (step.kind == LocalServerStep::Launch) {
            step = start_.launched(launch(step));
        } else if (step.kind == LocalServerStep::Probe) {
            std::this_thread::sleep_for(step.wait);
            const PortProbe found = probePort();
            step = start_.probedAfterLaunch(found, exitStatus(process_),
                                            std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - launchedAt));
        } else {
            break;
        }
    }
    if (step.kind == LocalServerStep::Report) {
        report_ = step.text;
        if (step.stop && job_)
            TerminateJobObject(job_, 1);
    }
}

std::string LocalServer::launch(const LocalServerStep& step) {
    // If a job of this name still exists, this opens it instead of making a new one.
    job_ = CreateJobObjectW(nullptr, jobName().c_str());
    if (!job_)
        return systemText(GetLastError());
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    std::wstring line = quoted(Widen(step.program));
    for (const std::string& arg : step.args)
        line += L" " + quoted(Widen(arg));
    // The window's own standard output and error, when it has them (started from a console or
    // with its output redirected), are the server's: its log goes where the window's goes. No
    // socket is open yet, so nothing else is handed down.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE out = nullptr, err = nullptr;
    const HANDLE self = GetCurrentProcess();
    const auto inheritable = [&](DWORD which, HANDLE& copy) {
        // A standard handle need not be inheritable, so the server gets inheritable duplicates and
        // the window's own handles stay as they are.
        const HANDLE h = GetStdHandle(which);
        return h && h != INVALID_HANDLE_VALUE &&
               DuplicateHandle(self, h, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
    };
    const bool handsDown =
        inheritable(STD_OUTPUT_HANDLE, out) && inheritable(STD_ERROR_HANDLE, err);
    if (handsDown) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = out;
        startup.hStdError = err;
    }
    PROCESS_INFORMATION info{};
    // Suspended, so that the server runs nothing before it is in the job; otherwise it could start
    // a child outside it. CreateProcessW may write to the command line, which is why it gets the
    // string's own buffer.
    const BOOL made =
        CreateProcessW(Widen(step.program).c_str(), line.data(), nullptr, nullptr, handsDown,
                       CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
    // Read at once, since the CloseHandle calls below may change the last error.
    const DWORD error = made ? 0 : GetLastError();
    // The first duplicate may exist even when handsDown is false, because the second one failed,
    // so each is checked by itself.
    if (out)
        CloseHandle(out);
    if (err)
        CloseHandle(err);
    if (!made)
        return systemText(error);
    if (!AssignProcessToJobObject(job_, info.hProcess)) {
        const DWORD assignError = GetLastError();
        // Outside the job nothing would end this process along with the window, so the start is
        // undone.
        TerminateProcess(info.hProcess, 1);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        return systemText(assignError);
    }
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    // Kept so that run() can ask between probes whether the server has already exited.
    process_ = info.hProcess;
    return {};
}

LocalServer::~LocalServer() {
    // Closing this handle does not end the process; only the job does that.
    if (process_)
        CloseHandle(process_);
    // The last handle to the job kills the server in it.
    if (job_)
        CloseHandle(job_);
}

} // namespace orbelin::win32
