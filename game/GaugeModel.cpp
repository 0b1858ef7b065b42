/*
 * Keeps a level on a scale that starts at 0, reduces it to a whole percentage, and works out from
 * that percentage where the bar and its text go. The setters report whether a repaint is due; the
 * layout keeps no state and needs the text's size measured beforehand. A new maximum must be set
 * before a level above the old one, or the level is cut.
 */
#include "game/GaugeModel.h"

#include "game/Errors.h"

#include <algorithm>
#include <limits>

namespace orbelin {

std::int32_t GaugeModel::PercentDone() const {
    const std::int64_t range = std::int64_t{maxValue_} - MinValue();
    if (range == 0)
        return 0;
    // Worked in 64 bits, since 100 times a large level overflows 32.
    return static_cast<std::int32_t>(100 * (std::int64_t{progress_} - MinValue()) / range);
}

bool GaugeModel::setMaxValue(std::int32_t value) {
    if (value == maxValue_)
        return false;
    if (value < MinValue())
        throw EInvalidOperation("Value must be between " + std::to_string(MinValue() + 1) +
                                " and " + std::to_string(std::numeric_limits<std::int32_t>::max()));
    maxValue_ = value;
    progress_ = std::min(progress_, maxValue_);
    return true;
}

bool GaugeModel::setProgress(std::int32_t value) {
    const std::int32_t level = std::clamp(value, MinValue(), maxValue_);
    if (level == progress_)
        return false;
    // The level is stored either way, but on a scale of 1000 a step from 500 to 505 stays at 50%
    // and asks for no repaint.
    const std::int32_t before = PercentDone();
    progress_ = level;
    return PercentDone() != before;
}

std::string GaugeText(std::int32_t percentDone) {
    return std::to_string(percentDone) + "%";
}

namespace {
// The gauge scales its bar and centres its text over its size less the frame's far edge (the
// rectangle from its top-left corner to its last column and row but one).
constexpr int kSpanWidth = kGaugeWidth - 1;   // 40
constexpr int kSpanHeight = kGaugeHeight - 1; // 99
} // namespace

GaugeLayout LayOutGauge(std::int32_t percentDone, int textWidth, int textHeight) {
    GaugeLayout layout;
    // At 50% this gives 49 rows starting at row 50; at 100% it gives 99, which the clamp cuts to
    // the 98 inner rows.
    const std::int64_t h = std::int64_t{kSpanHeight} * percentDone / 100;
    layout.barHeight = static_cast<int>(std::clamp<std::int64_t>(h, 0, kGaugeInnerHeight));
    layout.barTop = kGaugeInnerBottom + 1 - layout.barHeight;
    layout.textLeft = (kSpanWidth - textWidth) / 2;
    layout.textTop = (kSpanHeight - textHeight) / 2;
    layout.fills = {{
        {{0, 0, kGaugeWidth, kGaugeHeight}, kGaugeFrameColour},
        {kGaugeInnerRect, kGaugeBackColour},
        {{kGaugeInnerLeft, layout.barTop, kGaugeInnerWidth, layout.barHeight}, kGaugeForeColour},
    }};
    return layout;
}

} // namespace orbelin
