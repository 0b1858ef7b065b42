#include "ui/ImageControl.h"

#include "ui/Colours.h"

#include <QImageReader>
#include <QPainter>

namespace orbelin::ui {

QImage ReadBmp(const QString& resource) {
    // Told the format and not to guess it, Qt reads the picture itself: no image plug-in is
    // loaded to be asked whether it knows the file.
    QImageReader reader(resource, "bmp");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

ImageControl::ImageControl(const QString& resource, QWidget* parent)
    : QWidget(parent), picture_(ReadBmp(resource)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void ImageControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kWindow);
    painter.drawImage(QPoint(0, 0), picture_);
}

} // namespace orbelin::ui
