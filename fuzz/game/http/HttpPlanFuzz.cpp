// Any URL and port property through the endpoint rules and the request bytes: a request that is
// planned is always exactly a request line, the four headers and the empty line, with no stray
// line break or control byte from the URL, and a port from 1 to 65535.
#include "game/http/Endpoint.h"
#include "game/http/HttpClient.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    std::int32_t port;
    std::memcpy(&port, data, sizeof port);
    const std::string url =
        "http://" + std::string(reinterpret_cast<const char*>(data + 4), size - 4);
    orbelin::http::HttpClient client;
    client.setPort(port);
    const orbelin::http::Plan plan = client.plan(url);
    if (!plan.ok) {
        if (plan.failure.empty() || !plan.request.empty())
            __builtin_trap();
        return 0;
    }
    if (plan.port == 0 || plan.connectHost.empty())
        __builtin_trap();
    if (!plan.lookup && (orbelin::http::parseIPv4(plan.connectHost) != plan.address ||
                         orbelin::http::dottedText(plan.address) != plan.connectHost))
        __builtin_trap();
    std::size_t lineEnds = 0;
    for (std::size_t i = 0; i < plan.request.size(); ++i) {
        const auto c = static_cast<unsigned char>(plan.request[i]);
        if (c == '\r') {
            if (i + 1 >= plan.request.size() || plan.request[i + 1] != '\n')
                __builtin_trap();
            ++lineEnds;
            ++i;
        } else if (c < 32 || c == 127) {
            __builtin_trap();
        }
    }
    if (lineEnds != 6 || plan.request.compare(0, 4, "GET ") != 0 ||
        plan.request.compare(plan.request.size() - 4, 4, "\r\n\r\n") != 0)
        __builtin_trap();
    return 0;
}
