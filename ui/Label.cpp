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
    if (!width_)
        width_ = std::make_unique<CaptionWidth>(font());
    resize(width_->of(caption_), QFontMetrics(font()).height());
}

void Label::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        width_.reset();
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
    const QFontMetrics metrics(font());
    const int x = centred_ ? (width() - metrics.horizontalAdvance(caption_)) / 2 : 0;
    painter.drawText(QPoint(x, metrics.ascent()), caption_);
}

} // namespace orbelin::ui
