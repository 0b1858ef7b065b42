// The protocol side of the client's HTTP/1.1 GET, with no I/O: where a URL goes and the bytes to
// write, then the reply fed in pieces of any size until it says what the caller gets. Cookies
// set by replies are kept here for the run. http::Connection drives it; a platform driver moves
// the bytes.
#pragma once

#include "game/http/Endpoint.h"
#include "game/http/HttpTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orbelin::http {

// What one request needs on the wire, or why it cannot be sent.
struct Plan {
    bool ok = false;
    std::string failure;     // when !ok: the failure's text; nothing is to be sent
    std::string connectHost; // a dotted IPv4 address, or a name to look up (lookup == true)
    bool lookup = false;
    IPv4Address address = 0; // when !lookup: the address to connect to
    std::uint16_t port = 0;  // TCP port, 1..65535
    std::string hostKey;     // the host that cookies are kept for (lower case, no port)
    std::string request;     // the request bytes, to be written in one piece
    std::string target;      // the request target, e.g. /stav?id=17&nahoru=1&doleva=0&doprava=0
    bool cookies = false;    // the request carries a Cookie header
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void setPort(std::int32_t port); // the port when the URL names none (0, 80, 443 mean 80)
    std::int32_t port() const;

    // The time now, in seconds since 1970, for cookie expiry; the connection sets it before
    // each plan() and beginReply(). The core keeps no clock of its own.
    void setNow(std::int64_t unixSeconds);

    // Endpoint, target, headers and cookies for a GET of url (the cookies count as used).
    Plan plan(std::string_view url);

    // Drops the cookies kept for host (a Plan's hostKey): what a 431 reply asks for.
    void forgetCookies(std::string_view host);

    // Starts reading the reply to a request made from plan (which is kept for its cookies).
    void beginReply(const Plan& plan);
    Progress onBytes(std::string_view bytes); // bytes beyond the reply's end are dropped
    Progress onClosed();                      // the server closed the connection
    Progress onTimeout();                     // the current wait ran out: "Read Timeout"
    Wait waitKind() const;
    bool receivedAny() const;     // any byte of this reply has arrived
    int status() const;           // the final reply's status code so far; 0 before it came
    const Result& result() const; // valid after Done

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace orbelin::http
