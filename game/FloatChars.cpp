#include "game/FloatChars.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace orbelin {

#if LDBL_MANT_DIG == 64

bool BeyondExtendedRange(const char* text) {
    return std::isinf(std::strtold(text, nullptr));
}

#else

// The x87 format's largest value is (2^64 - 1) * 2^16320; a value from halfway to the next
// binade on, (2^65 - 1) * 2^16319, rounds to infinity there (the tie goes to the even, larger
// side). A long double with more digits holds that bound exactly.
bool BeyondExtendedRange(const char* text) {
    static_assert(LDBL_MANT_DIG >= 65 && LDBL_MAX_EXP >= 16384);
    const long double bound = std::ldexp(36893488147419103231.0L, 16319); // (2^65 - 1) * 2^16319
    const long double value = std::fabs(std::strtold(text, nullptr));
    return value >= bound;
}

#endif

#if defined(__cpp_lib_to_chars)

bool ReadDoubleChars(const char* first, const char* last, double& value) {
    const auto parsed = std::from_chars(first, last, value);
    return parsed.ec == std::errc() && parsed.ptr == last;
}

char* WriteScientific17(char* out, std::size_t size, double value) {
    return std::to_chars(out, out + size, value, std::chars_format::scientific, 17).ptr;
}

#else

// strtod reads the text under the C locale, which a text without a decimal point does not
// depend on; it reports ERANGE where from_chars reports an out-of-range value.
bool ReadDoubleChars(const char* first, const char* last, double& value) {
    const std::string text(first, last);
    char* end = nullptr;
    errno = 0;
    const double result = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE)
        return false;
    value = result;
    return true;
}

char* WriteScientific17(char* out, std::size_t size, double value) {
    const int n = std::snprintf(out, size, "%.17e", value);
    return out + (n < 0 ? 0 : n);
}

#endif

} // namespace orbelin
