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

} // namespace orbelin
