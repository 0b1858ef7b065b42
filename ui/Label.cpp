#include "ui/Label.h"

#include "ui/Colours.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <memory>

namespace orbelin::ui {

Label::~Label() = default;

Label::Label(const QString& caption, bool autoSize, QWidget* parent)
    : QWidget(parent), caption_(caption), fontColour_(kWindowText), autoSize_(autoSize) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    fitToText();
}

void Label::setCaption(const QString& caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    fitToText();
    update();
}

void Label::setFontColour(const QColor& colour) {
    if (colour == fontColour_)
        return;
    fontColour_ = colour;
    update();
}

void Label::setCentred(bool centred) {
    centred_ = centred;
    update();
}

void Label::fitToText() {
    if (!autoSize_)
        return;
    if (!layout_)
        layout_ = std::make_unique<CaptionLayout>(font());
    const QSize fit(layout_->width(caption_), layout_->height());
    if (fit != size()) // a read-out's new number is mostly as wide as the last
        resize(fit);
}

void Label::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // The layout keeps the font and widths it was built with, so it is dropped here and
        // fitToText() builds a new one.
        layout_.reset();
        fitToText();
    }
    QWidget::changeEvent(event);
}

void Label::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QWidget* parent = parentWidget();
    painter.fillRect(rect(), parent ? parent->palette().color(QPalette::Window) : kWindow);
    painter.setFont(font());
    painter.setPen(fontColour_);
    // A read-out's glyphs as its width placed them: no shaping at each paint.
    if (const QGlyphRun* glyphs = !centred_ && layout_ ? layout_->glyphs(caption_) : nullptr) {
        painter.drawGlyphRun(QPointF(0, 0), *glyphs);
        return;
    }
    // A caption of several lines (a long reason broken in two) has them one under the other.
    const QFontMetrics metrics(font());
    int y = metrics.ascent();
    for (const QString& line : caption_.split(QLatin1Char('\n'))) {
        const int x = centred_ ? (width() - metrics.horizontalAdvance(line)) / 2 : 0;
        painter.drawText(QPoint(x, y), line);
        y += metrics.lineSpacing();
    }
}

} // namespace orbelin::ui
