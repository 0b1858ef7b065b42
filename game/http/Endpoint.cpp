// The URL rules: backslashes count as slashes; the host part is all before the first "/" after
// "http://"; a ":port" in it overrides the port property; the rest is the target.
#include "game/http/Endpoint.h"

#include "game/Errors.h"
#include "game/NumberRules.h"
#include "game/http/HttpFailureTexts.h"
#include "game/http/HttpText.h"

#include <algorithm>
#include <charconv>

namespace orbelin::http {

namespace {

constexpr std::int32_t kHttpPort = 80;

// The port property's rule: 0, 80 and 443 all mean the plain HTTP port. A port typed after ":"
// in the host part is used as it is.
std::int64_t portFromProperty(std::int32_t port) {
    if (port == 0 || port == 80 || port == 443)
        return kHttpPort;
    return port;
}

} // namespace

std::optional<IPv4Address> parseIPv4(std::string_view text) {
    IPv4Address address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.')
                return std::nullopt;
            text.remove_prefix(1);
        }
        // One to three decimal digits, 0 to 255.
        unsigned value = 0;
        const char* first = text.data();
        const auto [stop, error] =
            std::from_chars(first, first + std::min<std::size_t>(text.size(), 3), value);
        if (error != std::errc() || value > 255)
            return std::nullopt;
        address = address << 8 | value;
        text.remove_prefix(static_cast<std::size_t>(stop - first));
    }
    if (!text.empty())
        return std::nullopt;
    return address;
}

std::string dottedText(IPv4Address address) {
    return std::to_string(address >> 24) + '.' + std::to_string(address >> 16 & 0xFF) + '.' +
           std::to_string(address >> 8 & 0xFF) + '.' + std::to_string(address & 0xFF);
}

Endpoint resolveEndpoint(std::string_view url, std::int32_t portProperty) {
    Endpoint e;
    // A CR, LF or other control byte would split or corrupt the request: nothing is sent.
    if (hasControlCharacter(url)) {
        e.failure = kControlCharacterInHost;
        return e;
    }
    std::string text(url);
    std::replace(text.begin(), text.end(), '\\', '/');
    std::string_view rest(text);
    constexpr std::string_view scheme = "http://";
    if (rest.size() >= scheme.size() && lowerCase(rest.substr(0, scheme.size())) == scheme)
        rest.remove_prefix(scheme.size());

    const std::size_t slash = rest.find('/');
    std::string_view hostPart = rest.substr(0, slash);
    e.target = slash == std::string_view::npos ? std::string("/") : std::string(rest.substr(slash));

    std::string_view host = hostPart;
    std::int64_t port = portFromProperty(portProperty);
    const std::size_t colon = hostPart.find(':');
    if (colon != std::string_view::npos) {
        host = hostPart.substr(0, colon);
        const std::string_view portText = hostPart.substr(colon + 1);
        // A ":" with nothing after it names no port: the property's port stays.
        if (!portText.empty()) {
            try {
                port = TextToInteger(portText);
            } catch (const EConvertError& failure) {
                e.failure = failure.what();
                return e;
            }
        }
    }
    if (host.empty()) {
        e.failure = kEmptyHost;
        return e;
    }
    if (port < 1 || port > 65535) {
        e.failure = portOutOfRangeText(port);
        return e;
    }

    e.port = static_cast<std::uint16_t>(port);
    e.hostKey = lowerCase(host);
    e.hostHeader = std::string(host);
    if (port != kHttpPort)
        e.hostHeader += ":" + std::to_string(port);
    if (e.hostKey == "localhost") {
        e.address = kLoopback;
        e.connectHost = dottedText(e.address);
    } else if (const std::optional<IPv4Address> address = parseIPv4(host)) {
        e.address = *address;
        e.connectHost = dottedText(e.address);
    } else {
        e.connectHost = std::string(host);
        e.lookup = true;
    }
    e.ok = true;
    return e;
}

} // namespace orbelin::http
