// The main window's layout as every front end builds it: each control's place and size in
// pixels (96 dots per inch), the captions, what the play area shows at opening and in which
// order it is painted, the fonts by name and pixel height, and how the two panels share the
// client area.
#pragma once

#include "game/LanderView.h"
#include "game/Rgb.h"

#include <array>
#include <string_view>

namespace orbelin::layout {

struct Place {
    int left = 0, top = 0, width = 0, height = 0;
};

inline constexpr std::string_view kCaption = "Orbelin";
inline constexpr int kFormLeft = 192, kFormTop = 117; // on the screen at opening
inline constexpr int kClientWidth = 400, kClientHeight = 450;
// The client area never gets smaller than laid out: the start button and the ground stay whole.
inline constexpr int kMinClientWidth = kClientWidth, kMinClientHeight = kClientHeight;

// The top bar and its controls.
inline constexpr Place Panel1{0, 0, 400, 50};
inline constexpr Place Label1{8, 8, 93, 13};
inline constexpr Place Label2{152, 8, 22, 13};
inline constexpr Place Edit1{8, 24, 121, 21};
inline constexpr Place Button1{288, 8, 107, 33};
inline constexpr Place SpinEdit1{152, 24, 121, 22};
inline constexpr int kSpinButtonWidth = 15; // the arrow buttons inside the port field's right edge
inline constexpr std::string_view kLabel1 = "Název / IP serveru:";
inline constexpr std::string_view kLabel2 = "Port:";
inline constexpr std::string_view kButton1 = "Zažehnout motory!!";
inline constexpr std::string_view kEdit1 = "localhost";
inline constexpr std::string_view kSpinEdit1 = "8000";

// The play area, below the top bar, and its controls (from its own top-left corner).
inline constexpr Place Panel2{0, 50, 400, 400};
inline constexpr Place ZemJeLava{0, 398, 400, 2}; // dotted
inline constexpr Place Plocha{100, 398, 100, 2};  // at opening; moved at each start
inline constexpr Place Palivo{352, 8, 41, 100};
inline constexpr Place Status1{0, 168, 401, 32};
inline constexpr Place Status2{-1, 200, 401, 32};
// The reason for the end, under the banner: one line of kReasonLineHeight, or two for a reason
// wider than the line (LanderView.h).
inline constexpr Place EndReason{0, 232, 401, 32};
inline constexpr int kReasonLineHeight = 16;

// The banner's two lines at opening: hidden, in maroon, with a caption that is never seen (it is
// replaced before they are shown); the reason line hidden and empty.
inline constexpr std::string_view kBannerAtOpening = "Game Over";
inline constexpr Rgb kBannerColourAtOpening = kMaroon;
inline constexpr std::string_view kReasonAtOpening = "";
inline constexpr bool kBannerShownAtOpening = false;

// The read-outs, in ReadOut order: left edge 8, sized to their text.
struct ReadOutAtOpening {
    int top;
    std::string_view caption;
};
inline constexpr int kReadOutLeft = 8;
inline constexpr std::array<ReadOutAtOpening, kReadOutCount> kReadOuts{{
    {8, "X:         "},
    {24, "Y:         "},
    {40, "Vx:         "},
    {56, "Vy:         "},
    {72, "P:         "},
    {88, "L:     "},
    {104, "R:    "},
}};

// The seven pictures, in Picture order: place and height at opening (all 40 wide), and whether
// it is shown then (Modul alone).
struct PictureAtOpening {
    std::string_view name; // also the name of its picture file or resource
    int left, top, height;
    bool shown;
};
inline constexpr std::array<PictureAtOpening, kPictureCount> kPictures{{
    {"Modul", 160, 72, 40, true},
    {"ModulNahoru", 208, 40, 50, false},
    {"ModulDoleva", 248, 40, 40, false},
    {"ModulDoprava", 288, 40, 40, false},
    {"ModulNL", 208, 88, 50, false},
    {"ModulNP", 248, 88, 50, false},
    {"ModulWTF", 288, 88, 50, false},
}};

// The play area is painted in this order, each over the ones before it: the ground line, the
// pad, the read-outs but one, the gauge, the banner's lines and the reason line, the pictures,
// and last the read-out that covers a picture passing under it.
inline constexpr ReadOut kReadOutOverPictures = ReadOut::LabelP;
inline constexpr int kPictureWidth = 40;

// Fonts: the window's (every control unless told), the gauge's and the banner's.
inline constexpr std::string_view kWindowFont = "MS Sans Serif";
inline constexpr int kWindowFontHeight = 11;
inline constexpr int kGaugeFontHeight = 11; // bold
inline constexpr std::string_view kBannerFont = "Arial";
inline constexpr int kBannerFontHeight = 27; // bold
inline constexpr int kReasonFontHeight = 13; // bold, the banner's face

// The two panels in a client area of this size: the top bar keeps its height and follows the
// width; the play area takes all the rest below it.
struct PanelPlaces {
    Place topBar, playArea;
};
constexpr PanelPlaces PlacePanels(int clientWidth, int clientHeight) {
    const int bar = Panel1.height;
    const int rest = clientHeight > bar ? clientHeight - bar : 0;
    return {{0, 0, clientWidth, bar}, {0, bar, clientWidth, rest}};
}

} // namespace orbelin::layout
