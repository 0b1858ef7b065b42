/*
 * Drives a play area through the game's view and checks what comes out, both as widget state
 * (position, caption, hidden or not) and as pixels of a grabbed image. A test fills in the game
 * fields, has the view draw them, and the view passes the result through the controls to the
 * widgets. Expected pixels are given in the coordinates of a 400 by 400 area, with y growing
 * downwards, and the lander's pictures are compared with the images their own widgets hold. The
 * last test counts paint events instead, to pin down which widgets a drawing may leave alone.
 */
#include "ui/PlayArea.h"
#include "TestSupport.h"
#include "game/LanderView.h"
#include "game/NumberRules.h"
#include "ui/QtLanderControls.h"

#include <gtest/gtest.h>

namespace orbelin::ui {
namespace {

const QColor kBlackPx(0, 0, 0), kWhitePx(255, 255, 255);

// Holds one chain of objects: the controls are built on the area and the view on the controls.
// Members are constructed in the order of their declaration, so area, controls and view must stay
// in that order.
class PlayAreaTest : public ::testing::Test {
protected:
    PlayAreaTest() : area(nullptr), controls(area), view(controls) {
        // The pixel positions in the tests and the clipping in ShowsPicture count on this size.
        area.resize(400, 400);
        // The direction flags are texts; "0" in each is the state in which the plain Modul picture
        // is drawn.
        fields.Nahoru = fields.Doleva = fields.Doprava = "0";
    }

    // True when the play area shows the picture at (left, top), clipped to the area.
    bool ShowsPicture(const QImage& shot, const QImage& picture, int left, int top) {
        // Keeps a picture that lies wholly outside the area from passing without a single pixel
        // compared.
        int compared = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const int ax = left + x, ay = top + y;
                if (ax < 0 || ay < 0 || ax >= 400 || ay >= 400)
                    continue;
                if (shot.pixelColor(ax, ay) != picture.pixelColor(x, y))
                    return false;
                ++compared;
            }
        return compared > 0;
    }

    // Asks isHidden() and not isVisible(): most tests leave the area itself unshown, and a child
    // of an unshown parent is not visible even when nothing has hidden it.
    std::vector<ImageControl*> ShownPictures() const {
        std::vector<ImageControl*> shown;
        for (ImageControl* p : area.pictures())
            if (!p->isHidden())
                shown.push_back(p);
        return shown;
    }

    PlayArea area;
    QtLanderControls controls;
    LanderView view;
    GameFields fields;
};

// Looks at the area as constructed, before the view has drawn anything.
TEST_F(PlayAreaTest, OpeningLayout) {
    const QImage shot = test::Grab(&area);
    EXPECT_EQ(ShownPictures(), std::vector<ImageControl*>{area.Modul});
    ASSERT_FALSE(area.Modul->picture().isNull()) << "the pictures are built in";
    EXPECT_TRUE(ShowsPicture(shot, area.Modul->picture(), 160, 72));
    EXPECT_TRUE(area.Status1->isHidden());
    EXPECT_TRUE(area.Status2->isHidden());
    EXPECT_TRUE(area.EndReason->isHidden());
    // The pad from 100 to 199 solid, the ground line dotted beside it.
    for (int x = 100; x <= 199; ++x)
        for (int y : {398, 399})
            EXPECT_EQ(shot.pixelColor(x, y), kBlackPx) << x;
    // Even columns are black and odd ones white, so 99 is a gap right before the pad and 200 a dot
    // right after it.
    for (int x : {0, 1, 98, 99, 200, 201, 398, 399})
        for (int y : {398, 399})
            EXPECT_EQ(shot.pixelColor(x, y), x % 2 == 0 ? kBlackPx : kWhitePx) << x;
    // Column 200 is a dot in rows 398 and 399; white here shows that the line is two rows high.
    EXPECT_EQ(shot.pixelColor(200, 397), kWhitePx);
}

TEST_F(PlayAreaTest, PadFromItsEdges) {
    struct Case {
        double left, right;
    };
    // The spans are 20 and 19.5, and both must give the same pad, 40 pixels wide from column 100.
    for (const Case c : {Case{50, 70}, Case{50.25, 69.75}}) {
        // The separator outlives the call, so it is put back right after the view has made its
        // captions; otherwise later tests would read numbers with a comma.
        SetDecimalSeparator(",");
        fields.PadLeft = c.left;
        fields.PadRight = c.right;
        fields.Fuel = 100;
        view.SetUpGameView(fields);
        SetDecimalSeparator(".");
        EXPECT_EQ(area.Plocha->geometry(), QRect(100, 398, 40, 2));
        const QImage shot = test::Grab(&area);
        for (int x = 100; x <= 139; ++x)
            EXPECT_EQ(shot.pixelColor(x, 399), kBlackPx) << x;
        // Beyond the pad's new right edge the ground line's dots come back.
        EXPECT_EQ(shot.pixelColor(141, 398), kWhitePx);
        // Column 199 ended the opening pad. Being odd it is a gap in the dots, so black here would
        // be a remnant of the wider pad.
        EXPECT_EQ(shot.pixelColor(199, 399), kWhitePx);
        EXPECT_EQ(shot.pixelColor(99, 398), kWhitePx);
    }
    // These captions come from the loop's second case, and keep their comma though the separator
    // is a point again.
    EXPECT_EQ(area.LabelL->caption(), "50,25");
    EXPECT_EQ(area.LabelR->caption(), "69,75");
    EXPECT_EQ(area.LabelL->pos(), QPoint(8, 88));
}

TEST_F(PlayAreaTest, PlacingTheLander) {
    struct Case {
        int pixX, pixY, left, top;
    };
    // The expected place is left = pixX - 20 and top = 380 - pixY: 200, 300 gives 180, 80, and
    // pixY 0 puts the top at 380, so that the picture runs past the area's bottom.
    for (const Case c : {Case{200, 300, 180, 80}, Case{200, 0, 180, 380}, Case{-30, 300, -50, 80},
                         Case{10, 200, -10, 180}}) {
        fields.PixX = c.pixX;
        fields.PixY = c.pixY;
        view.DrawMyGame(fields);
        EXPECT_EQ(area.Modul->pos(), QPoint(c.left, c.top)) << c.pixX << "," << c.pixY;
        const QImage shot = test::Grab(&area);
        // At -50 no column of the picture reaches the area, and ShowsPicture would return false
        // for want of pixels to compare.
        if (c.left > -40)
            EXPECT_TRUE(ShowsPicture(shot, area.Modul->picture(), c.left, c.top));
        if (c.pixY == 0) // the picture covers the ground line, white square and all
            EXPECT_EQ(shot.pixelColor(181, 398), area.Modul->picture().pixelColor(1, 18));
    }
    // A far-off place is kept far off.
    fields.PixX = 2147483647;
    view.DrawMyGame(fields);
    EXPECT_GT(area.Modul->x(), 400);
}

TEST_F(PlayAreaTest, TheLanderCoversTheReadOutsButTheFuels) {
    area.show();
    fields.Fuel = 250;
    fields.PixX = 200;
    fields.PixY = 300;
    view.DrawMyGame(fields);
    const QImage apart = test::Grab(&area);
    // Over Vy, P and L: the picture at 8, 60.
    fields.PixX = 28;
    fields.PixY = 320;
    view.DrawMyGame(fields);
    const QImage over = test::Grab(&area);
    // Inside this rectangle the second shot must equal the first, background included, so the
    // read-out hides the picture beneath it; outside it the picture's own pixels must show.
    const QRect fuel = area.LabelP->geometry();
    const QImage& picture = area.Modul->picture();
    int text = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QPoint at(8 + x, 60 + y);
            if (!fuel.contains(at)) {
                ASSERT_EQ(over.pixelColor(at), picture.pixelColor(x, y)) << x << "," << y;
            } else {
                ASSERT_EQ(over.pixelColor(at), apart.pixelColor(at)) << x << "," << y;
                text += apart.pixelColor(at) != kWhitePx;
            }
        }
    EXPECT_GT(text, 20) << "the fuel's read-out shows its text over the picture";
    // Counted in the first shot, to prove that there was text for the picture to cover; over blank
    // labels the comparison above would say little.
    int covered = 0; // text of Vy and L where the picture now lies
    for (int y : {60, 61, 62, 63, 64, 65, 66, 67, 88, 89, 90, 91, 92, 93, 94, 95})
        for (int x = 8; x < 48; ++x)
            covered += apart.pixelColor(x, y) != kWhitePx;
    EXPECT_GT(covered, 0);
}

TEST_F(PlayAreaTest, OnePictureShownAtATime) {
    fields.Nahoru = "1";
    fields.Doprava = "1";
    fields.PixX = 200;
    fields.PixY = 300;
    view.DrawMyGame(fields);
    EXPECT_EQ(ShownPictures(), std::vector<ImageControl*>{area.ModulNP});
    QImage shot = test::Grab(&area);
    EXPECT_TRUE(ShowsPicture(shot, area.ModulNP->picture(), 180, 80));
    EXPECT_EQ(area.ModulNP->size(), QSize(40, 50));

    fields.Nahoru = fields.Doprava = "0";
    fields.PixX = 100;
    view.DrawMyGame(fields);
    EXPECT_EQ(ShownPictures(), std::vector<ImageControl*>{area.Modul});
    EXPECT_EQ(area.ModulNP->pos(), QPoint(180, 80)) << "hidden where it was";
    shot = test::Grab(&area);
    EXPECT_TRUE(ShowsPicture(shot, area.Modul->picture(), 80, 80));
    // The area that the hidden 40 by 50 picture took up must be white again; the new one ends at
    // column 119, well clear of it.
    for (int y = 80; y < 130; ++y)
        for (int x = 180; x < 220; ++x)
            ASSERT_EQ(shot.pixelColor(x, y), kWhitePx) << x << "," << y;

    // Flags without a picture leave the shown one where it is.
    fields.Doleva = fields.Doprava = "1";
    // Drawn normally, this would put the picture at 280; it has to stay at 80.
    fields.PixX = 300;
    view.DrawMyGame(fields);
    EXPECT_EQ(ShownPictures(), std::vector<ImageControl*>{area.Modul});
    EXPECT_EQ(area.Modul->pos(), QPoint(80, 80));
}

TEST_F(PlayAreaTest, EndBannerColoursAndTheReasonLine) {
    // Colour counts in the rows from top to bottom: those of the pixels in the colour, and of
    // any other hue (the lander's grey edges, if it is near, count as neither).
    auto count = [&](const QColor& colour, int top, int bottom) {
        const QImage shot = test::Grab(&area);
        int coloured = 0, other = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 400; ++x) {
                // Text edges blended with white keep their hue, so they count as neither. Grey has
                // the hue -1, which is 121 away from green's 120; the saturation test keeps it out
                // of the other hues.
                const QColor px = shot.pixelColor(x, y);
                if (px == colour)
                    ++coloured;
                else if (px != kWhitePx && px.saturation() > 0 &&
                         std::abs(px.hue() - colour.hue()) > 10)
                    ++other;
            }
        return std::make_pair(coloured, other);
    };
    struct Case {
        Outcome outcome;
        const char* second;
        QColor colour;
        const char* reason;
    };
    for (const Case c :
         {Case{Outcome::Landed, "Landing module!!", QColor(0, 128, 0), ""},
          Case{Outcome::Crashed, "Moon!!", QColor(128, 0, 0), ""},
          Case{Outcome::Landed, "Landing module!!", QColor(0, 128, 0), "landed at vy -1.2"},
          Case{Outcome::Crashed, "Moon!!", QColor(128, 0, 0), "vy -7.5 beyond 2 at touchdown"}}) {
        SCOPED_TRACE(c.reason);
        // Each case starts from a hidden banner, so a reason line left showing by the case before
        // cannot pass for this one's.
        view.HideEndBanner();
        view.ShowEndBanner(c.outcome, c.reason);
        EXPECT_EQ(area.Status2->caption(), QString::fromLatin1(c.second));
        const auto [coloured, other] = count(c.colour, 168, 232);
        EXPECT_GT(coloured, 200);
        // Green left over in a red case is 120 degrees off in hue and would be counted here.
        EXPECT_EQ(other, 0);
        // The reason's line under the banner, in its colour; nothing there without a reason.
        const auto [reasonColoured, reasonOther] = count(c.colour, 232, 248);
        EXPECT_EQ(area.EndReason->isHidden(), *c.reason == '\0');
        if (*c.reason != '\0') {
            EXPECT_EQ(area.EndReason->caption(), QString::fromLatin1(c.reason));
            EXPECT_GT(reasonColoured, 20);
        } else {
            EXPECT_EQ(reasonColoured, 0);
        }
        EXPECT_EQ(reasonOther, 0);
    }
    view.HideEndBanner();
    EXPECT_TRUE(area.Status1->isHidden());
    EXPECT_TRUE(area.Status2->isHidden());
    EXPECT_TRUE(area.EndReason->isHidden());
    const QImage shot = test::Grab(&area);
    // Row 185 crosses the banner and row 240 the reason's line.
    for (int x = 0; x < 400; ++x) {
        ASSERT_EQ(shot.pixelColor(x, 185), kWhitePx) << x;
        ASSERT_EQ(shot.pixelColor(x, 240), kWhitePx) << x;
    }
}

TEST_F(PlayAreaTest, ReadOutsAreSizedToTheirText) {
    fields.PosX = 123456.5;
    view.DrawMyGame(fields);
    const QFontMetrics metrics(area.LabelX->font());
    EXPECT_EQ(area.LabelX->caption(), "X: 123456.5");
    EXPECT_EQ(area.LabelX->geometry(),
              QRect(8, 8, metrics.horizontalAdvance("X: 123456.5"), metrics.height()));
}

TEST_F(PlayAreaTest, UnchangedDrawingRepaintsNothing) {
    area.show();
    fields.PixX = 200;
    fields.PixY = 300;
    fields.Fuel = 250;
    fields.PadLeft = 50;
    fields.PadRight = 70;
    view.SetUpGameView(fields);
    view.DrawMyGame(fields);
    // Lets the paints due from showing and first drawing happen before the counter watches, or
    // they would be counted as repaints.
    test::Settle();
    test::PaintCounter counter;
    counter.watch(&area);
    for (QObject* child : area.children())
        if (auto* w = qobject_cast<QWidget*>(child))
            counter.watch(w);

    // The same fields again, through both calls, must not cause a single paint event in the area
    // or its direct children.
    view.DrawMyGame(fields);
    view.SetUpGameView(fields);
    test::Settle();
    EXPECT_EQ(counter.total(), 0);

    // The fuel changes within the same percent: the gauge stays; the read-out changes.
    fields.Fuel = 251;
    view.DrawMyGame(fields);
    test::Settle();
    EXPECT_EQ(counter.count(area.Palivo), 0);
    EXPECT_GT(counter.count(area.LabelP), 0);

    // Drops the paints of the fuel change, so that the counts below belong to the move alone.
    counter.reset();
    // Moves the picture from 180 to 190. PosX, which the X read-out shows, stays as it was, so
    // LabelX has nothing new to paint.
    fields.PixX = 210;
    view.DrawMyGame(fields);
    test::Settle();
    // The toolkit may move the opaque picture's pixels and paint only what it uncovered.
    EXPECT_GT(counter.total(), 0);
    EXPECT_EQ(counter.count(area.LabelX), 0);
    EXPECT_EQ(counter.count(area.Palivo), 0);
}

} // namespace
} // namespace orbelin::ui
