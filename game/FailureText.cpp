#include "game/FailureText.h"

namespace orbelin {

std::string ShownFailureText(std::string_view text) {
    std::string shown(text);
    // Bytes compare unsigned, so the lead and trail bytes of any non-ASCII character sort
    // after ".", as its character does.
    if (!shown.empty() && static_cast<unsigned char>(shown.back()) > '.')
        shown += '.';
    return shown;
}

std::string FailureReportDetails(int failuresSinceOpened, std::string_view server) {
    return "Failures since this report opened: " + std::to_string(failuresSinceOpened) +
           "\nServer: " + std::string(server);
}

} // namespace orbelin
