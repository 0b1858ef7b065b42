// The play area as a shell that paints it whole draws it (the Win32 window, the page): the
// settings the lander view gives, kept from their state at opening (the shared layout), a call
// when one that shows has changed, and the order of painting. The shell supplies the drawing of
// each part (PlayAreaPainter); a toolkit whose controls keep their own settings (Qt) needs none
// of it.
#pragma once

#include "game/FormLayout.h"
#include "game/GaugeModel.h"
#include "game/LanderView.h"
#include "game/Rgb.h"

#include <array>
#include <functional>
#include <string>

namespace orbelin {

struct PictureState {
    int left = 0, top = 0, height = 0; // as set: painted at ShownPlace of them
    bool visible = false;
};

struct BannerLineState {
    std::string caption;
    Rgb colour;
    bool visible = false;
};

class PlayAreaState : public LanderControls {
public:
    // changed is called whenever a setting that shows has changed (the area is to be repainted).
    explicit PlayAreaState(std::function<void()> changed);

    void movePicture(Picture picture, std::int32_t left, std::int32_t top) override;
    void setPictureVisible(Picture picture, bool visible) override;
    void setReadOut(ReadOut label, const std::string& caption) override;
    void setPadLeft(std::int32_t left) override;
    void setPadWidth(std::int32_t width) override;
    void setGaugeMaxValue(std::int32_t value) override;
    void setGaugeProgress(std::int32_t value) override;
    void setBannerCaption(BannerLine line, const std::string& caption) override;
    void setBannerColour(BannerLine line, Rgb colour) override;
    void setBannerVisible(BannerLine line, bool visible) override;

    const PictureState& picture(Picture picture) const {
        return pictures_[static_cast<std::size_t>(picture)];
    }
    const std::string& readOut(ReadOut label) const {
        return readOuts_[static_cast<std::size_t>(label)];
    }
    int padLeft() const { return padLeft_; }
    int padWidth() const { return padWidth_; }
    const GaugeModel& gauge() const { return gauge_; }
    const BannerLineState& banner(BannerLine line) const {
        return banner_[static_cast<std::size_t>(line)];
    }
    // How the game ended, in words: the captions of the banner lines shown, one a line; "" while
    // none is. For a shell whose drawing a screen reader cannot read (the page's canvas).
    std::string endText() const;

private:
    std::function<void()> changed_;
    std::array<PictureState, kPictureCount> pictures_;
    std::array<std::string, kReadOutCount> readOuts_;
    int padLeft_, padWidth_;
    GaugeModel gauge_;
    std::array<BannerLineState, kBannerLineCount> banner_; // in BannerLine order
};

// A banner line's fixed place in the play area.
const layout::Place& BannerPlace(BannerLine line);

// How a shell draws each part, in play-area pixels.
class PlayAreaPainter {
public:
    virtual ~PlayAreaPainter() = default;
    virtual void clear(int width, int height) = 0; // the whole area in the window colour
    virtual void fill(int left, int top, int width, int height, Rgb colour) = 0;
    // A read-out at its place, sized to its text and opaque in the window colour.
    virtual void readOut(ReadOut label, const std::string& caption, int left, int top) = 0;
    virtual void gauge(const GaugeModel& gauge) = 0; // at layout::Palivo: GaugeModel's rules
    // A shown banner line in its fixed place, its whole rectangle in the window colour first.
    virtual void bannerLine(BannerLine line, const BannerLineState& state) = 0;
    virtual void picture(Picture picture, int left, int top, int height) = 0;
};

// Paints the whole area of width x height in this order: the ground line (two rows of dots,
// every other pixel), the pad, the read-outs but the fuel's, the gauge, the shown banner lines,
// the shown pictures, and the fuel read-out last, over a picture passing under it.
void PaintPlayArea(const PlayAreaState& state, PlayAreaPainter& painter, int width, int height);

} // namespace orbelin
