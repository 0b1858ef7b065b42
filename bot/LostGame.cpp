/*
 * Decides from a series of failed replies whether a game is gone: failureStatus parses a status
 * code out of a failure's text, and stateResult counts the 404s in a row in notFound_ until they
 * reach kNotFoundInARow.
 */
#include "bot/LostGame.h"

namespace orbelin::bot {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<int> failureStatus(std::string_view text) {
    // "HTTP/1.x NNN" and then the end or a space before the reason phrase.
    constexpr std::string_view kProtocol = "HTTP/1.";
    if (!text.starts_with(kProtocol))
        return std::nullopt;
    text.remove_prefix(kProtocol.size());
    if (text.size() < 5 || !isDigit(text[0]) || text[1] != ' ' || !isDigit(text[2]) ||
        !isDigit(text[3]) || !isDigit(text[4]))
        return std::nullopt;
    if (text.size() > 5 && text[5] != ' ')
        return std::nullopt;
    return (text[2] - '0') * 100 + (text[3] - '0') * 10 + (text[4] - '0');
}

bool LostGameWatch::stateResult(const HttpResult& result) {
    if (notFound_ >= kNotFoundInARow)
        return true; // a lost game stays lost
    if (result.ok) {
        notFound_ = 0;
        return false;
    }
    const std::optional<int> status = failureStatus(result.text);
    // A failure whose text holds no status neither raises nor resets the count, so 404s on either
    // side of it still add up.
    if (!status)
        return notFound_ >= kNotFoundInARow;
    notFound_ = *status == 404 ? notFound_ + 1 : 0;
    return notFound_ >= kNotFoundInARow;
}

} // namespace orbelin::bot
