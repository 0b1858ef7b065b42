// The play area: a 400 x 400 canvas that paints, in this order, the ground line, the pad, the
// read-outs, the gauge, the banner with the reason line under it, the lander pictures and the
// fuel read-out. It keeps the settings the lander view gives it and asks for a frame only when
// one of them changes.
#pragma once

#include "game/GaugeModel.h"
#include "game/LanderView.h"

#include <array>
#include <string>

namespace orbelin::web {

class PlayArea : public LanderControls {
public:
    PlayArea();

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

    // The browser draws: the whole area from the settings.
    void paint();

private:
    struct PictureState {
        int left = 0, top = 0;
        bool visible = false;
    };
    struct BannerState {
        std::string caption;
        Rgb colour;
        bool visible = false;
    };

    void paintReadOut(ReadOut label);
    void paintGauge();
    void paintBanner(BannerLine line);
    void changed();

    std::array<PictureState, kPictureCount> pictures_;
    std::array<std::string, 7> readOuts_;
    int padLeft_, padWidth_;
    GaugeModel gauge_;
    std::array<BannerState, kBannerLineCount> banner_; // in BannerLine order
    bool frameAsked_ = false;
};

} // namespace orbelin::web
