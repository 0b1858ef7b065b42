// The lander view's settings applied to the play area's widgets. A setting that leaves a
// control as it was changes nothing, so it repaints nothing.
#pragma once

#include "game/LanderView.h"
#include "ui/PlayArea.h"

namespace orbelin::ui {

class QtLanderControls : public LanderControls {
public:
    explicit QtLanderControls(PlayArea& area) : area_(area) {}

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
    int reasonTextWidth(const std::string& text) const override;

private:
    Label* banner(BannerLine line) const;

    PlayArea& area_;
};

} // namespace orbelin::ui
