// Storing a cookie: the name=value pair before the first ";", then attributes; Max-Age wins
// over Expires; a Domain the host does not lie in, or that is a single label, drops the cookie;
// a Path that does not start with "/" gives the default path of the request.
#include "game/http/CookieJar.h"

#include "game/http/CookieDate.h"
#include "game/http/Endpoint.h"
#include "game/http/HttpLimits.h"
#include "game/http/HttpText.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace orbelin::http {

namespace {

// The directory of the request path: up to, not including, its last "/"; "/" at the top.
std::string defaultPath(std::string_view target) {
    const std::string_view path = targetPath(target);
    const std::size_t last = path.rfind('/');
    if (path.empty() || path.front() != '/' || last == 0 || last == std::string_view::npos)
        return "/";
    return std::string(path.substr(0, last));
}

// Max-Age: an optional "-" and digits; a value of 0 or less means expired already, and one
// beyond 64 bits lasts for ever.
std::optional<std::int64_t> maxAgeExpiry(std::string_view value, std::int64_t now) {
    const bool negative = !value.empty() && value.front() == '-';
    const std::string_view digits = negative ? value.substr(1) : value;
    std::uint64_t seconds = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    if (digits.empty() || end != digits.data() + digits.size() ||
        (error != std::errc() && error != std::errc::result_out_of_range))
        return std::nullopt;
    if (negative || (error == std::errc() && seconds == 0))
        return std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    if (error != std::errc() || seconds > static_cast<std::uint64_t>(kMax))
        return kMax;
    const auto ahead = static_cast<std::int64_t>(seconds);
    return now > kMax - ahead ? kMax : now + ahead;
}

// Set-Cookie2 lists cookies separated by commas outside quoted strings.
std::vector<std::string_view> splitCookieList(std::string_view list) {
    std::vector<std::string_view> out;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == '"')
            quoted = !quoted;
        else if (list[i] == ',' && !quoted) {
            out.push_back(list.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(list.substr(start));
    return out;
}

} // namespace

std::string_view targetPath(std::string_view target) {
    const std::string_view path = target.substr(0, target.find('?'));
    return path.empty() ? std::string_view("/") : path;
}

bool domainMatches(std::string_view host, std::string_view domain) {
    if (host == domain)
        return true;
    if (domain.empty() || host.size() <= domain.size() + 1 || parseIPv4(host).has_value())
        return false;
    return host.substr(host.size() - domain.size()) == domain &&
           host[host.size() - domain.size() - 1] == '.';
}

bool pathMatches(std::string_view requestPath, std::string_view cookiePath) {
    if (requestPath == cookiePath)
        return true;
    if (requestPath.size() <= cookiePath.size() ||
        requestPath.substr(0, cookiePath.size()) != cookiePath)
        return false;
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

void CookieJar::store(std::string_view headerValue, bool version2, std::string_view host,
                      std::string_view target, std::int64_t now) {
    if (!version2) {
        storeOne(headerValue, host, target, now);
        return;
    }
    for (std::string_view one : splitCookieList(headerValue))
        storeOne(one, host, target, now);
}

// The attributes after the name=value pair that the jar cares about.
struct CookieJar::Attributes {
    std::optional<std::int64_t> maxAge, expires;
    std::string domain; // lower case, without a leading "."
    std::string path;
    bool secure = false;
};

void CookieJar::storeOne(std::string_view setCookie, std::string_view host, std::string_view target,
                         std::int64_t now) {
    const std::size_t semicolon = setCookie.find(';');
    std::optional<Cookie> c = readPair(setCookie.substr(0, semicolon));
    if (!c)
        return;
    const Attributes a = readAttributes(
        semicolon == std::string_view::npos ? std::string_view() : setCookie.substr(semicolon + 1),
        now);
    // Only plain HTTP is spoken here: a cookie meant for secure channels is never sent.
    if (a.secure || !placeIn(*c, a, host, target))
        return;
    c->expires = a.maxAge ? a.maxAge : a.expires;
    keep(std::move(*c), now);
}

std::optional<CookieJar::Cookie> CookieJar::readPair(std::string_view pair) {
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    Cookie c;
    c.name = std::string(trimBlanks(pair.substr(0, eq)));
    c.value = std::string(trimBlanks(pair.substr(eq + 1)));
    // A control byte would corrupt the Cookie header of every later request.
    if (c.name.empty() || c.name.size() + c.value.size() > kMaxCookieBytes ||
        hasControlCharacter(c.name) || hasControlCharacter(c.value))
        return std::nullopt;
    return c;
}

CookieJar::Attributes CookieJar::readAttributes(std::string_view attributes, std::int64_t now) {
    Attributes a;
    while (!attributes.empty()) {
        const std::size_t next = attributes.find(';');
        const std::string_view av = attributes.substr(0, next);
        attributes =
            next == std::string_view::npos ? std::string_view() : attributes.substr(next + 1);
        const std::size_t eq = av.find('=');
        const std::string name = lowerCase(trimBlanks(av.substr(0, eq)));
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view() : trimBlanks(av.substr(eq + 1));
        if (name == "expires") {
            if (auto t = parseCookieDate(value))
                a.expires = t;
        } else if (name == "max-age") {
            if (auto t = maxAgeExpiry(value, now))
                a.maxAge = t;
        } else if (name == "domain") {
            if (!value.empty())
                a.domain = lowerCase(value.front() == '.' ? value.substr(1) : value);
        } else if (name == "path") {
            a.path = std::string(value);
        } else if (name == "secure") {
            a.secure = true;
        }
    }
    return a;
}

bool CookieJar::placeIn(Cookie& c, const Attributes& a, std::string_view host,
                        std::string_view target) {
    const std::string hostName = lowerCase(host);
    if (!a.domain.empty()) {
        // A single label other than the host itself is a top-level domain: never a cookie's.
        if (!domainMatches(hostName, a.domain) ||
            (a.domain.find('.') == std::string::npos && a.domain != hostName))
            return false;
        c.domain = a.domain;
        c.hostOnly = false;
    } else {
        c.domain = hostName;
    }
    c.path = !a.path.empty() && a.path.front() == '/' ? a.path : defaultPath(target);
    return true;
}

void CookieJar::keep(Cookie c, std::int64_t now) {
    auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& k) {
        return k.name == c.name && k.domain == c.domain && k.path == c.path;
    });
    if (same != cookies_.end()) {
        c.created = same->created;
        cookies_.erase(same);
    } else {
        c.created = nextCreated_++;
    }
    // Expired ones go now; an expiry in the past deletes the cookie it replaces.
    cookies_.erase(
        std::remove_if(cookies_.begin(), cookies_.end(),
                       [now](const Cookie& k) { return k.expires && *k.expires <= now; }),
        cookies_.end());
    if (c.expires && *c.expires <= now)
        return;
    // Room for it: first within its domain, then in all; the least recently used goes.
    const auto leastUsed = [](const Cookie& a, const Cookie& b) { return a.used < b.used; };
    const auto inDomain = [&c](const Cookie& k) { return k.domain == c.domain; };
    if (static_cast<std::size_t>(std::count_if(cookies_.begin(), cookies_.end(), inDomain)) >=
        kMaxCookiesPerDomain) {
        auto victim = cookies_.end();
        for (auto k = cookies_.begin(); k != cookies_.end(); ++k)
            if (inDomain(*k) && (victim == cookies_.end() || leastUsed(*k, *victim)))
                victim = k;
        cookies_.erase(victim);
    }
    if (cookies_.size() >= kMaxCookies)
        cookies_.erase(std::min_element(cookies_.begin(), cookies_.end(), leastUsed));
    c.used = nextUse_++;
    cookies_.push_back(std::move(c));
}

bool CookieJar::sentTo(const Cookie& c, const std::string& hostName) const {
    return c.hostOnly ? hostName == c.domain : domainMatches(hostName, c.domain);
}

void CookieJar::forget(std::string_view host) {
    const std::string hostName = lowerCase(host);
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                  [&](const Cookie& c) { return sentTo(c, hostName); }),
                   cookies_.end());
}

std::string CookieJar::cookieHeader(std::string_view host, std::string_view target,
                                    std::int64_t now, std::size_t room) {
    const std::string hostName = lowerCase(host);
    const std::string_view path = targetPath(target);
    std::vector<Cookie*> chosen;
    for (Cookie& c : cookies_)
        if ((!c.expires || *c.expires > now) && sentTo(c, hostName) && pathMatches(path, c.path))
            chosen.push_back(&c);
    // Within the room, the newest first: a game's fresh token beats older cookies of the host.
    std::sort(chosen.begin(), chosen.end(),
              [](const Cookie* a, const Cookie* b) { return a->created > b->created; });
    std::size_t length = 0;
    std::size_t taken = 0;
    for (Cookie* c : chosen) {
        const std::size_t more = (length == 0 ? 0 : 2) + c->name.size() + 1 + c->value.size();
        if (length + more > room)
            continue;
        length += more;
        chosen[taken++] = c;
    }
    chosen.resize(taken);
    std::sort(chosen.begin(), chosen.end(), [](const Cookie* a, const Cookie* b) {
        if (a->path.size() != b->path.size())
            return a->path.size() > b->path.size();
        return a->created < b->created;
    });
    std::string header;
    header.reserve(length);
    for (Cookie* c : chosen) {
        if (!header.empty())
            header += "; ";
        header += c->name;
        header += '=';
        header += c->value;
        c->used = nextUse_++;
    }
    return header;
}

} // namespace orbelin::http
