// A colour as the core names it (red, green and blue, 0 to 255 each), and the fixed colours.
#pragma once

#include <cstdint>

namespace orbelin {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The fixed colours the window uses, each written here once.
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kOlive{128, 128, 0};
inline constexpr Rgb kMaroon{128, 0, 0};
inline constexpr Rgb kGreen{0, 128, 0};

} // namespace orbelin
