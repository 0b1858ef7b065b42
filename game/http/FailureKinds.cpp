/*
 * Sorts a failed request into a FailureKind from its status and then its failure text, and turns a
 * Retry-After value into a bounded number of seconds. Texts are matched whole, or by their fixed
 * start and end where a number or value varies, so rewording one in HttpFailureTexts.h can change
 * its kind here. The two public functions share no state.
 */
#include "game/http/FailureKinds.h"

#include "game/http/HttpFailureTexts.h"

#include <charconv>

namespace orbelin::http {

namespace {

constexpr std::string_view kSocketErrorPrefix = "Socket Error # ";

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    // The size test comes first: for a shorter text the subtraction would wrap and substr would
    // throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The number of a "Socket Error # <number>" text; none for any other text.
std::optional<int> socketErrorNumber(std::string_view text) {
    if (!startsWith(text, kSocketErrorPrefix))
        return std::nullopt;
    text.remove_prefix(kSocketErrorPrefix.size());
    int number = 0;
    // Parsing stops at the CR after the digits: "Socket Error # 10061\r\nConnection refused."
    // gives 10061.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc())
        return std::nullopt;
    return number;
}

} // namespace

FailureKind classifyFailure(bool ok, int status, std::string_view text) {
    if (ok)
        return FailureKind::None;
    // Status 0 or a 2xx leaves the choice to the text: 200 with "Read Timeout" becomes Connection,
    // 503 with it Status.
    if (status != 0 && (status < 200 || status > 299))
        return FailureKind::Status;
    if (const auto number = socketErrorNumber(text)) {
        switch (*number) {
        case kConnectionRefused:
        case kConnectionReset:
        case kConnectionTimedOut:
            return FailureKind::Connection;
        case kHostNotFound:
            return FailureKind::HostNotFound;
        default:
            return FailureKind::Network;
        }
    }
    if (text == kReadTimeout || text == kConnectionClosedGracefully || text == kUndefinedSituation)
        return FailureKind::Connection;
    if (text == kEmptyHost)
        return FailureKind::NoHost;
    if (startsWith(text, "Port ") && endsWith(text, " is outside 1 to 65535"))
        return FailureKind::PortOutOfRange;
    if (text == kControlCharacterInHost || endsWith(text, "' is not a valid integer value"))
        return FailureKind::BadHost;
    return FailureKind::BadReply;
}

std::int64_t retryAfterSeconds(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    constexpr std::int64_t kADay = 86400;
    std::uint64_t seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // On overflow, end still lies past the last digit, so an enormous number gets through to the
    // cap below, while "12x" and "-5" give -1.
    if (value.empty() || end != value.data() + value.size() ||
        (error != std::errc() && error != std::errc::result_out_of_range))
        return -1;
    if (error == std::errc::result_out_of_range || seconds > static_cast<std::uint64_t>(kADay))
        return kADay;
    return static_cast<std::int64_t>(seconds);
}

} // namespace orbelin::http
