/*
 * Turns the game's fields into calls on the play area's controls. Setting up places the pad and
 * fixes the gauge's scale; each drawing then moves the lander's picture and refreshes the
 * read-outs and the gauge level. The controller does both on a start reply, in that order, and
 * only draws on later state replies.
 */
#include "game/LanderView.h"

#include "game/NumberRules.h"

#include <algorithm>

namespace orbelin {

namespace {

// Wrapping 32-bit arithmetic: the low 32 bits, as the pixel rules use them.
std::int32_t Low32(std::int64_t value) {
    // Keeps the low half, so 4294967301 becomes 5.
    return static_cast<std::int32_t>(value);
}
std::int32_t Add32(std::int32_t a, std::int32_t b) {
    // Added as unsigned because signed overflow is undefined; 2147483647 plus 1 wraps to
    // -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t Sub32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

} // namespace

std::optional<Picture> ChoosePicture(const std::string& nahoru, const std::string& doleva,
                                     const std::string& doprava) {
    struct Row {
        const char* n;
        const char* l;
        const char* p;
        Picture picture;
    };
    // Left and right together without the main engine have no row, and neither do the empty
    // strings held before the first state tick; both give none.
    static constexpr Row rows[] = {
        {"0", "0", "0", Picture::Modul},       {"1", "0", "0", Picture::ModulNahoru},
        {"0", "1", "0", Picture::ModulDoleva}, {"0", "0", "1", Picture::ModulDoprava},
        {"1", "1", "0", Picture::ModulNL},     {"1", "0", "1", Picture::ModulNP},
        {"1", "1", "1", Picture::ModulWTF},
    };
    for (const Row& row : rows)
        if (nahoru == row.n && doleva == row.l && doprava == row.p)
            return row.picture;
    return std::nullopt;
}

std::int32_t PictureLeft(std::int32_t pixX) {
    return Sub32(pixX, 20);
}
std::int32_t PictureTop(std::int32_t pixY) {
    // PixY grows upward and tops grow downward from the play area's 400-pixel height: 308 gives
    // 72, which is 20 pixels above the lander's point.
    return Sub32(400, Add32(pixY, 20));
}

std::int32_t ShownPlace(std::int32_t place) {
    return std::clamp(place, -kFarAway, kFarAway);
}
std::int32_t ShownPadWidth(std::int32_t width) {
    // A right edge left of the left one gives a negative width, shown as 0.
    return std::clamp(width, 0, kFarAway);
}

void LanderView::DrawMyGame(const GameFields& f) {
    // Without a matching picture, the one shown before stays where it was, while the read-outs and
    // gauge still change.
    if (const auto chosen = ChoosePicture(f.Nahoru, f.Doleva, f.Doprava)) {
        controls_.movePicture(*chosen, PictureLeft(f.PixX), PictureTop(f.PixY));
        for (int i = 0; i < kPictureCount; ++i) {
            const auto picture = static_cast<Picture>(i);
            controls_.setPictureVisible(picture, picture == *chosen);
        }
    }
    controls_.setReadOut(ReadOut::LabelX, "X: " + RealToText(f.PosX));
    controls_.setReadOut(ReadOut::LabelY, "Y: " + RealToText(f.PosY));
    controls_.setReadOut(ReadOut::LabelVx, "Vx: " + RealToText(f.VelX));
    controls_.setReadOut(ReadOut::LabelVy, "Vy: " + RealToText(f.VelY));
    controls_.setReadOut(ReadOut::LabelP, "P: " + RealToText(f.Fuel));
    controls_.setGaugeProgress(Low32(RoundHalfEven(f.Fuel)));
}

void LanderView::SetUpGameView(const GameFields& f) {
    const std::int32_t a = Low32(RoundHalfEven(2 * f.PadLeft));
    controls_.setPadLeft(a);
    const std::int32_t b = Low32(RoundHalfEven(2 * f.PadRight));
    // Taken between the rounded edges so that the right edge lands on its own pixel: 50.2 and
    // 100.3 give 100 and 201, so 101 wide, where rounding the difference would give 100.
    controls_.setPadWidth(Sub32(b, a));
    controls_.setReadOut(ReadOut::LabelL, RealToText(f.PadLeft));
    controls_.setReadOut(ReadOut::LabelR, RealToText(f.PadRight));
    const std::int32_t fuel = Low32(RoundHalfEven(f.Fuel));
    // The maximum goes first because GaugeModel clamps a level to the maximum in force: 500 on a
    // scale of 100 would stay at 100.
    controls_.setGaugeMaxValue(fuel);
    controls_.setGaugeProgress(fuel);
}

void LanderView::ShowEndBanner(Outcome outcome, const std::string& reason) {
    const EndBanner banner = EndBannerFor(outcome);
    // A lost game has empty lines, so both stay as they are and only the reason appears, in the
    // outcome's colour.
    if (!banner.first.empty()) {
        controls_.setBannerCaption(BannerLine::Status1, std::string(banner.first));
        controls_.setBannerCaption(BannerLine::Status2, std::string(banner.second));
        controls_.setBannerColour(BannerLine::Status1, banner.colour);
        controls_.setBannerColour(BannerLine::Status2, banner.colour);
        controls_.setBannerVisible(BannerLine::Status1, true);
        controls_.setBannerVisible(BannerLine::Status2, true);
    }
    if (reason.empty())
        return;
    controls_.setBannerCaption(BannerLine::EndReason, reason);
    controls_.setBannerColour(BannerLine::EndReason, banner.colour);
    controls_.setBannerVisible(BannerLine::EndReason, true);
}

void LanderView::HideEndBanner() {
    controls_.setBannerVisible(BannerLine::Status1, false);
    controls_.setBannerVisible(BannerLine::Status2, false);
    controls_.setBannerVisible(BannerLine::EndReason, false);
}

} // namespace orbelin
