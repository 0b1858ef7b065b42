#include "web/PlayArea.h"

#include "game/FormLayout.h"
#include "web/Page.h"

namespace orbelin::web {

namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kMaroon{128, 0, 0};
constexpr int kReadOutHeight = 13; // an 11-pixel font's line
enum Font { WindowFont = 0, GaugeFont = 1, BannerFont = 2, ReasonFont = 3 };

void Fill(int left, int top, int width, int height, Rgb c) {
    orbelin_canvas_fill(left, top, width, height, c.r, c.g, c.b);
}

template <typename T> bool Assign(T& field, const T& value) {
    if (field == value)
        return false;
    field = value;
    return true;
}

// A face of the layout, with the stand-in the other shells use where it is not installed.
void SetFont(Font font, std::string_view face, int height, bool bold) {
    const std::string css = std::string(bold ? "bold " : "") + std::to_string(height) + "px '" +
                            std::string(face) + "', 'Liberation Sans', sans-serif";
    orbelin_canvas_font(font, css.c_str());
}

} // namespace

PlayArea::PlayArea() : padLeft_(layout::Plocha.left), padWidth_(layout::Plocha.width) {
    SetFont(WindowFont, layout::kWindowFont, layout::kWindowFontHeight, false);
    SetFont(GaugeFont, layout::kWindowFont, layout::kGaugeFontHeight, true);
    SetFont(BannerFont, layout::kBannerFont, layout::kBannerFontHeight, true);
    SetFont(ReasonFont, layout::kBannerFont, layout::kReasonFontHeight, true);
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        const layout::PictureAtOpening& p = layout::kPictures[i];
        pictures_[i] = {p.left, p.top, i == static_cast<std::size_t>(Picture::Modul)};
        orbelin_page_picture(static_cast<int>(i), (std::string(p.name) + ".bmp").c_str());
    }
    for (std::size_t i = 0; i < readOuts_.size(); ++i)
        readOuts_[i] = std::string(layout::kReadOuts[i].caption);
    banner_[0] = banner_[1] = {std::string(layout::kBannerAtOpening), kMaroon, false};
    banner_[2] = {std::string(), kMaroon, false};
    changed();
}

void PlayArea::paint() {
    frameAsked_ = false;
    const layout::Place& area = layout::Panel2;
    Fill(0, 0, area.width, area.height, kWhite);
    // The ground line: two rows of dots, every other pixel.
    const layout::Place& ground = layout::ZemJeLava;
    for (int x = 0; x < ground.width; x += 2) {
        Fill(ground.left + x, ground.top, 1, 1, kBlack);
        Fill(ground.left + x, ground.top + ground.height - 1, 1, 1, kBlack);
    }
    // The pad: its two solid rows (none for a width of 0).
    Fill(ShownPlace(padLeft_), layout::Plocha.top, ShownPadWidth(padWidth_), layout::Plocha.height,
         kBlack);
    for (ReadOut label : {ReadOut::LabelX, ReadOut::LabelY, ReadOut::LabelVx, ReadOut::LabelVy,
                          ReadOut::LabelL, ReadOut::LabelR})
        paintReadOut(label);
    paintGauge();
    paintBanner(BannerLine::Status1);
    paintBanner(BannerLine::Status2);
    paintBanner(BannerLine::EndReason);
    for (std::size_t i = 0; i < pictures_.size(); ++i)
        if (pictures_[i].visible)
            orbelin_canvas_picture(static_cast<int>(i), ShownPlace(pictures_[i].left),
                                   ShownPlace(pictures_[i].top));
    paintReadOut(ReadOut::LabelP); // last: it covers a picture passing under it
}

void PlayArea::paintReadOut(ReadOut label) {
    // Sized to its text, and opaque: its whole rectangle in the play area's colour.
    const std::string& text = readOuts_[static_cast<int>(label)];
    const int top = layout::kReadOuts[static_cast<int>(label)].top;
    const int width = orbelin_canvas_text_width(WindowFont, text.c_str());
    Fill(layout::kReadOutLeft, top, width, kReadOutHeight, kWhite);
    orbelin_canvas_text(WindowFont, text.c_str(), layout::kReadOutLeft, top, 0, 0, 0, 0, 0, 0, 0,
                        0);
}

void PlayArea::paintGauge() {
    const layout::Place& g = layout::Palivo;
    const std::int32_t percent = gauge_.PercentDone();
    const std::string text = GaugeText(percent);
    const int textWidth = orbelin_canvas_text_width(GaugeFont, text.c_str());
    const GaugeLayout at = LayOutGauge(percent, textWidth, layout::kGaugeFontHeight + 2);

    // The frame, the inner area in the back colour, the bar in the fore colour from the bottom.
    Fill(g.left, g.top, g.width, g.height, kGaugeFrameColour);
    const int innerWidth = kGaugeInnerRight - kGaugeInnerLeft + 1;
    const int innerHeight = kGaugeInnerBottom - kGaugeInnerTop + 1;
    Fill(g.left + kGaugeInnerLeft, g.top + kGaugeInnerTop, innerWidth, innerHeight,
         kGaugeBackColour);
    if (at.barHeight > 0)
        Fill(g.left + kGaugeInnerLeft, g.top + at.barTop, innerWidth, at.barHeight,
             kGaugeForeColour);
    // The text laid over by exclusive-or, inside the frame.
    orbelin_canvas_text(GaugeFont, text.c_str(), g.left + at.textLeft, g.top + at.textTop,
                        kGaugeTextColour.r, kGaugeTextColour.g, kGaugeTextColour.b, 1,
                        g.left + kGaugeInnerLeft, g.top + kGaugeInnerTop, innerWidth, innerHeight);
}

void PlayArea::paintBanner(BannerLine line) {
    const BannerState& b = banner_[static_cast<int>(line)];
    if (!b.visible)
        return;
    const layout::Place& p = line == BannerLine::Status1   ? layout::Status1
                             : line == BannerLine::Status2 ? layout::Status2
                                                           : layout::EndReason;
    // Fixed size, text centred, the whole rectangle in the play area's colour first.
    Fill(p.left, p.top, p.width, p.height, kWhite);
    const int font = line == BannerLine::EndReason ? ReasonFont : BannerFont;
    const int width = orbelin_canvas_text_width(font, b.caption.c_str());
    orbelin_canvas_text(font, b.caption.c_str(), p.left + (p.width - width) / 2, p.top, b.colour.r,
                        b.colour.g, b.colour.b, 0, p.left, p.top, p.width, p.height);
}

void PlayArea::changed() {
    if (frameAsked_)
        return;
    frameAsked_ = true;
    orbelin_canvas_request_frame();
}

void PlayArea::movePicture(Picture picture, std::int32_t left, std::int32_t top) {
    PictureState& p = pictures_[static_cast<int>(picture)];
    const bool movedAcross = Assign(p.left, static_cast<int>(left));
    const bool moved = Assign(p.top, static_cast<int>(top)) || movedAcross;
    if (moved && p.visible)
        changed();
}

void PlayArea::setPictureVisible(Picture picture, bool visible) {
    if (Assign(pictures_[static_cast<int>(picture)].visible, visible))
        changed();
}

void PlayArea::setReadOut(ReadOut label, const std::string& caption) {
    if (Assign(readOuts_[static_cast<int>(label)], caption))
        changed();
}

void PlayArea::setPadLeft(std::int32_t left) {
    if (Assign(padLeft_, static_cast<int>(left)))
        changed();
}

void PlayArea::setPadWidth(std::int32_t width) {
    if (Assign(padWidth_, static_cast<int>(width)))
        changed();
}

void PlayArea::setGaugeMaxValue(std::int32_t value) {
    if (gauge_.setMaxValue(value))
        changed();
}

void PlayArea::setGaugeProgress(std::int32_t value) {
    if (gauge_.setProgress(value))
        changed();
}

void PlayArea::setBannerCaption(BannerLine line, const std::string& caption) {
    BannerState& b = banner_[static_cast<int>(line)];
    if (Assign(b.caption, caption) && b.visible)
        changed();
}

void PlayArea::setBannerColour(BannerLine line, Rgb colour) {
    BannerState& b = banner_[static_cast<int>(line)];
    if (Assign(b.colour, colour) && b.visible)
        changed();
}

void PlayArea::setBannerVisible(BannerLine line, bool visible) {
    if (Assign(banner_[static_cast<int>(line)].visible, visible))
        changed();
}

} // namespace orbelin::web
