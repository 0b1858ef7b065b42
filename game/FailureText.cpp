#include "game/FailureText.h"

#include <algorithm>

namespace orbelin {

namespace {

// The length of the whole UTF-8 character that starts text, or 0 when none does there.
std::size_t Utf8Length(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;  // no overlong form
        high = b == 0xED ? 0x9F : 0xBF; // no surrogate
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

std::string Escaped(unsigned char b) {
    static constexpr char kHex[] = "0123456789abcdef";
    return {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
}

// The characters of a text that has been made showable, each a whole UTF-8 character.
std::size_t CharacterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A unit word after a number, as the report's texts write them: "s" or "ms", perhaps with
// punctuation after it.
bool IsUnit(std::string_view word) {
    while (!word.empty() && std::string_view(".,;:!?)").find(word.back()) != std::string_view::npos)
        word.remove_suffix(1);
    return word == "s" || word == "ms";
}

// A word wider than the line: as many whole characters as fit on each line, at least one.
void BreakWord(std::string_view word, int width,
               const std::function<int(std::string_view)>& measure,
               std::vector<std::string>& lines) {
    while (!word.empty()) {
        std::size_t end = 0;
        while (end < word.size()) {
            std::size_t next = end + 1;
            while (next < word.size() && (static_cast<unsigned char>(word[next]) & 0xC0) == 0x80)
                ++next;
            if (end > 0 && measure(word.substr(0, next)) > width)
                break;
            end = next;
        }
        lines.emplace_back(word.substr(0, end));
        word.remove_prefix(end);
    }
}

void WrapParagraph(std::string_view paragraph, int width,
                   const std::function<int(std::string_view)>& measure,
                   std::vector<std::string>& lines) {
    // The pieces between break points: the words, a number kept with its unit.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = paragraph.find(' ', start);
        const std::string_view word = paragraph.substr(
            start, space == std::string_view::npos ? std::string_view::npos : space - start);
        if (!pieces.empty() && !pieces.back().empty() && IsDigit(pieces.back().back()) &&
            IsUnit(word))
            pieces.back() += " " + std::string(word);
        else
            pieces.emplace_back(word);
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
    std::string line;
    bool lineStarted = false;
    for (const std::string& piece : pieces) {
        if (lineStarted) {
            const std::string longer = line + " " + piece;
            if (measure(longer) <= width) {
                line = longer;
                continue;
            }
            lines.push_back(line);
        }
        lineStarted = true;
        line = piece;
        if (measure(line) > width) {
            BreakWord(piece, width, measure, lines);
            line = lines.back();
            lines.pop_back();
        }
    }
    lines.push_back(line);
}

} // namespace

namespace {

// The showable pieces of a text: each a character, or an escaped byte.
std::vector<std::string> ShowablePieces(std::string_view text) {
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const bool lineEnd = b == '\n' || (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if (lineEnd) {
            pieces.emplace_back(1, text[i++]);
            continue;
        }
        const std::size_t length = Utf8Length(text.substr(i));
        const bool c1 = length == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (length == 0 || b < 32 || b == 127) {
            pieces.push_back(Escaped(b));
            ++i;
        } else if (c1) {
            pieces.push_back(Escaped(b) + Escaped(static_cast<unsigned char>(text[i + 1])));
            i += 2;
        } else {
            pieces.emplace_back(text.substr(i, length));
            i += length;
        }
    }
    return pieces;
}

// The pieces joined, at most max characters: whole pieces only, so that no escape is cut in
// two, and the last character "…" when some were left out.
std::string Joined(const std::vector<std::string>& pieces, std::size_t max) {
    std::size_t characters = 0;
    for (const std::string& piece : pieces)
        characters += CharacterCount(piece);
    const std::size_t room = characters <= max ? max : max == 0 ? 0 : max - 1;
    std::string shown;
    characters = 0;
    for (const std::string& piece : pieces) {
        const std::size_t n = CharacterCount(piece);
        if (characters + n > room)
            return max == 0 ? shown : shown + "\u2026";
        shown += piece;
        characters += n;
    }
    return shown;
}

} // namespace

std::string ShowableText(std::string_view text, std::size_t max) {
    return Joined(ShowablePieces(text), max);
}

std::string ShownFailureText(std::string_view text) {
    std::vector<std::string> pieces = ShowablePieces(text);
    // Bytes compare unsigned, so the lead and trail bytes of any non-ASCII character sort
    // after ".", as its character does.
    if (!pieces.empty() && static_cast<unsigned char>(pieces.back().back()) > '.')
        pieces.emplace_back(".");
    return Joined(pieces, kMaxShownFailureLength);
}

std::vector<std::string> WrapLines(std::string_view text, int width,
                                   const std::function<int(std::string_view)>& measure) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t lf = text.find('\n', start);
        std::string_view paragraph =
            text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        if (!paragraph.empty() && paragraph.back() == '\r')
            paragraph.remove_suffix(1);
        WrapParagraph(paragraph, width, measure, lines);
        if (lf == std::string_view::npos)
            break;
        start = lf + 1;
    }
    return lines;
}

std::string WrappedText(std::string_view text, int width,
                        const std::function<int(std::string_view)>& measure) {
    const std::vector<std::string> lines = WrapLines(text, width, measure);
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i)
        joined += (i > 0 ? "\n" : "") + lines[i];
    return joined;
}

} // namespace orbelin
