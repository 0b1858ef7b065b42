// An image control: paints its picture one to one at its top-left corner over its whole
// rectangle, white where the picture does not reach; no transparent colour.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace orbelin::ui {

// A BMP picture, read by Qt's own reader; a missing one gives a null image.
QImage ReadBmp(const QString& resource);

class ImageControl : public QWidget {
    Q_OBJECT
public:
    // resource: a picture such as ":/assets/Modul.bmp"; a missing one leaves a white square.
    ImageControl(const QString& resource, QWidget* parent);
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

} // namespace orbelin::ui
