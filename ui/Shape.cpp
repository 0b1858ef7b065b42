#include "ui/Shape.h"

#include "ui/Colours.h"

#include <QPainter>

namespace orbelin::ui {

Shape::Shape(bool dotted, QWidget* parent) : QWidget(parent), dotted_(dotted) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width(), h = height();
    painter.fillRect(rect(), kWindow);
    // The outline pixel by pixel: a dotted pen sets every other pixel along the edge.
    auto dot = [&](int x, int y, int along) {
        if (!dotted_ || along % 2 == 0)
            painter.fillRect(x, y, 1, 1, ToQColor(kBlack));
    };
    for (int x = 0; x < w; ++x) {
        dot(x, 0, x);
        if (h > 1)
            dot(x, h - 1, x);
    }
    for (int y = 1; y < h - 1; ++y) {
        dot(0, y, y);
        if (w > 1)
            dot(w - 1, y, y);
    }
}

} // namespace orbelin::ui
