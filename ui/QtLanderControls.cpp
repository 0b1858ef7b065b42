#include "ui/QtLanderControls.h"

#include "ui/Colours.h"

#include <algorithm>

namespace orbelin::ui {

namespace {

// The toolkit keeps geometry in int and adds sizes to it; a place far beyond any screen is
// held at this distance, which shows the same (nothing) and keeps that arithmetic in range.
constexpr std::int32_t kFarAway = 1 << 20;
int Held(std::int32_t v) {
    return std::clamp(v, -kFarAway, kFarAway);
}

void SetShown(QWidget* widget, bool visible) {
    if (widget->isHidden() == visible)
        widget->setVisible(visible);
}

} // namespace

void QtLanderControls::movePicture(Picture picture, std::int32_t left, std::int32_t top) {
    QWidget* image = area_.pictures()[static_cast<int>(picture)];
    const QPoint place(Held(left), Held(top));
    if (image->pos() != place)
        image->move(place);
}

void QtLanderControls::setPictureVisible(Picture picture, bool visible) {
    SetShown(area_.pictures()[static_cast<int>(picture)], visible);
}

void QtLanderControls::setReadOut(ReadOut label, const std::string& caption) {
    Label* const labels[] = {area_.LabelX, area_.LabelY, area_.LabelVx, area_.LabelVy,
                             area_.LabelP, area_.LabelL, area_.LabelR};
    labels[static_cast<int>(label)]->setCaption(QString::fromStdString(caption));
}

void QtLanderControls::setPadLeft(std::int32_t left) {
    const QPoint place(Held(left), area_.Plocha->y());
    if (area_.Plocha->pos() != place)
        area_.Plocha->move(place);
}

void QtLanderControls::setPadWidth(std::int32_t width) {
    // A pad whose right edge is not right of its left edge is not drawn.
    const int w = std::clamp(width, 0, kFarAway);
    if (area_.Plocha->width() != w)
        area_.Plocha->resize(w, area_.Plocha->height());
}

void QtLanderControls::setGaugeMaxValue(std::int32_t value) {
    area_.Palivo->setMaxValue(value);
}

void QtLanderControls::setGaugeProgress(std::int32_t value) {
    area_.Palivo->setProgress(value);
}

Label* QtLanderControls::banner(BannerLine line) const {
    return line == BannerLine::Status1 ? area_.Status1 : area_.Status2;
}

void QtLanderControls::setBannerCaption(BannerLine line, const std::string& caption) {
    banner(line)->setCaption(QString::fromStdString(caption));
}

void QtLanderControls::setBannerColour(BannerLine line, Rgb colour) {
    banner(line)->setFontColour(ToQColor(colour));
}

void QtLanderControls::setBannerVisible(BannerLine line, bool visible) {
    SetShown(banner(line), visible);
}

} // namespace orbelin::ui
