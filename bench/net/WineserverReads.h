// Round trips to the wineserver, counted without slowing them down: the wineserver reads each
// request of its clients with one read() from their pipe, so the read system calls in its
// /proc/PID/io between two moments count the requests it served meanwhile (WINEDEBUG=+server
// counts them too, but its trace slows every round trip, so that replies are already there when
// the client looks). A Linux-only helper of the runner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace orbelin::bench {

// The wineserver of the prefix (a real path, as scripts/wine-run.sh exports it), if one runs.
inline std::optional<int> wineserverOf(const std::string& prefix) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name.rfind("wineserver", 0) != 0)
            continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        std::string variable;
        while (std::getline(environ, variable, '\0'))
            if (variable == "WINEPREFIX=" + prefix)
                return std::stoi(pid);
    }
    return std::nullopt;
}

// Its read system calls so far; none when it is gone.
inline std::optional<std::int64_t> readsOf(int pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string line;
    while (std::getline(io, line))
        if (line.rfind("syscr:", 0) == 0)
            return std::stoll(line.substr(6));
    return std::nullopt;
}

} // namespace orbelin::bench
