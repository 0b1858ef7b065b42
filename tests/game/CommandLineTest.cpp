// The command-line reader that the window, the bot and the server share.
#include "game/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbelin::cmdline {
namespace {

const std::vector<OptionName> kKnown = {
    {"-h", false}, {"--json", false}, {"--host", true}, {"--port", true}};

// The options read, as "name=value" or "name" for a flag; or "error: ...".
std::vector<std::string> read(const std::vector<std::string_view>& args) {
    const ReadOptions r = readOptions(args, kKnown);
    if (!r.error.empty())
        return {"error: " + r.error};
    std::vector<std::string> out;
    for (const GivenOption& o : r.options) {
        const bool flag = o.name == "-h" || o.name == "--json";
        out.push_back(std::string(o.name) + (flag ? "" : "=" + std::string(o.value)));
    }
    return out;
}

TEST(CommandLineTest, OptionsValuesAndErrors) {
    struct Row {
        std::vector<std::string_view> args;
        std::vector<std::string> read;
    };
    const Row rows[] = {
        {{}, {}},
        {{"--host", "example", "--port=8000", "--json", "-h"},
         {"--host=example", "--port=8000", "--json", "-h"}},
        // The value is the next argument whatever it looks like, and "=" only splits at the first.
        {{"--host", "--json"}, {"--host=--json"}},
        {{"--host=a=b"}, {"--host=a=b"}},
        {{"--host="}, {"--host="}},
        {{"--host", ""}, {"--host="}},
        {{"--port", "1", "--port", "2"}, {"--port=1", "--port=2"}},
        {{"--port"}, {"error: option '--port' needs a value"}},
        {{"--json=yes"}, {"error: option '--json' takes no value"}},
        {{"--bogus"}, {"error: unknown option '--bogus'"}},
        {{"--bogus=1"}, {"error: unknown option '--bogus=1'"}},
        {{"-h=1"}, {"error: unknown option '-h=1'"}},
        {{"--json", "8000"}, {"error: unexpected argument '8000'"}},
        {{"-"}, {"error: unexpected argument '-'"}},
        {{"--"}, {"error: unknown option '--'"}},
    };
    for (const Row& row : rows) {
        std::string args;
        for (std::string_view a : row.args)
            args += "[" + std::string(a) + "]";
        EXPECT_EQ(read(row.args), row.read) << args;
    }
}

TEST(CommandLineTest, AUsageErrorPointsToHelp) {
    EXPECT_EQ(usageError("orbelin-server", "unknown option '--bogus'"),
              "orbelin-server: unknown option '--bogus'\nTry 'orbelin-server --help'.\n");
}

} // namespace
} // namespace orbelin::cmdline
