// The play area's kept settings: their state at opening, which changes call for a repaint, and
// the order the parts are painted in.
#include "game/PlayAreaState.h"
#include "game/GameEnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbelin {
namespace {

TEST(PlayAreaState, OpensAsLaidOut) {
    // The callback is what asks for a repaint; this test only reads the state, so it does nothing.
    PlayAreaState state([] {});
    EXPECT_TRUE(state.picture(Picture::Modul).visible);
    EXPECT_EQ(state.picture(Picture::Modul).left, 160);
    EXPECT_EQ(state.picture(Picture::Modul).top, 72);
    EXPECT_EQ(state.picture(Picture::ModulNahoru).height, 50);
    for (Picture p : {Picture::ModulNahoru, Picture::ModulDoleva, Picture::ModulDoprava,
                      Picture::ModulNL, Picture::ModulNP, Picture::ModulWTF})
        EXPECT_FALSE(state.picture(p).visible);
    // The trailing spaces belong to the caption and are painted with it, as the expected calls of
    // the paint order test show.
    EXPECT_EQ(state.readOut(ReadOut::LabelX), "X:         ");
    EXPECT_EQ(state.readOut(ReadOut::LabelR), "R:    ");
    EXPECT_EQ(state.padLeft(), 100);
    EXPECT_EQ(state.padWidth(), 100);
    EXPECT_EQ(state.gauge().MaxValue(), 100);
    // The banner has its text before it is ever shown, so visibility alone decides whether the
    // player sees it.
    EXPECT_EQ(state.banner(BannerLine::Status1).caption, "Game Over");
    EXPECT_EQ(state.banner(BannerLine::Status2).colour, kMaroon);
    EXPECT_FALSE(state.banner(BannerLine::Status1).visible);
    EXPECT_EQ(state.banner(BannerLine::EndReason).caption, "");
}

// The rows share one state and build on each other, so their order matters: "moved to where it is"
// repeats the move before it, and the banner's caption counts 0 while hidden but 1 after the row
// that shows it.
TEST(PlayAreaState, OnlyAChangeThatShowsAsksForARepaint) {
    int changes = 0;
    PlayAreaState state([&] { ++changes; });
    struct Row {
        const char* what;
        std::function<void()> set;
        // Calls of the callback for this row alone, as the counter is set back to 0 before each
        // one.
        int changes;
    };
    const std::vector<Row> rows = {
        {"the shown picture moved", [&] { state.movePicture(Picture::Modul, 1, 2); }, 1},
        {"moved to where it is", [&] { state.movePicture(Picture::Modul, 1, 2); }, 0},
        {"a hidden picture moved", [&] { state.movePicture(Picture::ModulWTF, 5, 5); }, 0},
        {"a picture shown", [&] { state.setPictureVisible(Picture::ModulWTF, true); }, 1},
        {"shown again", [&] { state.setPictureVisible(Picture::ModulWTF, true); }, 0},
        {"a read-out", [&] { state.setReadOut(ReadOut::LabelX, "X: 1"); }, 1},
        {"the same read-out", [&] { state.setReadOut(ReadOut::LabelX, "X: 1"); }, 0},
        {"the pad moved", [&] { state.setPadLeft(7); }, 1},
        {"the pad's width", [&] { state.setPadWidth(7); }, 1},
        {"the gauge's level", [&] { state.setGaugeProgress(50); }, 1},
        {"the gauge's scale as it was", [&] { state.setGaugeMaxValue(100); }, 0},
        {"a hidden banner's caption",
         [&] { state.setBannerCaption(BannerLine::Status1, "Moon!!"); }, 0},
        {"a hidden banner's colour", [&] { state.setBannerColour(BannerLine::Status1, kGreen); },
         0},
        {"the banner shown", [&] { state.setBannerVisible(BannerLine::Status1, true); }, 1},
        {"a shown banner's caption", [&] { state.setBannerCaption(BannerLine::Status1, "Landed"); },
         1},
        {"a shown banner's colour", [&] { state.setBannerColour(BannerLine::Status1, kMaroon); },
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        changes = 0;
        row.set();
        EXPECT_EQ(changes, row.changes);
    }
    // The caption set last has replaced "Moon!!", and the colour change after it left the text
    // alone.
    EXPECT_EQ(state.banner(BannerLine::Status1).caption, "Landed");
}

// Writes down what it is asked to paint.
struct Recorder : PlayAreaPainter {
    std::vector<std::string> calls;
    int dots = 0;
    void clear(int width, int height) override {
        calls.push_back("clear " + std::to_string(width) + "x" + std::to_string(height));
    }
    void fill(int left, int top, int width, int height, Rgb) override {
        // Single dots are counted instead of listed, or the ground line would add 400 entries to
        // the expected calls. Both sides must be 1, so the pad drawn as 0x2 is still written down.
        if (width == 1 && height == 1) {
            ++dots;
            return;
        }
        calls.push_back("fill " + std::to_string(left) + "," + std::to_string(top) + " " +
                        std::to_string(width) + "x" + std::to_string(height));
    }
    void readOut(ReadOut, const std::string& caption, int left, int top) override {
        calls.push_back("readOut " + caption + " at " + std::to_string(left) + "," +
                        std::to_string(top));
    }
    void gauge(const GaugeModel& g) override {
        // Writes the share of the maximum and not the raw level; with the maximum at 100 a
        // progress of 25 gives 25 either way.
        calls.push_back("gauge " + std::to_string(g.PercentDone()));
    }
    void bannerLine(BannerLine line, const BannerLineState& b) override {
        calls.push_back("banner " + b.caption + " at " + std::to_string(BannerPlace(line).top));
    }
    void picture(Picture picture, int left, int top, int height) override {
        // The picture appears as its enum number, so reordering Picture changes the expected text:
        // ModulNahoru is 1.
        calls.push_back("picture " + std::to_string(static_cast<int>(picture)) + " at " +
                        std::to_string(left) + "," + std::to_string(top) + " " +
                        std::to_string(height));
    }
};

// What a page's live region says of the end: the lines the banner shows, as the view sets them.
TEST(PlayAreaState, EndTextIsWhatTheBannerShows) {
    PlayAreaState state([] {});
    // The view writes the banner into this state, and endText() reads it back from there, so the
    // two are tested together.
    LanderView view(state);
    EXPECT_EQ(state.endText(), "") << "hidden at opening, \"Game Over\" is never said";
    const std::string first(EndBannerFor(Outcome::Landed).first);
    // Shown lines are joined by a line break and empty ones leave no trace: a landing without a
    // reason ends after its second line. For Lost the reason stands alone, without the two lines
    // above it.
    const struct {
        Outcome outcome;
        const char* reason;
        std::string said;
    } rows[] = {
        {Outcome::Landed, "", first + "\nLanding module!!"},
        {Outcome::Crashed, "too fast: 3.5 down", first + "\nMoon!!\ntoo fast: 3.5 down"},
        {Outcome::Lost, "The server no longer knows this game. Start a new one.",
         "The server no longer knows this game. Start a new one."},
    };
    for (const auto& row : rows) {
        view.ShowEndBanner(row.outcome, row.reason);
        EXPECT_EQ(state.endText(), row.said) << row.reason;
        // All rows go through the same view, so hiding must silence every line. "Moon!!" left over
        // from the crash would otherwise be said with the Lost row.
        view.HideEndBanner();
        EXPECT_EQ(state.endText(), "") << "a new game says nothing";
    }
}

TEST(PlayAreaState, PaintsInItsOrderWithTheFuelReadOutLast) {
    PlayAreaState state([] {});
    // Modul is shown at opening; hidden here, it must be missing from the expected calls, where
    // only ModulNahoru appears.
    state.setPictureVisible(Picture::Modul, false);
    state.setPictureVisible(Picture::ModulNahoru, true);
    state.movePicture(Picture::ModulNahoru, 180, 1 << 30); // far below: held at kFarAway
    state.setReadOut(ReadOut::LabelP, "P: 50");
    state.setGaugeProgress(25);
    // Set while the line is hidden, the caption is kept and painted once the line is shown.
    state.setBannerCaption(BannerLine::Status2, "Moon!!");
    state.setBannerVisible(BannerLine::Status2, true);
    state.setPadLeft(40);
    // A negative width is painted as 0, which gives "fill 40,398 0x2" below. The pad covers the
    // bottom two rows, 398 and 399 of 400.
    state.setPadWidth(-3);
    Recorder r;
    PaintPlayArea(state, r, 400, 400);
    // The whole list is compared, so the order counts as well as the content. LabelP has its place
    // at 72, between Vy at 56 and L at 88, but comes after the picture, so the picture cannot
    // cover it.
    const std::vector<std::string> expected = {
        "clear 400x400",
        "fill 40,398 0x2",
        "readOut X:          at 8,8",
        "readOut Y:          at 8,24",
        "readOut Vx:          at 8,40",
        "readOut Vy:          at 8,56",
        "readOut L:      at 8,88",
        "readOut R:     at 8,104",
        "gauge 25",
        "banner Moon!! at 200",
        "picture 1 at 180," + std::to_string(kFarAway) + " 50",
        "readOut P: 50 at 8,72",
    };
    EXPECT_EQ(r.calls, expected);
    EXPECT_EQ(r.dots, 400); // 200 on each of the ground line's two rows
}

} // namespace
} // namespace orbelin
