#include "game/GaugeModel.h"

#include "game/Errors.h"

#include <algorithm>
#include <limits>

namespace orbelin {

std::int32_t GaugeModel::PercentDone() const {
    const std::int64_t range = std::int64_t{maxValue_} - MinValue();
    if (range == 0)
        return 0;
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
    const std::int32_t before = PercentDone();
    progress_ = level;
    return PercentDone() != before;
}

std::string GaugeText(std::int32_t percentDone) {
    return std::to_string(percentDone) + "%";
}

GaugeLayout LayOutGauge(std::int32_t percentDone, int textWidth, int textHeight) {
    GaugeLayout layout;
    const std::int64_t h = std::int64_t{99} * percentDone / 100;
    layout.barHeight = static_cast<int>(std::clamp<std::int64_t>(h, 0, kGaugeInnerBottom));
    layout.barTop = kGaugeInnerBottom + 1 - layout.barHeight;
    layout.textLeft = (40 - textWidth) / 2;
    layout.textTop = (99 - textHeight) / 2;
    return layout;
}

} // namespace orbelin
