// Reading stored replies into the game fields: the decimal conversion, the pair split, the
// order in which fields change, and the failures with their texts.
#include "game/ReplyReader.h"
#include "game/Errors.h"
#include "game/NumberRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace orbelin {

void PrintTo(const GameFields& f, std::ostream* os) {
    *os << "{GameId " << f.GameId << ", PosX " << f.PosX << ", PixX " << f.PixX << ", PosY "
        << f.PosY << ", PixY " << f.PixY << ", VelX " << f.VelX << ", VelY " << f.VelY << ", Fuel "
        << f.Fuel << ", PadLeft " << f.PadLeft << ", PadRight " << f.PadRight << "}";
}

namespace {

// Holds the shared decimal separator for the length of a scope. The destructor sets "." and not
// the value found before, so an inner scope would end an outer one's setting too: do not nest
// them.
class SeparatorScope {
public:
    explicit SeparatorScope(std::string_view separator) { SetDecimalSeparator(separator); }
    ~SeparatorScope() { SetDecimalSeparator("."); }
};

// Every field holds a value no reading in these tests gives, so "unchanged" shows.
GameFields Before() {
    GameFields f;
    // The values differ from one another as well, so a number written to the wrong field shows.
    f.GameId = -9;
    f.PosX = -91;
    f.PosY = -92;
    f.PixX = -93;
    f.PixY = -94;
    f.VelX = -95;
    f.VelY = -96;
    f.Fuel = -97;
    f.PadLeft = -98;
    f.PadRight = -99;
    return f;
}

struct Row {
    std::string name;
    std::string text;                         // the store's text, as after the conversion
    std::string failure;                      // the failure's message, "" when none
    // Left empty when the reading must change nothing; Check tests for that before calling it.
    std::function<void(GameFields&)> changes; // what the reading changes in Before()
};

// Runs a reading and returns the message of its Failure, or "" if it went through. Exceptions of
// other kinds are not caught here and fail the test.
std::string Read(const std::function<void()>& reading) {
    try {
        reading();
    } catch (const Failure& e) {
        return e.what();
    }
    return "";
}

// Gives each row a fresh store and fresh fields. The flag picks the reader: GetStartText for true,
// GetText for false.
void Check(const std::vector<Row>& rows, bool start) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ReplyStore store;
        // setText keeps the text exactly as the row has it, whereas put would add a CR LF at the
        // end.
        store.setText(row.text);
        GameFields fields = Before();
        const std::string failure =
            Read([&] { start ? GetStartText(store, fields) : GetText(store, fields); });
        EXPECT_EQ(failure, row.failure);
        // Expected fields start from the same values as the real ones, so a row lists only what
        // changes, and whatever was set before a failure must still be there.
        GameFields expected = Before();
        if (row.changes)
            row.changes(expected);
        EXPECT_EQ(fields, expected);
    }
}

// The message quotes the text that failed. An empty or missing line therefore gives Real(""), with
// nothing between the quotes.
std::string Real(const std::string& text) {
    return "'" + text + "' is not a valid floating point value";
}

// Lines 2 and 3 that read, for rows about line 1.
const std::string kRest = "\r\n1 2\r\n3\r\n";

// The values that kRest yields, velocity 1 and 2 and fuel 3.
void SetRest(GameFields& f) {
    f.VelX = 1;
    f.VelY = 2;
    f.Fuel = 3;
}

class ReplyReaderTest : public ::testing::Test {
protected:
    // Built before each test body and destroyed after it, so the TEST_F tests read with a comma.
    // Tests written with plain TEST need a scope of their own.
    SeparatorScope comma{","};
};

TEST_F(ReplyReaderTest, GetTextReadsLinesOneToThree) {
    const std::vector<Row> rows = {
        {"12,5 and 30", "0\r\n12,5 30" + kRest, "",
         [](GameFields& f) {
             // A pixel value is twice the position: 12.5 gives 25 and 30 gives 60.
             f.PosX = 12.5, f.PixX = 25, f.PosY = 30, f.PixY = 60;
             SetRest(f);
         }},
        {"pixels round halves to even", "0\r\n0,25 0,75" + kRest, "",
         [](GameFields& f) {
             // Doubling gives 0.5 and 1.5, halfway cases that go to the even neighbours 0 and 2.
             f.PosX = 0.25, f.PixX = 0, f.PosY = 0.75, f.PixY = 2;
             SetRest(f);
         }},
        {"1,25 gives 2 pixels; negatives", "0\r\n1,25 -1,25" + kRest, "",
         [](GameFields& f) {
             // 2.5 goes to 2 and -2.5 to -2, so halves are neither always rounded up nor always
             // away from zero.
             f.PosX = 1.25, f.PixX = 2, f.PosY = -1.25, f.PixY = -2;
             SetRest(f);
         }},
        {"two spaces: the second text starts with one", "0\r\n10  20" + kRest, "",
         [](GameFields& f) {
             // The split leaves " 20" as the second text, and the number conversion accepts the
             // leading space.
             f.PosX = 10, f.PixX = 20, f.PosY = 20, f.PixY = 40;
             SetRest(f);
         }},
        {"trailing space", "0\r\n10 20 " + kRest, "",
         [](GameFields& f) {
             // Here the second text is "20 ". A real number may have a space after it, unlike the
             // id in the start reply.
             f.PosX = 10, f.PixX = 20, f.PosY = 20, f.PixY = 40;
             SetRest(f);
         }},
        {"leading space: empty first text, nothing of line 1 changes",
         "0\r\n 10 20" + kRest,
         Real(""),
         {}},
        {"no space: only Y", "0\r\n42" + kRest, "",
         [](GameFields& f) {
             // Without a space the whole line counts as the second text, so 42 goes to Y and X is
             // not read at all.
             f.PosY = 42, f.PixY = 84;
             SetRest(f);
         }},
        {"three numbers: X set, then Y fails", "0\r\n1 2 3" + kRest, Real("2 3"),
         [](GameFields& f) { f.PixX = 2, f.PosX = 1; }},
        {"a tab does not split", "0\r\n10\t20" + kRest, Real("10\t20"), {}},
        {"X unreadable: nothing changes", "0\r\nx 20" + kRest, Real("x"), {}},
        {"Y unreadable: X set", "0\r\n10 y" + kRest, Real("y"),
         [](GameFields& f) { f.PixX = 20, f.PosX = 10; }},
        {"line 2 without a space: only VelY", "0\r\n1 2\r\n-1,75\r\n3", "",
         [](GameFields& f) {
             f.PosX = 1, f.PixX = 2, f.PosY = 2, f.PixY = 4;
             f.VelY = -1.75, f.Fuel = 3;
         }},
        {"lone commas read as zeros", "0\r\n1 2\r\n, ,\r\n3", "",
         [](GameFields& f) {
             // A separator with no digits around it reads as 0, in both halves of the pair.
             f.PosX = 1, f.PixX = 2, f.PosY = 2, f.PixY = 4;
             f.VelX = 0, f.VelY = 0, f.Fuel = 3;
         }},
        {"VelY unreadable: VelX set", "0\r\n1 2\r\n5 1,5,0\r\n3", Real("1,5,0"),
         [](GameFields& f) {
             // A second separator makes the number unreadable. VelX was stored before VelY was
             // tried, and Fuel is never reached.
             f.PosX = 1, f.PixX = 2, f.PosY = 2, f.PixY = 4;
             f.VelX = 5;
         }},
        {"line 3 missing: lines 1 and 2 set", "0\r\n1 2\r\n3 4\r\n", Real(""),
         [](GameFields& f) {
             // A line past the end of the text reads as empty, which fails as a number just like
             // an empty line would.
             f.PosX = 1, f.PixX = 2, f.PosY = 2, f.PixY = 4, f.VelX = 3, f.VelY = 4;
         }},
        {"line 3: 1,5E2", "0\r\n1 2\r\n3 4\r\n1,5E2", "",
         [](GameFields& f) {
             f.PosX = 1, f.PixX = 2, f.PosY = 2, f.PixY = 4, f.VelX = 3, f.VelY = 4, f.Fuel = 150;
         }},
        {"line 3: 1E", "0\r\n1 2\r\n3 4\r\n1E", "",
         [](GameFields& f) {
             // An exponent letter without digits is accepted and adds nothing, so "1E" is 1.
             f.PosX = 1, f.PixX = 2, f.PosY = 2, f.PixY = 4, f.VelX = 3, f.VelY = 4, f.Fuel = 1;
         }},
        {"line 3: a lone comma", "0\r\n1 2\r\n3 4\r\n,", "",
         [](GameFields& f) {
             f.PosX = 1, f.PixX = 2, f.PosY = 2, f.PixY = 4, f.VelX = 3, f.VelY = 4, f.Fuel = 0;
         }},
        {"line 3: 1,5,0", "0\r\n1 2\r\n3 4\r\n1,5,0", Real("1,5,0"),
         [](GameFields& f) {
             f.PosX = 1, f.PixX = 2, f.PosY = 2, f.PixY = 4, f.VelX = 3, f.VelY = 4;
         }},
        {"line 3 is taken whole", "0\r\n1 2\r\n3 4\r\n5 6", Real("5 6"),
         [](GameFields& f) {
             f.PosX = 1, f.PixX = 2, f.PosY = 2, f.PixY = 4, f.VelX = 3, f.VelY = 4;
         }},
        {"an empty store", "", Real(""), {}},
        {"pixels keep the low 32 bits", "0\r\n1073741824 2147483648,5" + kRest, "",
         [](GameFields& f) {
             // Twice 1073741824 is 2147483648, whose low 32 bits are the lowest int. It is written
             // as a subtraction because the literal 2147483648 does not fit an int.
             f.PosX = 1073741824, f.PixX = -2147483647 - 1;
             // Twice 2147483648.5 is 4294967297, one more than 2 to the power of 32, so 1 remains.
             f.PosY = 2147483648.5, f.PixY = 1;
             SetRest(f);
         }},
        {"X whose double lies outside 64 bits",
         "0\r\n5E18 1" + kRest,
         "Invalid floating point operation",
         {}},
        {"Y beyond the largest double", "0\r\n1 1E400" + kRest, "Invalid floating point operation",
         [](GameFields& f) { f.PixX = 2, f.PosX = 1; }},
        {"X beyond the largest double",
         "0\r\n-1E400 1" + kRest,
         "Invalid floating point operation",
         {}},
        {"X beyond the extended range is invalid", "0\r\n1E5000 1" + kRest, Real("1E5000"), {}},
        {"VelX beyond the largest double", "0\r\n1 2\r\n1E400 2\r\n3", "Floating point overflow",
         [](GameFields& f) { f.PosX = 1, f.PixX = 2, f.PosY = 2, f.PixY = 4; }},
        {"VelY beyond the largest double", "0\r\n1 2\r\n1 -1E400\r\n3", "Floating point overflow",
         [](GameFields& f) { f.PosX = 1, f.PixX = 2, f.PosY = 2, f.PixY = 4, f.VelX = 1; }},
        {"Fuel beyond the largest double", "0\r\n1 2\r\n3 4\r\n1E309", "Floating point overflow",
         [](GameFields& f) {
             // 1E309 is readable but exceeds the largest double, about 1.8E308, and fails when
             // stored. Velocity, fuel and pad report this as an overflow; a position fails
             // earlier, in its pixel conversion, with the invalid operation message.
             f.PosX = 1, f.PixX = 2, f.PosY = 2, f.PixY = 4, f.VelX = 3, f.VelY = 4;
         }},
        {"a 200-character line is read whole", "0\r\n1 " + std::string(198, '0') + kRest, "",
         [](GameFields& f) {
             // "1 " and 198 zeros make the 200 characters.
             f.PosX = 1, f.PixX = 2, f.PosY = 0, f.PixY = 0;
             SetRest(f);
         }},
    };
    Check(rows, false);
}

TEST_F(ReplyReaderTest, GetStartTextReadsTheIdAndThePad) {
    const std::string body = "\r\n1 2\r\n3 4\r\n5\r\n";
    const auto lines1to3 = [](GameFields& f) {
        f.PosX = 1, f.PixX = 2, f.PosY = 2, f.PixY = 4, f.VelX = 3, f.VelY = 4, f.Fuel = 5;
    };
    // The id is read as an integer and fails with this text, not with the one from Real.
    const auto integer = [](const std::string& text) {
        return "'" + text + "' is not a valid integer value";
    };
    const std::vector<Row> rows = {
        {"a whole start reply", "17" + body + "40 80\r\n", "",
         [&](GameFields& f) {
             f.GameId = 17;
             lines1to3(f);
             f.PadLeft = 40, f.PadRight = 80;
         }},
        {"id with a space before it", " 7" + body + "40 80", "",
         [&](GameFields& f) {
             // A space before the id is accepted; the next row shows that one after it is not.
             f.GameId = 7;
             lines1to3(f);
             f.PadLeft = 40, f.PadRight = 80;
         }},
        {"id with a space after it", "7 " + body + "40 80", integer("7 "), {}},
        {"hexadecimal id", "$1A" + body + "40 80", "",
         [&](GameFields& f) {
             // The dollar sign marks hexadecimal: 1 * 16 + 10 = 26.
             f.GameId = 26;
             lines1to3(f);
             f.PadLeft = 40, f.PadRight = 80;
         }},
        {"id 7.0 as converted", "7,0" + body + "40 80", integer("7,0"), {}},
        {"id 2147483648", "2147483648" + body + "40 80", integer("2147483648"), {}},
        {"id -2147483648", "-2147483648" + body, Real(""),
         [&](GameFields& f) {
             f.GameId = -2147483647 - 1;
             lines1to3(f);
         }},
        {"Zdar! is no id", "Zdar!" + body, integer("Zdar!"), {}},
        {"id read, line 1 fails: the id stays", "17\r\nx 2\r\n3 4\r\n5\r\n40 80", Real("x"),
         [](GameFields& f) { f.GameId = 17; }},
        {"line 4 with one number: only PadRight", "17" + body + "50", "",
         [&](GameFields& f) {
             f.GameId = 17;
             lines1to3(f);
             f.PadRight = 50;
         }},
        {"line 4 missing", "17" + body, Real(""),
         [&](GameFields& f) {
             f.GameId = 17;
             lines1to3(f);
         }},
        {"PadRight unreadable: PadLeft set", "17" + body + "40 x", Real("x"),
         [&](GameFields& f) {
             // PadLeft is stored before PadRight is read and survives its failure.
             f.GameId = 17;
             lines1to3(f);
             f.PadLeft = 40;
         }},
        {"PadLeft beyond the largest double", "17" + body + "1E400 80", "Floating point overflow",
         [&](GameFields& f) {
             f.GameId = 17;
             lines1to3(f);
         }},
        {"PadRight beyond the largest double", "17" + body + "40 1E400", "Floating point overflow",
         [&](GameFields& f) {
             f.GameId = 17;
             lines1to3(f);
             f.PadLeft = 40;
         }},
    };
    Check(rows, true);
}

TEST_F(ReplyReaderTest, IdReadIsCalledRightAfterTheId) {
    ReplyStore store;
    store.setText("17\r\n1 2\r\n3 4\r\n5\r\n40 80\r\n");
    GameFields fields = Before();
    std::vector<GameFields> seen;
    // The callback copies the fields at the moment it is called, which shows how far the reading
    // had got.
    GetStartText(store, fields, [&] { seen.push_back(fields); });
    // Must stop the test on failure, because seen[0] below needs an element.
    ASSERT_EQ(seen.size(), 1u);
    GameFields idOnly = Before();
    idOnly.GameId = 17;
    EXPECT_EQ(seen[0], idOnly);

    // Not called when the id cannot be read.
    store.setText("x\r\n1 2\r\n3 4\r\n5\r\n40 80\r\n");
    // Drops the copy from the first reading, or the check for emptiness would fail.
    seen.clear();
    EXPECT_THROW(GetStartText(store, fields, [&] { seen.push_back(fields); }), EConvertError);
    EXPECT_TRUE(seen.empty());
}

TEST(SplitAtFirstSpaceTest, SplitsAtTheFirstSpaceOnly) {
    struct SplitRow {
        std::string line;
        bool space;
        std::string first, second;
    };
    const std::vector<SplitRow> rows = {
        {"10 20", true, "10", "20"},   {"10  20", true, "10", " 20"},
        {" 10 20", true, "", "10 20"}, {"10 ", true, "10", ""},
        {" ", true, "", ""},           {"42", false, "", "42"},
        {"", false, "", ""},           {"10\t20", false, "", "10\t20"},
        {"1 2 3", true, "1", "2 3"},   {"a\rb c", true, "a\rb", "c"},
    };
    for (const SplitRow& row : rows) {
        SCOPED_TRACE(row.line);
        // Starting from "old" shows that both results are written in every case: with no space,
        // first becomes empty and second gets the whole line.
        std::string first = "old";
        std::string second = "old";
        EXPECT_EQ(SplitAtFirstSpace(row.line, first, second), row.space);
        EXPECT_EQ(first, row.first);
        EXPECT_EQ(second, row.second);
    }
}

// Every "." becomes the current separator; under "," that is the comma of the protocol's
// reading, under "." the reply stays as the server sent it.
TEST(ConvertDecimalPointsTest, TurnsPointsIntoTheCurrentSeparator) {
    struct ConvertRow {
        std::string separator, text, converted;
    };
    // The conversion knows nothing of numbers: "..." becomes three separators, and the Arabic one
    // lengthens the text because it takes two bytes for each point.
    const std::vector<ConvertRow> rows = {
        {",", "17\r\n100.5 80.25\r\n0.5 -1.75\r\n92.5\r\n",
         "17\r\n100,5 80,25\r\n0,5 -1,75\r\n92,5\r\n"},
        {",", "7.0\r\n...\r\n", "7,0\r\n,,,\r\n"},
        {",", "no points\r\n", "no points\r\n"},
        {".", "17\r\n100.5 80.25\r\n", "17\r\n100.5 80.25\r\n"},
        {"\xD9\xAB", "1.5\r\n.\r\n",
         "1\xD9\xAB"
         "5\r\n\xD9\xAB\r\n"},
    };
    for (const ConvertRow& row : rows) {
        SCOPED_TRACE(row.separator + " " + row.text);
        SeparatorScope scope(row.separator);
        ReplyStore store;
        // Set without put, so the converted text can be compared without an added CR LF.
        store.setText(row.text);
        ConvertDecimalPoints(store);
        EXPECT_EQ(store.text(), row.converted);
    }
}

// A state and a start reply as received, read through put, conversion and reading under each
// separator: the fractional numbers read the same under all of them.
TEST(ConvertDecimalPointsTest, RepliesReadUnderEverySeparator) {
    for (const std::string separator : {",", ".", "\xD9\xAB"}) {
        SCOPED_TRACE(separator);
        SeparatorScope scope(separator);
        ReplyStore store;
        GameFields fields;
        store.clear();
        store.put("17\r\n100.5 80.25\r\n0.5 -1.75\r\n92.5\r\n40.5 80");
        ConvertDecimalPoints(store);
        GetStartText(store, fields);
        GameFields expected;
        expected.GameId = 17;
        // 100.5 doubles to 201 exactly; 80.25 doubles to 160.5, a half that goes to the even 160.
        expected.PosX = 100.5, expected.PixX = 201, expected.PosY = 80.25, expected.PixY = 160;
        expected.VelX = 0.5, expected.VelY = -1.75, expected.Fuel = 92.5;
        expected.PadLeft = 40.5, expected.PadRight = 80;
        EXPECT_EQ(fields, expected);
        // Writing uses the same separator as reading, so the text follows the scope while the
        // value does not.
        EXPECT_EQ(RealToText(fields.PosX), "100" + separator + "5");

        // The shorter state reply goes into the same store and fields, so the new values must
        // replace those of the start reply.
        store.clear();
        store.put("0\r\n1.5 2\r\n3 4.25\r\n5.5");
        ConvertDecimalPoints(store);
        GetText(store, fields);
        EXPECT_EQ(fields.PosX, 1.5);
        EXPECT_EQ(fields.PixX, 3);
        EXPECT_EQ(fields.VelY, 4.25);
        EXPECT_EQ(fields.Fuel, 5.5);
    }
}

TEST(ConvertDecimalPointsTest, ALoneLfReplyIsOneLine) {
    SeparatorScope scope(",");
    ReplyStore store;
    GameFields fields = Before();
    store.put("17\n1 2\n3 4\n5\n");
    ConvertDecimalPoints(store);
    EXPECT_EQ(Read([&] { GetText(store, fields); }), Real(""));
    EXPECT_EQ(fields, Before());
}

} // namespace
} // namespace orbelin
