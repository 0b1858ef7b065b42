#include "game/GaugeModel.h"
#include "game/Errors.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace orbelin {
namespace {

// A game opens with scale and level both at the starting fuel, then each drawing sets the level.
struct GaugeCase {
    int start;
    int level;
    int progress;
    int percent;
};

TEST(GaugeModel, LevelsClampIntoTheScaleAndGiveTruncatedPercent) {
    const GaugeCase cases[] = {
        {500, 500, 500, 100},
        {500, 250, 250, 50},
        {500, 2, 2, 0},
        {500, -1, 0, 0},
        {500, 600, 500, 100},
        {0, 250, 0, 0},
        {0, -5, 0, 0},
        {3, 1, 1, 33},
        {3, 2, 2, 66},
        {INT_MAX, INT_MAX, INT_MAX, 100},
        {INT_MAX, INT_MAX - 1, INT_MAX - 1, 99},
    };
    for (const auto& c : cases) {
        GaugeModel gauge;
        gauge.setMaxValue(c.start);
        gauge.setProgress(c.start);
        gauge.setProgress(c.level);
        EXPECT_EQ(gauge.Progress(), c.progress) << c.start << " " << c.level;
        EXPECT_EQ(gauge.PercentDone(), c.percent) << c.start << " " << c.level;
    }
}

TEST(GaugeModel, OpensAtScale100LevelZero) {
    GaugeModel gauge;
    EXPECT_EQ(gauge.MinValue(), 0);
    EXPECT_EQ(gauge.MaxValue(), 100);
    EXPECT_EQ(gauge.Progress(), 0);
    EXPECT_EQ(gauge.PercentDone(), 0);
}

TEST(GaugeModel, ScaleBelowZeroFailsAndKeepsScaleAndLevel) {
    GaugeModel gauge;
    gauge.setMaxValue(500);
    gauge.setProgress(300);
    try {
        gauge.setMaxValue(-1);
        FAIL() << "no failure";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Value must be between 1 and 2147483647");
    }
    EXPECT_EQ(gauge.MaxValue(), 500);
    EXPECT_EQ(gauge.Progress(), 300);
    // The later drawings of that game clamp into the scale kept.
    gauge.setProgress(900);
    EXPECT_EQ(gauge.Progress(), 500);
}

TEST(GaugeModel, RepaintsOnlyWhenThePercentOrTheScaleChanges) {
    GaugeModel gauge;
    EXPECT_FALSE(gauge.setMaxValue(100)); // the same scale: nothing happens
    EXPECT_TRUE(gauge.setMaxValue(1000));
    EXPECT_TRUE(gauge.setProgress(1000));
    EXPECT_FALSE(gauge.setProgress(1000)); // the same level
    EXPECT_TRUE(gauge.setProgress(995));   // 100% to 99%
    EXPECT_EQ(gauge.PercentDone(), 99);
    EXPECT_FALSE(gauge.setProgress(991)); // a new level, still 99%
    EXPECT_TRUE(gauge.setProgress(989));
    EXPECT_EQ(gauge.PercentDone(), 98);
    // A lower scale lowers the level and repaints.
    EXPECT_TRUE(gauge.setMaxValue(500));
    EXPECT_EQ(gauge.Progress(), 500);
}

TEST(GaugeModel, BarHeightAndTextPlace) {
    struct Case {
        int percent, height, top;
    };
    for (const Case c : {Case{100, 98, 1}, Case{50, 49, 50}, Case{0, 0, 99}, Case{1, 0, 99},
                         Case{2, 1, 98}, Case{99, 98, 1}}) {
        const GaugeLayout layout = LayOutGauge(c.percent, 20, 13);
        EXPECT_EQ(layout.barHeight, c.height) << c.percent;
        EXPECT_EQ(layout.barTop, c.top) << c.percent;
    }
    const GaugeLayout layout = LayOutGauge(50, 21, 13);
    EXPECT_EQ(layout.textLeft, 9); // (40 - 21) / 2, truncated
    EXPECT_EQ(layout.textTop, 43); // (99 - 13) / 2
    EXPECT_EQ(LayOutGauge(0, 45, 13).textLeft, -2);
    // Under the text: the frame's black over the whole gauge, the black inner area inside it,
    // then the olive bar's rows from the bottom of the inner area.
    const auto fills = LayOutGauge(50, 21, 13).fills;
    const auto rect = [](const GaugeRect& r) {
        return std::vector<int>{r.left, r.top, r.width, r.height};
    };
    EXPECT_EQ(rect(fills[0].rect), (std::vector<int>{0, 0, 41, 100}));
    EXPECT_EQ(fills[0].colour, (Rgb{0, 0, 0}));
    EXPECT_EQ(rect(fills[1].rect), (std::vector<int>{1, 1, 39, 98}));
    EXPECT_EQ(fills[1].colour, (Rgb{0, 0, 0}));
    EXPECT_EQ(rect(fills[2].rect), (std::vector<int>{1, 50, 39, 49}));
    EXPECT_EQ(fills[2].colour, (Rgb{128, 128, 0}));
    EXPECT_EQ(LayOutGauge(0, 21, 13).fills[2].rect.height, 0) << "no bar at 0%";
    EXPECT_EQ(GaugeText(0), "0%");
    EXPECT_EQ(GaugeText(100), "100%");
}

} // namespace
} // namespace orbelin
