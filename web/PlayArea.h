// The play area: a 400 x 400 canvas. It keeps the lander view's settings (PlayAreaState) and,
// when one that shows has changed, asks for a frame, in which it paints the parts in the core's
// order with the canvas's calls. The end banner's words go to a live region of the page too,
// which a screen reader says (the canvas it cannot read).
#pragma once

#include "game/PlayAreaState.h"

#include <string>

namespace orbelin::web {

class PlayArea : public PlayAreaState, private PlayAreaPainter {
public:
    PlayArea();

    // The browser draws: the whole area from the settings.
    void paint();

private:
    void clear(int width, int height) override;
    void fill(int left, int top, int width, int height, Rgb colour) override;
    void readOut(ReadOut label, const std::string& caption, int left, int top) override;
    void gauge(const GaugeModel& gauge) override;
    void bannerLine(BannerLine line, const BannerLineState& state) override;
    void picture(Picture picture, int left, int top, int height) override;
    int reasonTextWidth(const std::string& text) const override;
    void changed();

    bool frameAsked_ = false;
    std::string endSaid_; // the end's text as the page's live region holds it
};

} // namespace orbelin::web
