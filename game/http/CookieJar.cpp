// Storing a cookie: the name=value pair before the first ";", then attributes; Max-Age wins
// over Expires; a Domain the host does not lie in, or that is a single label, drops the cookie;
// a Path that does not start with "/" gives the default path of the request.
#include "game/http/CookieJar.h"

#include "game/http/CookieDate.h"
#include "game/http/Endpoint.h"
#include "game/http/HttpLimits.h"
#include "game/http/HttpText.h"

#include <algorithm>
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

// Max-Age: an optional "-" and digits; a value of 0 or less means expired already.
std::optional<std::int64_t> maxAgeExpiry(std::string_view value, std::int64_t now) {
    if (value.empty())
        return std::nullopt;
    const bool negative = value.front() == '-';
    std::string_view digits = negative ? value.substr(1) : value;
    if (digits.empty())
        return std::nullopt;
    std::int64_t seconds = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        if (seconds < std::numeric_limits<std::int64_t>::max() / 20)
            seconds = seconds * 10 + (c - '0');
    }
    if (negative || seconds == 0)
        return std::numeric_limits<std::int64_t>::min();
    if (now > std::numeric_limits<std::int64_t>::max() - seconds)
        return std::numeric_limits<std::int64_t>::max();
    return now + seconds;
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
    if (domain.empty() || host.size() <= domain.size() + 1 || !dottedIPv4(host).empty())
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

void CookieJar::storeOne(std::string_view setCookie, std::string_view host, std::string_view target,
                         std::int64_t now) {
    const std::size_t semicolon = setCookie.find(';');
    const std::string_view pair = setCookie.substr(0, semicolon);
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos)
        return;
    Cookie c;
    c.name = std::string(trimBlanks(pair.substr(0, eq)));
    c.value = std::string(trimBlanks(pair.substr(eq + 1)));
    // A control byte would corrupt the Cookie header of every later request.
    if (c.name.empty() || c.name.size() + c.value.size() > kMaxCookieBytes ||
        hasControlCharacter(c.name) || hasControlCharacter(c.value))
        return;

    std::optional<std::int64_t> maxAge, expires;
    std::string domain;
    std::string path;
    bool secure = false;
    std::string_view attributes =
        semicolon == std::string_view::npos ? std::string_view() : setCookie.substr(semicolon + 1);
    while (!attributes.empty()) {
        const std::size_t next = attributes.find(';');
        const std::string_view av = attributes.substr(0, next);
        attributes =
            next == std::string_view::npos ? std::string_view() : attributes.substr(next + 1);
        const std::size_t aeq = av.find('=');
        const std::string name = lowerCase(trimBlanks(av.substr(0, aeq)));
        const std::string_view value =
            aeq == std::string_view::npos ? std::string_view() : trimBlanks(av.substr(aeq + 1));
        if (name == "expires") {
            if (auto t = parseCookieDate(value))
                expires = t;
        } else if (name == "max-age") {
            if (auto t = maxAgeExpiry(value, now))
                maxAge = t;
        } else if (name == "domain") {
            if (!value.empty()) {
                std::string_view d = value;
                if (d.front() == '.')
                    d.remove_prefix(1);
                domain = lowerCase(d);
            }
        } else if (name == "path") {
            path = std::string(value);
        } else if (name == "secure") {
            secure = true;
        }
    }
    // Only plain HTTP is spoken here: a cookie meant for secure channels is never sent.
    if (secure)
        return;

    const std::string hostName = lowerCase(host);
    if (!domain.empty()) {
        // A single label other than the host itself is a top-level domain: never a cookie's.
        if (!domainMatches(hostName, domain) ||
            (domain.find('.') == std::string::npos && domain != hostName))
            return;
        c.domain = domain;
        c.hostOnly = false;
    } else {
        c.domain = hostName;
    }
    c.path = !path.empty() && path.front() == '/' ? path : defaultPath(target);
    c.expires = maxAge ? maxAge : expires;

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
    if (cookies_.size() >= kMaxCookies) {
        auto oldest = std::min_element(
            cookies_.begin(), cookies_.end(),
            [](const Cookie& a, const Cookie& b) { return a.created < b.created; });
        cookies_.erase(oldest);
    }
    cookies_.push_back(std::move(c));
}

std::string CookieJar::cookieHeader(std::string_view host, std::string_view target,
                                    std::int64_t now) const {
    const std::string hostName = lowerCase(host);
    const std::string_view path = targetPath(target);
    std::vector<const Cookie*> chosen;
    for (const Cookie& c : cookies_) {
        if (c.expires && *c.expires <= now)
            continue;
        if (c.hostOnly ? hostName != c.domain : !domainMatches(hostName, c.domain))
            continue;
        if (!pathMatches(path, c.path))
            continue;
        chosen.push_back(&c);
    }
    std::stable_sort(chosen.begin(), chosen.end(), [](const Cookie* a, const Cookie* b) {
        if (a->path.size() != b->path.size())
            return a->path.size() > b->path.size();
        return a->created < b->created;
    });
    std::string header;
    for (const Cookie* c : chosen) {
        if (!header.empty())
            header += "; ";
        header += c->name;
        header += '=';
        header += c->value;
    }
    return header;
}

} // namespace orbelin::http
