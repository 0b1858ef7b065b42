// Any bytes as the start of a connection from a balancer: the PROXY protocol header's reader
// must say the same of every shorter piece ("need more", or the same refusal), take no more
// than it was given, and give a header's end only once all of it has come.
#include "server/ProxyHeader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace orbelin::server;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ProxyHeader whole = readProxyHeader(bytes);
    if (whole.used > size)
        std::abort();
    if ((whole.status == ProxyHeader::Proxied || whole.status == ProxyHeader::Local) !=
        (whole.used > 0))
        std::abort();
    for (std::size_t n = 0; n < size; ++n) {
        const ProxyHeader part = readProxyHeader(bytes.substr(0, n));
        switch (whole.status) {
        case ProxyHeader::Proxied:
        case ProxyHeader::Local:
            // Shorter than the header: not yet; as long or longer: the same header.
            if (n < whole.used ? part.status != ProxyHeader::NeedMore
                               : part.status != whole.status || part.used != whole.used ||
                                     part.source != whole.source)
                std::abort();
            break;
        case ProxyHeader::NeedMore:
            if (part.status != ProxyHeader::NeedMore)
                std::abort();
            break;
        case ProxyHeader::Invalid:
            if (part.status != ProxyHeader::NeedMore && part.status != ProxyHeader::Invalid)
                std::abort();
            break;
        }
    }
    return 0;
}
