// The cookies that replies set, kept in memory for the run and sent back to the host that set
// them, by the ordinary cookie rules for domain, path and expiry, within bounds on their size,
// their number and the Cookie header they make. The caller gives the time.
#pragma once

#include "game/http/HttpLimits.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelin::http {

class CookieJar {
public:
    // Takes the value of one Set-Cookie header (version2: Set-Cookie2, which may list several
    // cookies separated by commas) from a reply to a request for target at host.
    void store(std::string_view headerValue, bool version2, std::string_view host,
               std::string_view target, std::int64_t now);

    // The Cookie header's value for a request for target at host: name=value pairs joined by
    // "; ", longer paths first; "" when no cookie applies. It takes at most room bytes: the
    // cookies stored most recently are the ones taken when not all fit. The cookies sent count
    // as used now.
    std::string cookieHeader(std::string_view host, std::string_view target, std::int64_t now,
                             std::size_t room = kMaxRequestHeadBytes);

    // Drops every cookie that a request to host would carry, whatever its path.
    void forget(std::string_view host);

    std::size_t size() const { return cookies_.size(); }
    void clear() { cookies_.clear(); }

private:
    struct Cookie {
        std::string name, value, domain, path;
        bool hostOnly = true;
        std::optional<std::int64_t> expires; // none: kept for the run
        std::uint64_t created = 0;           // order of first storing
        std::uint64_t used = 0;              // order of the last storing or sending
    };

    struct Attributes;

    void storeOne(std::string_view setCookie, std::string_view host, std::string_view target,
                  std::int64_t now);
    static std::optional<Cookie> readPair(std::string_view pair); // name=value, or nothing
    static Attributes readAttributes(std::string_view attributes, std::int64_t now);
    // Domain and path by the rules; false when the host may not set the cookie.
    static bool placeIn(Cookie& c, const Attributes& a, std::string_view host,
                        std::string_view target);
    // Replaces the same cookie; makes room by the bounds of HttpLimits.h.
    void keep(Cookie c, std::int64_t now);
    bool sentTo(const Cookie& c, const std::string& hostName) const;

    std::vector<Cookie> cookies_;
    std::uint64_t nextCreated_ = 0;
    std::uint64_t nextUse_ = 0;
};

// The path part of a request target (before any "?"); "/" when it has none.
std::string_view targetPath(std::string_view target);

// Whether host lies in the cookie domain: the same name, or a name ending in "." + domain
// (never for a dotted address).
bool domainMatches(std::string_view host, std::string_view domain);

// Whether a request path lies under a cookie path.
bool pathMatches(std::string_view requestPath, std::string_view cookiePath);

} // namespace orbelin::http
