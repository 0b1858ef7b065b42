/*
 * Checks how the game's fields become settings of the controls: which picture shows and where, the
 * pad, the read-outs, the gauge and the end banner. The view tests fill a GameFields, call
 * LanderView and look at RecordingControls, which logs the settings in order and keeps the last
 * values. Its gauge is a real GaugeModel, so a bad scale fails here and the exception travels out
 * through the view. The functions that choose, place or break things are called directly with
 * plain values. The fixture switches the decimal separator to a comma for its own tests and back
 * to a point afterwards.
 */
#include "game/LanderView.h"
#include "game/Errors.h"
#include "game/GaugeModel.h"
#include "game/NumberRules.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace orbelin {
namespace {

// Records every setting in order, and keeps the state a control would have.
class RecordingControls : public LanderControls {
public:
    std::vector<std::string> log;
    // Indexed by the value of Picture, 0 being Modul and 5 ModulNP. The starting places differ
    // from what the tests compute, so a picture that was not moved can be told from one that was.
    int left[kPictureCount] = {160, 208, 248, 288, 208, 248, 288};
    int top[kPictureCount] = {72, 40, 40, 40, 88, 88, 88};
    bool shown[kPictureCount] = {true, false, false, false, false, false, false};
    // Indexed by the value of ReadOut, so it needs room for each read-out the view sets: X, Y, Vx,
    // Vy, P, L and R.
    std::string caption[7];
    int padLeft = 100, padWidth = 100;
    GaugeModel gauge;

    // The log names just the picture; its new place has to be read from left and top.
    void movePicture(Picture p, std::int32_t l, std::int32_t t) override {
        left[int(p)] = l;
        top[int(p)] = t;
        log.push_back("move " + std::to_string(int(p)));
    }
    void setPictureVisible(Picture p, bool v) override {
        shown[int(p)] = v;
        log.push_back((v ? "show " : "hide ") + std::to_string(int(p)));
    }
    void setReadOut(ReadOut r, const std::string& c) override {
        caption[int(r)] = c;
        log.push_back("caption " + c);
    }
    void setPadLeft(std::int32_t l) override {
        padLeft = l;
        log.push_back("padLeft");
    }
    void setPadWidth(std::int32_t w) override {
        padWidth = w;
        log.push_back("padWidth");
    }
    // Logged before the model is called, so the attempt stays in the log even when a scale below 0
    // throws.
    void setGaugeMaxValue(std::int32_t v) override {
        log.push_back("max");
        gauge.setMaxValue(v);
    }
    void setGaugeProgress(std::int32_t v) override {
        log.push_back("progress");
        gauge.setProgress(v);
    }
    void setBannerCaption(BannerLine l, const std::string& c) override {
        log.push_back("banner " + std::to_string(int(l)) + " " + c);
    }
    void setBannerColour(BannerLine l, Rgb c) override {
        log.push_back("colour " + std::to_string(int(l)) + " " + std::to_string(c.r) + "," +
                      std::to_string(c.g) + "," + std::to_string(c.b));
    }
    void setBannerVisible(BannerLine l, bool v) override {
        log.push_back((v ? "bannerShow " : "bannerHide ") + std::to_string(int(l)));
    }
    // 6 pixels a character when measuring is on; 0 (not measured) by default.
    int charWidth = 0;
    // With charWidth 0 every reason measures 0 pixels and stays on one line, so tests that don't
    // set it see the reason unbroken.
    int reasonTextWidth(const std::string& t) const override {
        return charWidth * static_cast<int>(t.size());
    }

    int shownCount() const {
        int n = 0;
        for (bool s : shown)
            n += s;
        return n;
    }
};

class LanderViewTest : public ::testing::Test {
protected:
    // The separator is a setting shared by the whole program, so TearDown must put the point back
    // or later tests would format their numbers with a comma.
    void SetUp() override { SetDecimalSeparator(","); }
    void TearDown() override { SetDecimalSeparator("."); }
    GameFields fields;
    RecordingControls controls;
    // Declared after controls because it is built from them, and members are constructed in the
    // order of their declaration.
    LanderView view{controls};
};

// The flags are compared as whole text, so "1 " and "01" count as neither 0 nor 1. Left and right
// together have a picture only when up is on too; without it there is none.
TEST(ChoosePicture, EachFlagCombination) {
    struct Case {
        const char *n, *l, *p;
        std::optional<Picture> picture;
    };
    const Case cases[] = {
        {"0", "0", "0", Picture::Modul},
        {"1", "0", "0", Picture::ModulNahoru},
        {"0", "1", "0", Picture::ModulDoleva},
        {"0", "0", "1", Picture::ModulDoprava},
        {"1", "1", "0", Picture::ModulNL},
        {"1", "0", "1", Picture::ModulNP},
        {"1", "1", "1", Picture::ModulWTF},
        {"0", "1", "1", std::nullopt},
        {"", "", "", std::nullopt},
        {"1 ", "0", "0", std::nullopt},
        {"01", "0", "0", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChoosePicture(c.n, c.l, c.p), c.picture) << c.n << c.l << c.p;
}

// The left edge is pix - 20. The top edge is 380 - pix, since the vertical axis points up in the
// game and down on the screen: 300 gives 80, and -30 gives 410. At the lower limit INT_MIN - 20
// wraps to INT_MAX - 19.
TEST(PicturePlace, LanderPointIs20RightAnd20BelowTheCorner) {
    struct Case {
        std::int32_t pix, left, top;
    };
    for (const Case c : {Case{200, 180, 180}, Case{0, -20, 380}, Case{-30, -50, 410},
                         Case{INT_MIN, INT_MAX - 19, INT_MIN + 380}}) {
        EXPECT_EQ(PictureLeft(c.pix), c.left) << c.pix;
        EXPECT_EQ(PictureTop(c.pix), c.top) << c.pix;
    }
    EXPECT_EQ(PictureTop(300), 80);
    EXPECT_EQ(PictureTop(INT_MAX), INT_MIN + 381); // wraps as 32-bit arithmetic does
}

// Flags 1, 0, 1 choose ModulNP, picture 5. Its corner is 200 - 20 = 180 and 380 - 300 = 80, and it
// is moved before it is shown, so it doesn't appear at its old place first. Fuel 0.00001 keeps its
// digits in the caption, 1E-5.
TEST_F(LanderViewTest, DrawMovesTheChosenPictureShowsItAndHidesTheOthersInOrder) {
    fields.Nahoru = "1";
    fields.Doleva = "0";
    fields.Doprava = "1";
    fields.PixX = 200;
    fields.PixY = 300;
    fields.PosX = 12.5;
    fields.VelY = -3.25;
    fields.Fuel = 0.00001;
    view.DrawMyGame(fields);
    // One move, then the seven visibilities in the pictures' order, then the read-outs, the gauge.
    std::vector<std::string> expected = {"move 5"};
    for (int i = 0; i < kPictureCount; ++i)
        expected.push_back((i == 5 ? "show " : "hide ") + std::to_string(i));
    for (const char* caption : {"caption X: 12,5", "caption Y: 0", "caption Vx: 0",
                                "caption Vy: -3,25", "caption P: 1E-5"})
        expected.push_back(caption);
    expected.push_back("progress");
    EXPECT_EQ(controls.log, expected);
    EXPECT_EQ(controls.left[5], 180);
    EXPECT_EQ(controls.top[5], 80);
    EXPECT_EQ(controls.shownCount(), 1);

    // Next drawing without thrusters: Modul at the new place, ModulNP hidden where it was.
    fields.Nahoru = fields.Doleva = fields.Doprava = "0";
    fields.PixX = 100;
    fields.PixY = 0;
    view.DrawMyGame(fields);
    EXPECT_TRUE(controls.shown[0]);
    EXPECT_FALSE(controls.shown[5]);
    EXPECT_EQ(controls.left[0], 80);
    EXPECT_EQ(controls.top[0], 380);
    EXPECT_EQ(controls.left[5], 180);
    EXPECT_EQ(controls.top[5], 80);
}

// The first round has three empty flags, the second 0, 1, 1. Neither has a picture, so nothing is
// moved, shown or hidden: PixX 300 would otherwise put the left edge at 280 instead of the
// starting 160.
TEST_F(LanderViewTest, FlagsWithoutAPictureLeaveEveryPictureAsItWas) {
    for (const char* doleva : {"", "1"}) {
        controls.log.clear();
        fields.Nahoru = doleva[0] ? "0" : "";
        fields.Doleva = doleva;
        fields.Doprava = doleva;
        fields.PixX = 300;
        fields.Fuel = 42;
        view.DrawMyGame(fields);
        // Five captions and one gauge level. ASSERT stops the test before front() could be called
        // on an empty log.
        ASSERT_EQ(controls.log.size(), 6u) << "only the read-outs and the gauge";
        EXPECT_EQ(controls.log.front(), "caption X: 0");
        EXPECT_TRUE(controls.shown[0]);
        EXPECT_EQ(controls.left[0], 160);
        EXPECT_EQ(controls.top[0], 72);
        EXPECT_EQ(controls.caption[int(ReadOut::LabelP)], "P: 42");
    }
}

// Whole edges are doubled: 50 and 70 give left 100 and width 40. The edges 50.25 and 69.75 lie
// 19.5 apart, yet the width is 40 and not 39, so rounding comes in before the width is finished.
// Swapped edges give a negative width, which is passed on as it is.
TEST_F(LanderViewTest, SetUpPlacesThePadAndFillsTheGauge) {
    struct Case {
        double left, right;
        int padLeft, padWidth;
        const char *labelL, *labelR;
    };
    for (const Case c :
         {Case{50, 70, 100, 40, "50", "70"}, Case{50.25, 69.75, 100, 40, "50,25", "69,75"},
          Case{70, 50, 140, -40, "70", "50"}}) {
        fields.PadLeft = c.left;
        fields.PadRight = c.right;
        fields.Fuel = 500;
        view.SetUpGameView(fields);
        EXPECT_EQ(controls.padLeft, c.padLeft);
        EXPECT_EQ(controls.padWidth, c.padWidth);
        EXPECT_EQ(controls.caption[int(ReadOut::LabelL)], c.labelL);
        EXPECT_EQ(controls.caption[int(ReadOut::LabelR)], c.labelR);
        EXPECT_EQ(controls.gauge.MaxValue(), 500);
        EXPECT_EQ(controls.gauge.Progress(), 500);
    }
    fields.Fuel = 0.5; // rounds to the even 0: an empty scale for the whole game
    view.SetUpGameView(fields);
    EXPECT_EQ(controls.gauge.MaxValue(), 0);
    fields.Fuel = 250;
    view.DrawMyGame(fields);
    // Fuel 250 is clamped into the scale 0 to 0, so the level and the percentage both stay 0.
    EXPECT_EQ(controls.gauge.PercentDone(), 0);
}

// The steps run in a fixed order: left edge, width, edge captions, gauge scale, gauge level. A
// failure keeps what came before it and skips the rest. The parts build on each other, as the
// values left by one are the old values expected in the next.
TEST_F(LanderViewTest, SetUpFailuresLeaveWhatWasSetBefore) {
    fields.PadLeft = 50;
    fields.PadRight = 70;
    fields.Fuel = 300;
    view.SetUpGameView(fields);

    // A starting fuel below 0 fails as a scale: pad and read-outs set, gauge as it was.
    fields.PadLeft = 10;
    fields.PadRight = 20;
    fields.Fuel = -1;
    try {
        view.SetUpGameView(fields);
        FAIL() << "no failure";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Value must be between 1 and 2147483647");
    }
    EXPECT_EQ(controls.padLeft, 20);
    EXPECT_EQ(controls.padWidth, 20);
    EXPECT_EQ(controls.caption[int(ReadOut::LabelR)], "20");
    EXPECT_EQ(controls.gauge.MaxValue(), 300);
    EXPECT_EQ(controls.gauge.Progress(), 300);

    // A pad edge too large to round: the pad as far as set, nothing after it.
    fields.PadLeft = 30;
    fields.PadRight = 1e300;
    fields.Fuel = 100;
    // A number that can't be rounded throws EInvalidOp, a different type from the
    // EInvalidOperation of the gauge scale above.
    EXPECT_THROW(view.SetUpGameView(fields), EInvalidOp);
    // The new left edge, 2 * 30, is already set when the right edge fails. The width 20 and the
    // caption 10 are still those of the pad from 10 to 20.
    EXPECT_EQ(controls.padLeft, 60);
    EXPECT_EQ(controls.padWidth, 20);
    EXPECT_EQ(controls.caption[int(ReadOut::LabelL)], "10");

    // Fuel too large to round fails in the drawing after the picture and the read-outs.
    fields.Nahoru = fields.Doleva = fields.Doprava = "0";
    fields.PixX = 20;
    fields.Fuel = 1e300;
    EXPECT_THROW(view.DrawMyGame(fields), EInvalidOp);
    // 20 - 20 = 0 shows that the picture had moved before the failure, while the gauge keeps the
    // 300 of the first set-up.
    EXPECT_EQ(controls.left[0], 0);
    EXPECT_EQ(controls.caption[int(ReadOut::LabelP)], "P: 1E300");
    EXPECT_EQ(controls.gauge.Progress(), 300);
}

TEST_F(LanderViewTest, EndBannerSetsCaptionsThenColoursThenShows) {
    view.ShowEndBanner(Outcome::Crashed, "");
    view.HideEndBanner();
    const std::vector<std::string> crashed = {
        "banner 0 We have a winner!!",
        "banner 1 Moon!!",
        "colour 0 128,0,0",
        "colour 1 128,0,0",
        "bannerShow 0",
        "bannerShow 1",
        "bannerHide 0",
        "bannerHide 1",
        "bannerHide 2", // the reason line, hidden whether it was shown or not
    };
    EXPECT_EQ(controls.log, crashed);
    // A reason comes after the banner, in the line under it, in the banner's colour.
    controls.log.clear();
    view.ShowEndBanner(Outcome::Landed, "landed at vy -1.2");
    const std::vector<std::string> landed = {"banner 0 We have a winner!!",
                                             "banner 1 Landing module!!",
                                             "colour 0 0,128,0",
                                             "colour 1 0,128,0",
                                             "bannerShow 0",
                                             "bannerShow 1",
                                             "banner 2 landed at vy -1.2",
                                             "colour 2 0,128,0",
                                             "bannerShow 2"};
    EXPECT_EQ(controls.log, landed);
}

// A reason wider than its 401 pixels comes in two lines, as even as they can be with the first
// within the line, so that the taken-over reason is shown whole.
TEST(BrokenReasonTest, AReasonWiderThanTheLineIsBrokenAtASpace) {
    // The same 6 pixels a character as charWidth in the view test below, so 66 characters are the
    // most that fit: 396 pixels against 402 for 67.
    const auto width = [](const std::string& t) { return 6 * static_cast<int>(t.size()); };
    const std::string fits(66, 'x');  // 396 pixels
    const std::string wide(67, 'x');  // 402 pixels, no space
    const std::string sixty(60, 'y'); // 360 pixels
    const struct {
        std::string reason;
        std::string shown;
    } rows[] = {
        {"", ""},
        {"landed at vy -1.2", "landed at vy -1.2"},
        {fits, fits},
        {wide, wide},
        {sixty + " abc def", sixty + "\nabc def"},
        {"ab " + sixty + "yyyy cd", "ab\n" + sixty + "yyyy cd"}, // the only first that fits
        {sixty + " " + sixty, sixty + "\n" + sixty},
        {wide + " short", wide + "\nshort"}, // no first line fits: the first space
        {"Another window or tab started a game on this server; this one has ended.",
         "Another window or tab started a game\non this server; this one has ended."},
    };
    // In the row with ab, the last space would make a first line of 67 characters, 402 pixels, so
    // the break falls after ab. The second line is then 402 pixels wide itself: the limit decides
    // about the first line. For sixty with abc def both breaks fit, and 60 to 7 characters is more
    // even than 64 to 3.
    for (const auto& row : rows)
        EXPECT_EQ(BrokenReason(row.reason, width), row.shown) << row.reason;
}

// The 72 characters measure 432 pixels, and the break after game leaves 36 and 35. Outcome::Lost
// sets neither banner line, just the reason in maroon.
TEST_F(LanderViewTest, ALongReasonGoesToTheLineInTwo) {
    controls.charWidth = 6;
    view.ShowEndBanner(Outcome::Lost,
                       "Another window or tab started a game on this server; this one has ended.");
    EXPECT_EQ(controls.log,
              (std::vector<std::string>{"banner 2 Another window or tab started a game\non this "
                                        "server; this one has ended.",
                                        "colour 2 128,0,0", "bannerShow 2"}));
}

// Places are held between -kFarAway and kFarAway, widths between 0 and kFarAway. A negative width,
// as swapped pad edges give, therefore becomes 0, while a negative place such as -50 is kept.
TEST(ShownPlacesTest, FarPlacesAreHeldAndAnEmptyPadIsNotDrawn) {
    struct Case {
        std::int32_t value;
        std::int32_t place; // ShownPlace
        std::int32_t width; // ShownPadWidth
    };
    for (const Case c : {Case{180, 180, 180}, Case{-50, -50, 0}, Case{0, 0, 0},
                         Case{kFarAway + 1, kFarAway, kFarAway}, Case{INT_MAX, kFarAway, kFarAway},
                         Case{INT_MIN, -kFarAway, 0}}) {
        EXPECT_EQ(ShownPlace(c.value), c.place) << c.value;
        EXPECT_EQ(ShownPadWidth(c.value), c.width) << c.value;
    }
}

} // namespace
} // namespace orbelin
