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

namespace {

// The URL without its scheme ("http://" in any case), split at the first "/": the host part,
// and the target from that "/" on ("/" when there is none).
struct UrlParts {
    std::string_view hostPart;
    std::string target;
};

UrlParts splitUrl(std::string_view rest) {
    constexpr std::string_view scheme = "http://";
    if (rest.size() >= scheme.size() && lowerCase(rest.substr(0, scheme.size())) == scheme)
        rest.remove_prefix(scheme.size());
    const std::size_t slash = rest.find('/');
    return {rest.substr(0, slash),
            slash == std::string_view::npos ? std::string("/") : std::string(rest.substr(slash))};
}

// The host part's host and port: a ":port" overrides the port property, a ":" with nothing
// after it names no port. failure: why the port typed is not a number.
struct HostPort {
    std::string_view host;
    std::int64_t port = 0;
    std::optional<std::string> failure;
};

HostPort splitHostPart(std::string_view hostPart, std::int32_t portProperty) {
    HostPort hp{hostPart, portFromProperty(portProperty), std::nullopt};
    const std::size_t colon = hostPart.find(':');
    if (colon == std::string_view::npos)
        return hp;
    hp.host = hostPart.substr(0, colon);
    const std::string_view portText = hostPart.substr(colon + 1);
    if (!portText.empty()) {
        try {
            hp.port = TextToInteger(portText);
        } catch (const EConvertError& failure) {
            hp.failure = failure.what();
        }
    }
    return hp;
}

// Fills in where a valid host and port go: the Host header, the host the cookies belong to,
// and the address to connect to or the name to look up.
void placeHost(Endpoint& e, std::string_view host, std::int64_t port) {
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
}

} // namespace

Endpoint resolveEndpoint(std::string_view url, std::int32_t portProperty) {
    Endpoint e;
    // A CR, LF or other control byte would split or corrupt the request: nothing is sent.
    if (hasControlCharacter(url)) {
        e.failure = kControlCharacterInHost;
        return e;
    }
    std::string text(url);
    std::replace(text.begin(), text.end(), '\\', '/');
    UrlParts parts = splitUrl(text);
    e.target = std::move(parts.target);
    const HostPort hp = splitHostPart(parts.hostPart, portProperty);
    if (hp.failure) {
        e.failure = *hp.failure;
        return e;
    }
    if (hp.host.empty()) {
        e.failure = kEmptyHost;
        return e;
    }
    if (hp.port < 1 || hp.port > 65535) {
        e.failure = portOutOfRangeText(hp.port);
        return e;
    }
    placeHost(e, hp.host, hp.port);
    e.ok = true;
    return e;
}

} // namespace orbelin::http
