// A colour as the core names it: red, green and blue, 0 to 255 each.
#pragma once

#include <cstdint>

namespace orbelin {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

} // namespace orbelin
