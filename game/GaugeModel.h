// The fuel gauge's values and drawing rules, without a toolkit: the scale, the level and the
// shown percentage with their setting rules, and where the bar and the percentage text go.
#pragma once

#include "game/Rgb.h"

#include <array>
#include <cstdint>
#include <string>

namespace orbelin {

// The gauge's fixed size and its inner area (inside the one-pixel frame).
inline constexpr int kGaugeWidth = 41;
inline constexpr int kGaugeHeight = 100;
inline constexpr int kGaugeInnerLeft = 1;
inline constexpr int kGaugeInnerRight = 39; // last inner column
inline constexpr int kGaugeInnerTop = 1;
inline constexpr int kGaugeInnerBottom = 98;                                     // last inner row
inline constexpr int kGaugeInnerWidth = kGaugeInnerRight - kGaugeInnerLeft + 1;  // 39
inline constexpr int kGaugeInnerHeight = kGaugeInnerBottom - kGaugeInnerTop + 1; // 98

// Its colours: the frame and BackColor black, ForeColor olive. The percentage is white laid over
// the picture by an exclusive-or of colour values (white over black, 127,127,255 over olive).
inline constexpr Rgb kGaugeFrameColour = kBlack;
inline constexpr Rgb kGaugeBackColour = kBlack;
inline constexpr Rgb kGaugeForeColour = kOlive;
inline constexpr Rgb kGaugeTextColour = kWhite;

class GaugeModel {
public:
    std::int32_t MinValue() const { return 0; }
    std::int32_t MaxValue() const { return maxValue_; }
    std::int32_t Progress() const { return progress_; }
    // 100 * (Progress - MinValue) / (MaxValue - MinValue), truncated; 0 for an empty scale.
    std::int32_t PercentDone() const;

    // Each returns true when the gauge has to be repainted. setMaxValue throws
    // EInvalidOperation "Value must be between 1 and 2147483647" for a value below MinValue.
    bool setMaxValue(std::int32_t value);
    bool setProgress(std::int32_t value);

private:
    std::int32_t maxValue_ = 100;
    std::int32_t progress_ = 0;
};

// The percentage as the gauge writes it: "%d%%".
std::string GaugeText(std::int32_t percentDone);

// A rectangle of the gauge, from its top-left corner, and a fill of one in a colour.
struct GaugeRect {
    int left = 0, top = 0, width = 0, height = 0;
};
struct GaugeFill {
    GaugeRect rect;
    Rgb colour;
};
// The inner area, inside the frame; the text is clipped to it.
inline constexpr GaugeRect kGaugeInnerRect{kGaugeInnerLeft, kGaugeInnerTop, kGaugeInnerWidth,
                                           kGaugeInnerHeight};

struct GaugeLayout {
    int barHeight = 0; // rows of the bar, filled from row 98 upwards
    int barTop = 99;   // first row of the bar (99 when there is none)
    int textLeft = 0;  // the text's top-left corner, from the gauge's top-left corner
    int textTop = 0;
    // What is painted under the text, in this order: the whole gauge in the frame colour, the
    // inner area in the back colour, the bar in the fore colour (empty when there is none).
    std::array<GaugeFill, 3> fills;
};

// Where the bar and a text of the given size stand for a percentage.
GaugeLayout LayOutGauge(std::int32_t percentDone, int textWidth, int textHeight);

} // namespace orbelin
