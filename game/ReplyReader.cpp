// Reads the stored reply into the game fields. Each field is set only once its number text has
// been read (and, for the pixels, rounded), so a failure leaves the fields before it set and the
// rest as they were.
#include "game/ReplyReader.h"

#include "game/Errors.h"
#include "game/NumberRules.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace orbelin {

namespace {

// The low 32 bits of a 64-bit integer, two's complement.
std::int32_t Low32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// A position: beyond the largest double it cannot be doubled and rounded to pixels.
double ReadPosition(std::string_view text) {
    double value = 0;
    if (ReadReal(text, value) == RealReading::BeyondDouble)
        throw EInvalidOp();
    return value;
}

void ReadPositionInto(std::string_view text, std::int32_t& pixels, double& position) {
    const double value = ReadPosition(text);
    pixels = Low32(RoundHalfEven(2 * value));
    position = value;
}

} // namespace

void ConvertDecimalPoints(ReplyStore& store) {
    const std::string& separator = DecimalSeparator();
    if (separator == "." || store.text().find('.') == std::string::npos)
        return;
    std::string text = store.takeText();
    if (separator.size() == 1) {
        std::replace(text.begin(), text.end(), '.', separator[0]);
    } else {
        std::string converted;
        converted.reserve(text.size() + 8 * separator.size());
        for (const char c : text) {
            if (c == '.')
                converted += separator;
            else
                converted += c;
        }
        text = std::move(converted);
    }
    store.setText(std::move(text));
}

bool SplitAtFirstSpace(std::string_view line, std::string& first, std::string& second) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) {
        first.clear();
        second.assign(line);
        return false;
    }
    first.assign(line.substr(0, space));
    second.assign(line.substr(space + 1));
    return true;
}

void GetText(const ReplyStore& store, GameFields& fields) {
    std::string first;
    std::string second;
    if (SplitAtFirstSpace(store.lineView(1), first, second))
        ReadPositionInto(first, fields.PixX, fields.PosX);
    ReadPositionInto(second, fields.PixY, fields.PosY);

    if (SplitAtFirstSpace(store.lineView(2), first, second))
        fields.VelX = TextToReal(first);
    fields.VelY = TextToReal(second);

    fields.Fuel = TextToReal(store.lineView(3));
}

void GetStartText(const ReplyStore& store, GameFields& fields,
                  const std::function<void()>& idRead) {
    fields.GameId = TextToInteger(store.lineView(0));
    if (idRead)
        idRead();
    GetText(store, fields);

    std::string first;
    std::string second;
    if (SplitAtFirstSpace(store.lineView(4), first, second))
        fields.PadLeft = TextToReal(first);
    fields.PadRight = TextToReal(second);
}

} // namespace orbelin
