// The line the server prints once it listens, for each kind of address, with the page and
// without.
#include <gtest/gtest.h>

#include "server/StartLine.h"

namespace orbelin::server {
namespace {

TEST(StartLine, NamesTheAddressAndWhereABrowserPlays) {
    struct Row {
        const char* listen;
        bool page;
        const char* line;
    };
    const Row rows[] = {
        {"127.0.0.1", true,
         "listening on 127.0.0.1:8000; play in a browser at http://127.0.0.1:8000/"},
        {"127.0.0.1", false, "listening on 127.0.0.1:8000"},
        {"10.0.0.11", true,
         "listening on 10.0.0.11:8000; play in a browser at http://10.0.0.11:8000/"},
        // Every IPv4 address: a browser on this machine reaches it at the loopback address.
        {"0.0.0.0", true, "listening on 0.0.0.0:8000; play in a browser at http://127.0.0.1:8000/"},
        // The page takes no IPv6 literal for its server: no browser half.
        {"::1", true, "listening on [::1]:8000"},
        {"::", true, "listening on [::]:8000"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(startLine(row.listen, 8000, row.page), row.line) << row.listen;
}

} // namespace
} // namespace orbelin::server
