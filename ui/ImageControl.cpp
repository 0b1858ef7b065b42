#include "ui/ImageControl.h"

#include "ui/Colours.h"

#include <QPainter>

namespace orbelin::ui {

ImageControl::ImageControl(const QString& resource, QWidget* parent)
    : QWidget(parent), picture_(resource) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void ImageControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kWindow);
    painter.drawImage(QPoint(0, 0), picture_);
}

} // namespace orbelin::ui
