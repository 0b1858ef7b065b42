/*
 * Turns the game's fields into settings of the window's controls and holds no state beyond the
 * reference to them. SetUpGameView places the pad and scales the gauge from the fields, while
 * DrawMyGame moves the lander picture and refreshes the read-outs and the gauge level.
 * ShowEndBanner and HideEndBanner switch the closing texts, with BrokenReason splitting a long
 * reason first. Pixel values are rounded, cut to 32 bits and then combined with wrapping
 * arithmetic, so extreme inputs give odd places but no signed overflow.
 */
#include "game/LanderView.h"

#include "game/FormLayout.h"
#include "game/NumberRules.h"

#include <algorithm>

namespace orbelin {

namespace {

// Wrapping 32-bit arithmetic: the low 32 bits, as the pixel rules use them.
std::int32_t Low32(std::int64_t value) {
    // The conversion keeps the value modulo 2^32: 4294967301 becomes 5.
    return static_cast<std::int32_t>(value);
}
std::int32_t Add32(std::int32_t a, std::int32_t b) {
    // The sum is taken unsigned because overflow of signed integers is undefined behaviour.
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
    // PixY grows upward and control tops grow downward, hence the subtraction: a PixY of 100 gives
    // 400 - 120 = 280, which is 20 above the lander point at 300.
    return Sub32(400, Add32(pixY, 20));
}

std::int32_t ShownPlace(std::int32_t place) {
    return std::clamp(place, -kFarAway, kFarAway);
}
std::int32_t ShownPadWidth(std::int32_t width) {
    return std::clamp(width, 0, kFarAway);
}

void LanderView::DrawMyGame(const GameFields& f) {
    // With no matching picture, both place and visibility stay as they were, but the read-outs and
    // gauge below are still updated.
    if (const auto chosen = ChoosePicture(f.Nahoru, f.Doleva, f.Doprava)) {
        controls_.movePicture(*chosen, PictureLeft(f.PixX), PictureTop(f.PixY));
        for (int i = 0; i < kPictureCount; ++i) {
            // The cast relies on Picture's values running from 0 to kPictureCount - 1 without
            // gaps.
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
    // The width is the difference of the two rounded edges, so the right edge lands on its own
    // rounded pixel: edges 30 and 45 give left 60 and width 30.
    controls_.setPadWidth(Sub32(b, a));
    controls_.setReadOut(ReadOut::LabelL, RealToText(f.PadLeft));
    controls_.setReadOut(ReadOut::LabelR, RealToText(f.PadRight));
    const std::int32_t fuel = Low32(RoundHalfEven(f.Fuel));
    // The maximum goes first so that the level is set against the new scale. If this throws, as
    // for negative fuel, the pad and its labels are already changed.
    controls_.setGaugeMaxValue(fuel);
    controls_.setGaugeProgress(fuel);
}

std::string BrokenReason(const std::string& reason,
                         const std::function<int(const std::string&)>& width) {
    if (width(reason) <= layout::EndReason.width)
        return reason;
    // The space whose two lines are the most even, among those that leave the first within
    // the line; the first space when there is none.
    std::size_t at = reason.find(' ');
    int best = -1; // the wider of the two lines at the best space so far
    // With a limit of 10 and one unit per character, "aa bb cccc dd" scores 10, 7 and 10 at its
    // three spaces and breaks after "bb".
    for (std::size_t space = at; space != std::string::npos; space = reason.find(' ', space + 1)) {
        const int first = width(reason.substr(0, space));
        // Later spaces only lengthen the first line, so the search can end here.
        if (first > layout::EndReason.width)
            break;
        const int wider = std::max(first, width(reason.substr(space + 1)));
        // The strict comparison keeps the earlier space on a tie.
        if (best < 0 || wider < best) {
            best = wider;
            at = space;
        }
    }
    if (at == std::string::npos)
        return reason;
    return reason.substr(0, at) + "\n" + reason.substr(at + 1);
}

void LanderView::ShowEndBanner(Outcome outcome, const std::string& reason) {
    const EndBanner banner = EndBannerFor(outcome);
    if (!banner.first.empty()) {
        controls_.setBannerCaption(BannerLine::Status1, std::string(banner.first));
        controls_.setBannerCaption(BannerLine::Status2, std::string(banner.second));
        controls_.setBannerColour(BannerLine::Status1, banner.colour);
        controls_.setBannerColour(BannerLine::Status2, banner.colour);
        controls_.setBannerVisible(BannerLine::Status1, true);
        controls_.setBannerVisible(BannerLine::Status2, true);
    }
    // The reason line is left untouched here, so one shown earlier stays until HideEndBanner.
    if (reason.empty())
        return;
    controls_.setBannerCaption(BannerLine::EndReason,
                               BrokenReason(reason, [this](const std::string& t) {
                                   return controls_.reasonTextWidth(t);
                               }));
    controls_.setBannerColour(BannerLine::EndReason, banner.colour);
    controls_.setBannerVisible(BannerLine::EndReason, true);
}

void LanderView::HideEndBanner() {
    controls_.setBannerVisible(BannerLine::Status1, false);
    controls_.setBannerVisible(BannerLine::Status2, false);
    controls_.setBannerVisible(BannerLine::EndReason, false);
}

} // namespace orbelin
