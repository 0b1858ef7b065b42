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
        // The value is the next argument unless that is one of the options: then the value is
        // missing. "=" only splits at the first.
        {{"--host", "-x"}, {"--host=-x"}},
        {{"--host", "--bogus"}, {"--host=--bogus"}},
        {{"--host", "-"}, {"--host=-"}},
        {{"--host", "--json"}, {"error: option '--host' needs a value"}},
        {{"--host", "-h"}, {"error: option '--host' needs a value"}},
        {{"--host", "--port=8000"}, {"error: option '--host' needs a value"}},
        {{"--host", "--port", "8000"}, {"error: option '--host' needs a value"}},
        {{"--host=--json"}, {"--host=--json"}},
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

TEST(CommandLineTest, UsageEntriesAreBrokenAtSpacesToFitTheirWidth) {
    struct Row {
        std::string_view left, text;
        std::size_t column, width;
        std::string entry;
    };
    const Row rows[] = {
        {"--port N", "the port", 12, 80, "  --port N  the port\n"},
        // Exactly the width fits; one more column goes to the next line, at the same column.
        {"-a", "one two three", 6, 19, "  -a  one two three\n"},
        {"-a", "one two three", 6, 18, "  -a  one two\n      three\n"},
        {"-a", "one two three four", 6, 14, "  -a  one two\n      three\n      four\n"},
        // A left side that reaches the column puts the text on a line of its own.
        {"--very-long N", "text", 12, 80, "  --very-long N\n            text\n"},
        {"--ten-xxxx", "text", 12, 80, "  --ten-xxxx\n            text\n"},
        {"--ten-xxx", "text", 12, 80, "  --ten-xxx text\n"},
        // A word longer than the room stays whole, on its own line.
        {"-a", "x 0123456789abcdef y", 6, 14, "  -a  x\n      0123456789abcdef\n      y\n"},
        // Runs of blanks between words count as one.
        {"-a", "  one   two ", 6, 80, "  -a  one two\n"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(usageEntry(row.left, row.text, row.column, row.width), row.entry)
            << row.left << " / " << row.text << " / " << row.width;
}

} // namespace
} // namespace orbelin::cmdline
