/*
 * Paints the play area on the page's canvas on demand. A changed setting asks the browser for a
 * frame; paint then has PaintPlayArea call back into the overrides here, which turn the core's
 * geometry and colours into canvas calls. The constructor registers the fonts and pictures under
 * the numbers that the drawing calls pass later.
 */
#include "web/PlayArea.h"

#include "game/FormLayout.h"
#include "web/Page.h"

#include <algorithm>
#include <utility>

namespace orbelin::web {

namespace {

constexpr int kReadOutHeight = 13; // an 11-pixel font's line
enum Font { WindowFont = 0, GaugeFont = 1, BannerFont = 2, ReasonFont = 3 };

// A face of the layout, with the stand-in the other shells use where it is not installed.
void SetFont(Font font, std::string_view face, int height, bool bold) {
    const std::string css = std::string(bold ? "bold " : "") + std::to_string(height) + "px '" +
                            std::string(face) + "', 'Liberation Sans', sans-serif";
    orbelin_canvas_font(font, css.c_str());
}

} // namespace

PlayArea::PlayArea() : PlayAreaState([this] { changed(); }) {
    SetFont(WindowFont, layout::kWindowFont, layout::kWindowFontHeight, false);
    SetFont(GaugeFont, layout::kWindowFont, layout::kGaugeFontHeight, true);
    SetFont(BannerFont, layout::kBannerFont, layout::kBannerFontHeight, true);
    SetFont(ReasonFont, layout::kBannerFont, layout::kReasonFontHeight, true);
    // The index becomes the picture's number on the page, and picture() passes the Picture value
    // as that number, so the order of kPictures must match the enum.
    for (std::size_t i = 0; i < layout::kPictures.size(); ++i)
        orbelin_page_picture(static_cast<int>(i),
                             (std::string(layout::kPictures[i].name) + ".bmp").c_str());
    // Asks for the first frame without waiting for a setting to change.
    changed();
}

void PlayArea::paint() {
    // Reset so that the next change can ask for a frame again; if it stayed true, changed() would
    // return early from then on and the canvas would keep its old content.
    frameAsked_ = false;
    PaintPlayArea(*this, *this, layout::Panel2.width, layout::Panel2.height);
    // Once a frame, with the banner whole: its lines change one by one as the view sets them.
    if (std::string said = endText(); said != endSaid_) {
        endSaid_ = std::move(said);
        orbelin_page_set_text("gameEnd", endSaid_.c_str());
    }
}

void PlayArea::clear(int width, int height) {
    fill(0, 0, width, height, kWhite);
}

void PlayArea::fill(int left, int top, int width, int height, Rgb c) {
    orbelin_canvas_fill(left, top, width, height, c.r, c.g, c.b);
}

void PlayArea::readOut(ReadOut, const std::string& caption, int left, int top) {
    const int width = orbelin_canvas_text_width(WindowFont, caption.c_str());
    // The white box is as wide as the text measured in the font it is drawn in, so it follows the
    // caption's length.
    fill(left, top, width, kReadOutHeight, kWhite);
    orbelin_canvas_text(WindowFont, caption.c_str(), left, top, 0, 0, 0, 0, 0, 0, 0, 0);
}

void PlayArea::gauge(const GaugeModel& gauge) {
    const layout::Place& g = layout::Palivo;
    const std::int32_t percent = gauge.PercentDone();
    const std::string text = GaugeText(percent);
    const int textWidth = orbelin_canvas_text_width(GaugeFont, text.c_str());
    const GaugeLayout at = LayOutGauge(percent, textWidth, layout::kGaugeFontHeight + 2);

    // The layout counts from the gauge's own corner, so g.left and g.top are added throughout. The
    // fills must come before the text, whose exclusive-or works on the pixels already there.
    for (const GaugeFill& f : at.fills)
        fill(g.left + f.rect.left, g.top + f.rect.top, f.rect.width, f.rect.height, f.colour);
    // The text laid over by exclusive-or, inside the frame.
    orbelin_canvas_text(GaugeFont, text.c_str(), g.left + at.textLeft, g.top + at.textTop,
                        kGaugeTextColour.r, kGaugeTextColour.g, kGaugeTextColour.b, 1,
                        g.left + kGaugeInnerRect.left, g.top + kGaugeInnerRect.top,
                        kGaugeInnerRect.width, kGaugeInnerRect.height);
}

void PlayArea::bannerLine(BannerLine line, const BannerLineState& b) {
    // Fixed size, text centred, the whole rectangle in the play area's colour first.
    const layout::Place& p = BannerPlace(line);
    fill(p.left, p.top, p.width, p.height, kWhite);
    const int font = line == BannerLine::EndReason ? ReasonFont : BannerFont;
    // A long reason comes in two lines, each centred.
    int top = p.top;
    std::size_t from = 0;
    // The test is <= so that an empty caption still makes one pass, with an empty line, and then
    // ends.
    while (from <= b.caption.size()) {
        // Without a further line break find gives npos, which min cuts to the caption's size. For
        // "ab\ncd" the first pass takes 0 to 2 and goes on from 3, the second takes 3 to 5 and
        // sets from to 6, past the size of 5, which ends the loop.
        const std::size_t end = std::min(b.caption.find('\n', from), b.caption.size());
        const std::string text = b.caption.substr(from, end - from);
        const int width = orbelin_canvas_text_width(font, text.c_str());
        // A text 100 wide in a place 300 wide starts 100 in; one wider than its place starts left
        // of it and is clipped at both sides.
        orbelin_canvas_text(font, text.c_str(), p.left + (p.width - width) / 2, top, b.colour.r,
                            b.colour.g, b.colour.b, 0, p.left, p.top, p.width, p.height);
        top += layout::kReasonLineHeight;
        from = end + 1;
    }
}

// Must measure in the font that bannerLine draws the end reason with, or widths worked out from it
// would not fit the painted lines.
int PlayArea::reasonTextWidth(const std::string& text) const {
    return orbelin_canvas_text_width(ReasonFont, text.c_str());
}

void PlayArea::picture(Picture picture, int left, int top, int) {
    orbelin_canvas_picture(static_cast<int>(picture), left, top);
}

void PlayArea::changed() {
    // Several settings changed before the browser draws share one request, since paint reads them
    // all at once.
    if (frameAsked_)
        return;
    frameAsked_ = true;
    orbelin_canvas_request_frame();
}

} // namespace orbelin::web
