// Small ASCII text rules shared by the HTTP code: blanks, case and control characters, as the
// protocol means them (never the C locale's).
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace orbelin::http {

inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

inline std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

inline char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string lowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

inline bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

// Any byte below 32, or 127: never to be copied into a request.
inline bool hasControlCharacter(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 32 || b == 127;
    });
}

// s for showing: every byte outside printable ASCII as \xNN, and at most max characters, the
// last three "..." when s was cut.
inline std::string printableExcerpt(std::string_view s, std::size_t max) {
    const auto piece = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 32 && b < 127)
            return std::string(1, c);
        static constexpr char kHex[] = "0123456789abcdef";
        return std::string{'\\', 'x', kHex[b >> 4], kHex[b & 15]};
    };
    std::string out;
    for (char c : s)
        out += piece(c);
    if (out.size() <= max)
        return out;
    out.clear();
    for (char c : s) {
        const std::string p = piece(c);
        if (out.size() + p.size() + 3 > max)
            break;
        out += p;
    }
    return out + "...";
}

} // namespace orbelin::http
