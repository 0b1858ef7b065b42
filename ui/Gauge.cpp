/*
 * Draws the gauge from a percentage. The setters hand their value to the model and schedule a
 * repaint when it answers true; paintEvent() then asks for the percentage and has render() build
 * the whole picture. render() is static and uses no widget state, so a picture can be made without
 * a Gauge.
 */
#include "ui/Gauge.h"

#include "ui/Colours.h"
#include "ui/Fonts.h"

#include <QFontMetrics>
#include <QPainter>

namespace orbelin::ui {

Gauge::Gauge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setFont(gaugeFont());
}

void Gauge::setMaxValue(std::int32_t value) {
    if (model_.setMaxValue(value))
        update();
}

void Gauge::setProgress(std::int32_t value) {
    if (model_.setProgress(value))
        update();
}

QImage Gauge::render(std::int32_t percentDone) {
    QImage image(kGaugeWidth, kGaugeHeight, QImage::Format_RGB32);
    const QString text = QString::fromStdString(GaugeText(percentDone));
    const QFont font = gaugeFont();
    const QFontMetrics metrics(font);
    const GaugeLayout layout =
        LayOutGauge(percentDone, metrics.horizontalAdvance(text), metrics.height());
    const auto rect = [](const GaugeRect& r) { return QRect(r.left, r.top, r.width, r.height); };
    {
        QPainter painter(&image);
        // A new QImage holds undefined pixels, so the fills have to cover the whole picture before
        // the exclusive-or reads it.
        for (const GaugeFill& fill : layout.fills)
            painter.fillRect(rect(fill.rect), ToQColor(fill.colour));
    }
    // The text in white on black, then laid over the picture by exclusive-or, inside the frame.
    QImage textImage(image.size(), QImage::Format_RGB32);
    textImage.fill(ToQColor(kBlack)); // the exclusive-or's zero
    {
        QPainter painter(&textImage);
        painter.setClipRect(rect(kGaugeInnerRect));
        painter.setFont(font);
        painter.setPen(ToQColor(kGaugeTextColour));
        painter.drawText(QPoint(layout.textLeft, layout.textTop + metrics.ascent()), text);
    }
    for (int y = 0; y < image.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* in = reinterpret_cast<const QRgb*>(textImage.constScanLine(y));
        // White text inverts what lies under it: 0x0000ff becomes 0xffff00, while black leaves a
        // pixel as it was. Equal alpha bytes would cancel to 0, so alpha is set to 0xff again.
        for (int x = 0; x < image.width(); ++x)
            out[x] = 0xff000000u | ((out[x] ^ in[x]) & 0x00ffffffu);
    }
    return image;
}

void Gauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), render(PercentDone()));
}

} // namespace orbelin::ui
