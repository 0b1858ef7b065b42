// The play area: a white child window that paints, in this order, the ground line, the pad, the
// read-outs, the gauge, the banner with the reason line under it, the lander pictures and the
// fuel read-out, through an
// off-screen bitmap. It keeps the settings the lander view gives it and repaints only when one
// of them changes.
#pragma once

#include "game/GaugeModel.h"
#include "game/LanderView.h"
#include "win32/Fonts.h"

#include <windows.h>

#include <array>
#include <string>

namespace orbelin::win32 {

class PlayArea : public LanderControls {
public:
    PlayArea(HINSTANCE instance, HWND parent, const Fonts& fonts);
    ~PlayArea() override;
    PlayArea(const PlayArea&) = delete;
    PlayArea& operator=(const PlayArea&) = delete;

    HWND handle() const { return hwnd_; }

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

private:
    struct PictureState {
        HBITMAP bitmap = nullptr;
        int left = 0, top = 0, height = 0;
        bool visible = false;
    };
    struct BannerState {
        std::wstring caption;
        COLORREF colour = 0;
        bool visible = false;
    };

    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void paint(HDC dc, int width, int height);
    void paintReadOut(HDC dc, ReadOut label);
    void paintGauge(HDC dc);
    void paintBanner(HDC dc, BannerLine line);
    void changed();

    HWND hwnd_ = nullptr;
    const Fonts& fonts_;
    HDC pictureDc_ = nullptr; // holds one picture at a time for BitBlt
    std::array<PictureState, kPictureCount> pictures_;
    std::array<std::wstring, 7> readOuts_;
    int padLeft_, padWidth_;
    GaugeModel gauge_;
    std::array<BannerState, kBannerLineCount> banner_; // in BannerLine order
};

} // namespace orbelin::win32
