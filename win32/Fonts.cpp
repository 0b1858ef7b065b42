/*
 * Creates the fonts for two ways of scaling: those in Fonts keep their 96-DPI heights because the
 * play area's DC enlarges them, while ControlFont scales the height itself for controls that draw
 * unzoomed.
 */
#include "win32/Fonts.h"

#include "game/FormLayout.h"
#include "win32/Dpi.h"
#include "win32/Utf8Utf16.h"

namespace orbelin::win32 {

namespace {

HFONT Make(std::string_view face, int pixelHeight, bool bold, BYTE charset, BYTE quality) {
    // A negative height asks for that character height, leading excluded.
    return CreateFontW(-pixelHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, quality,
                       DEFAULT_PITCH | FF_SWISS, Widen(face).c_str());
}

} // namespace

// The caller owns the font and deletes it, but not before the controls have been given another.
HFONT ControlFont(int dpi) {
    return Make(layout::kWindowFont, Scaled(layout::kWindowFontHeight, dpi), false, DEFAULT_CHARSET,
                DEFAULT_QUALITY);
}

Fonts::Fonts()
    : window(Make(layout::kWindowFont, layout::kWindowFontHeight, false, DEFAULT_CHARSET,
                  DEFAULT_QUALITY)),
      gauge(Make(layout::kWindowFont, layout::kGaugeFontHeight, true, DEFAULT_CHARSET,
                 NONANTIALIASED_QUALITY)),
      banner(Make(layout::kBannerFont, layout::kBannerFontHeight, true, EASTEUROPE_CHARSET,
                  DEFAULT_QUALITY)),
      reason(Make(layout::kBannerFont, layout::kReasonFontHeight, true, DEFAULT_CHARSET,
                  DEFAULT_QUALITY)) {}

// A font still selected into a DC must not be deleted, so the painting code puts the old font back
// after each use.
Fonts::~Fonts() {
    DeleteObject(window);
    DeleteObject(gauge);
    DeleteObject(banner);
    DeleteObject(reason);
}

} // namespace orbelin::win32
