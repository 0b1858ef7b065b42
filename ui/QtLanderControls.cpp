/*
 * Carries the lander view's settings into the play area's widgets. Enum values pick the widget by
 * array index or by switch, so the arrays must keep the order of their enums. Places, sizes and
 * visibility are compared with the widget's present state first; captions, colours and gauge
 * values go straight to their controls.
 */
#include "ui/QtLanderControls.h"

#include <QFontMetrics>

#include "ui/Colours.h"

namespace orbelin::ui {

namespace {

// isHidden() is the widget's own setting, while isVisible() is also false as long as the window is
// not shown. With isVisible(), hiding a widget set to show before the window opens would be
// skipped, and it would appear with the window.
void SetShown(QWidget* widget, bool visible) {
    if (widget->isHidden() == visible)
        widget->setVisible(visible);
}

} // namespace

void QtLanderControls::movePicture(Picture picture, std::int32_t left, std::int32_t top) {
    QWidget* image = area_.pictures()[static_cast<int>(picture)];
    // Compared after the conversion, so only a change of the shown place moves the picture.
    const QPoint place(ShownPlace(left), ShownPlace(top));
    if (image->pos() != place)
        image->move(place);
}

void QtLanderControls::setPictureVisible(Picture picture, bool visible) {
    SetShown(area_.pictures()[static_cast<int>(picture)], visible);
}

void QtLanderControls::setReadOut(ReadOut label, const std::string& caption) {
    // In ReadOut's order, not PlayArea's, which declares LabelP last.
    Label* const labels[] = {area_.LabelX, area_.LabelY, area_.LabelVx, area_.LabelVy,
                             area_.LabelP, area_.LabelL, area_.LabelR};
    labels[static_cast<int>(label)]->setCaption(QString::fromStdString(caption));
}

void QtLanderControls::setPadLeft(std::int32_t left) {
    const QPoint place(ShownPlace(left), area_.Plocha->y());
    if (area_.Plocha->pos() != place)
        area_.Plocha->move(place);
}

void QtLanderControls::setPadWidth(std::int32_t width) {
    const int w = ShownPadWidth(width);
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
    switch (line) {
    case BannerLine::Status1:
        return area_.Status1;
    case BannerLine::Status2:
        return area_.Status2;
    case BannerLine::EndReason:
        break;
    }
    // A value without a case of its own ends here too, so callers get a label for it.
    return area_.EndReason;
}

void QtLanderControls::setBannerCaption(BannerLine line, const std::string& caption) {
    banner(line)->setCaption(QString::fromStdString(caption));
}

void QtLanderControls::setBannerColour(BannerLine line, Rgb colour) {
    banner(line)->setFontColour(ToQColor(colour));
}

// The width in pixels on one line, in the label's own font.
int QtLanderControls::reasonTextWidth(const std::string& text) const {
    return QFontMetrics(area_.EndReason->font()).horizontalAdvance(QString::fromStdString(text));
}

void QtLanderControls::setBannerVisible(BannerLine line, bool visible) {
    SetShown(banner(line), visible);
}

} // namespace orbelin::ui
