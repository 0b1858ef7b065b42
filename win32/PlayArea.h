// The play area: a white child window that keeps the lander view's settings (PlayAreaState) and
// repaints when one that shows has changed, painting the parts in the core's order through an
// off-screen bitmap.
#pragma once

#include "game/PlayAreaState.h"
#include "win32/Fonts.h"

#include <windows.h>

#include <array>

namespace orbelin::win32 {

class PlayArea : public PlayAreaState, private PlayAreaPainter {
public:
    PlayArea(HINSTANCE instance, HWND parent, const Fonts& fonts);
    ~PlayArea() override;
    PlayArea(const PlayArea&) = delete;
    PlayArea& operator=(const PlayArea&) = delete;

    HWND handle() const { return hwnd_; }
    // Paints the layout's 96-DPI picture scaled to this DPI: text and lines drawn at the
    // monitor's resolution, the lander pictures enlarged pixel for pixel.
    void scaleTo(int dpi);

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void clear(int width, int height) override;
    void fill(int left, int top, int width, int height, Rgb colour) override;
    void readOut(ReadOut label, const std::string& caption, int left, int top) override;
    void gauge(const GaugeModel& gauge) override;
    void bannerLine(BannerLine line, const BannerLineState& state) override;
    void picture(Picture picture, int left, int top, int height) override;
    int reasonTextWidth(const std::string& text) const override;
    void changed();

    HWND hwnd_ = nullptr;
    int dpi_ = 96;
    const Fonts& fonts_;
    HDC dc_ = nullptr;        // the off-screen bitmap's, while painting
    HDC pictureDc_ = nullptr; // holds one picture at a time for BitBlt
    std::array<HBITMAP, kPictureCount> bitmaps_{};
};

} // namespace orbelin::win32
