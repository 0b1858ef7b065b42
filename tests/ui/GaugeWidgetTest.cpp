#include "TestSupport.h"
#include "game/GaugeModel.h"
#include "ui/Fonts.h"
#include "ui/Gauge.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

namespace orbelin::ui {
namespace {

const QColor kBlackPx(0, 0, 0), kOlivePx(128, 128, 0), kWhitePx(255, 255, 255),
    kInvOlivePx(127, 127, 255);

struct GaugeCase {
    const char* name;
    int start;     // scale and first level, as a game opens
    int level;     // then the level a drawing sets
    int percent;   // the percentage shown
    int barHeight; // rows of olive
};

// The examples of a game: starting fuel 500, then 500, 250, 2.4 (level 2), -1 and 600; and a
// starting fuel of 0.5, which rounds to an empty scale.
const GaugeCase kCases[] = {
    {"full", 500, 500, 100, 98}, {"half", 500, 250, 50, 49},   {"level2", 500, 2, 0, 0},
    {"below", 500, -1, 0, 0},    {"above", 500, 600, 100, 98}, {"emptyScale", 0, 250, 0, 0},
};

TEST(GaugeWidget, FrameBarAndExclusiveOrText) {
    for (const GaugeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Gauge gauge(nullptr);
        gauge.resize(kGaugeWidth, kGaugeHeight);
        gauge.setMaxValue(c.start);
        gauge.setProgress(c.start);
        gauge.setProgress(c.level);
        ASSERT_EQ(gauge.PercentDone(), c.percent);
        const QImage image = test::Grab(&gauge);
        ASSERT_EQ(image.size(), QSize(41, 100));

        // The one-pixel frame is black all round.
        for (int x = 0; x < 41; ++x) {
            EXPECT_EQ(test::At(image, x, 0), kBlackPx) << x;
            EXPECT_EQ(test::At(image, x, 99), kBlackPx) << x;
        }
        for (int y = 0; y < 100; ++y) {
            EXPECT_EQ(test::At(image, 0, y), kBlackPx) << y;
            EXPECT_EQ(test::At(image, 40, y), kBlackPx) << y;
        }

        // Inside: black or white above the bar, olive or its inverse in it; nothing else.
        const int barTop = 99 - c.barHeight;
        int textPixels = 0, textInBar = 0;
        QRect textBox;
        for (int y = 1; y <= 98; ++y)
            for (int x = 1; x <= 39; ++x) {
                const QColor px = test::At(image, x, y);
                const bool inBar = y >= barTop;
                const QColor plain = inBar ? kOlivePx : kBlackPx;
                const QColor text = inBar ? kInvOlivePx : kWhitePx;
                ASSERT_TRUE(px == plain || px == text)
                    << x << "," << y << " " << px.red() << " " << px.green() << " " << px.blue();
                if (px == text) {
                    ++textPixels;
                    textInBar += inBar;
                    textBox |= QRect(x, y, 1, 1);
                }
            }
        // The bar's edges: its first row olive at both sides, the row above it black.
        if (c.barHeight > 0) {
            EXPECT_EQ(test::At(image, 1, barTop), kOlivePx);
            EXPECT_EQ(test::At(image, 39, 98), kOlivePx);
        }
        EXPECT_EQ(test::At(image, 1, barTop - 1), kBlackPx);

        // The text stands where the rule puts it: centred by its measured size.
        const QFontMetrics metrics(gaugeFont());
        const QString label = QString::number(c.percent) + "%";
        const int left = (40 - metrics.horizontalAdvance(label)) / 2;
        const int top = (99 - metrics.height()) / 2;
        ASSERT_GT(textPixels, 10);
        EXPECT_GE(textBox.left(), left);
        EXPECT_LE(textBox.right(), left + metrics.horizontalAdvance(label));
        EXPECT_GE(textBox.top(), top);
        EXPECT_LE(textBox.bottom(), top + metrics.height());
        if (c.percent == 50)
            EXPECT_GT(textInBar, 0) << "the 50% text crosses the bar's top";
        if (c.percent == 100)
            EXPECT_EQ(textInBar, textPixels);
        if (c.barHeight == 0)
            EXPECT_EQ(textInBar, 0);
    }
}

TEST(GaugeWidget, OpensEmptyLabelledZero) {
    Gauge gauge(nullptr);
    EXPECT_EQ(gauge.MaxValue(), 100);
    EXPECT_EQ(gauge.Progress(), 0);
    const QImage opening = test::Grab(&gauge);
    gauge.setMaxValue(500);
    EXPECT_EQ(test::Grab(&gauge), opening) << "0% looks the same on any scale";
}

} // namespace
} // namespace orbelin::ui
