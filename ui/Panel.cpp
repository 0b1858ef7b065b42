/*
 * Fills a panel with the Window colour kept in its palette and, when asked, draws the bevel lines
 * over that fill.
 */
#include "ui/Panel.h"

#include "ui/Colours.h"

#include <QPaintEvent>
#include <QPainter>

namespace orbelin::ui {

Panel::Panel(const QColor& colour, bool raisedBevel, QWidget* parent)
    : QWidget(parent), raisedBevel_(raisedBevel) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colour);
    setPalette(palette);
    // Qt no longer clears the background first, so paintEvent must cover the whole exposed area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void Panel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    if (!raisedBevel_)
        return;
    const int r = width() - 1, b = height() - 1;
    painter.setPen(kBtnHighlight);
    painter.drawLine(0, 0, r - 1, 0);
    painter.drawLine(0, 0, 0, b - 1);
    // The shadow takes the top right and bottom left corners.
    painter.setPen(kBtnShadow);
    painter.drawLine(r, 0, r, b);
    painter.drawLine(0, b, r, b);
}

} // namespace orbelin::ui
