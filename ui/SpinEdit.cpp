/*
 * Turns keys, mouse and timer events into edits of the port field's text, which is the only place
 * its number is kept. Both arrow buttons report to the one PortArrowsDriver of the field; its
 * callbacks step the text, run the repeat timer and repaint the pair. Up and Down keys reach the
 * same stepBy without the driver. Typed characters are checked one by one, and the text as a whole
 * when the focus leaves.
 */
#include "ui/SpinEdit.h"

#include "game/PortField.h"
#include "ui/Colours.h"
#include "ui/Layout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace orbelin::ui {

SpinButton::SpinButton(PortArrow arrow, PortArrowsDriver& arrows, QWidget* parent)
    : QWidget(parent), arrow_(arrow), arrows_(arrows) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    // Qt then no longer clears the background, so paintEvent must fill the whole button.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SpinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width(), h = height();
    painter.fillRect(rect(), kBtnFace);
    // Pushed, the bevel's two colours change places, so the button looks sunk.
    const bool pushed = arrows_.arrows().pushed(arrow_);
    painter.setPen(pushed ? kBtnShadow : kBtnHighlight);
    painter.drawLine(0, 0, w - 2, 0);
    painter.drawLine(0, 0, 0, h - 2);
    painter.setPen(pushed ? kBtnHighlight : kBtnShadow);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.drawLine(0, h - 1, w - 1, h - 1);
    // A small arrow of three rows in the middle.
    const int cx = w / 2, cy = h / 2;
    for (int row = 0; row < 3; ++row) {
        // Rows are 1, 3 and 5 pixels wide from the tip; Up starts at cy - 1 and goes down, Down
        // starts at cy + 1 and goes up.
        const int y = arrow_ == PortArrow::Up ? cy - 1 + row : cy + 1 - row;
        painter.fillRect(cx - row, y, 2 * row + 1, 1, kWindowText);
    }
}

void SpinButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The button takes no focus itself, so the click must hand it to the field.
    if (QWidget* edit = parentWidget())
        edit->setFocus(Qt::MouseFocusReason);
    arrows_.press(arrow_);
}

void SpinButton::mouseMoveEvent(QMouseEvent* event) {
    // While the button is down Qt sends the moves here even from outside, so the rectangle tells
    // whether the pointer is still on the arrow.
    if (held())
        arrows_.move(rect().contains(event->position().toPoint()));
}

void SpinButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && held())
        arrows_.release(rect().contains(event->position().toPoint()));
}

// The buttons keep a reference to arrows_, which must be built before them. Its callbacks use the
// timer and buttons built after it, so they must not run until the constructor is done.
SpinEdit::SpinEdit(QWidget* parent)
    : AutoSelectEdit(ToQString(layout::kSpinEdit1), parent),
      arrows_({.step = [this](int delta) { stepBy(delta); },
               .startTimer = [this](std::chrono::milliseconds due) { repeatTimer_.start(due); },
               .stopTimer = [this] { repeatTimer_.stop(); },
               .repaint =
                   [this] {
                       up_->update();
                       down_->update();
                   }}),
      up_(new SpinButton(PortArrow::Up, arrows_, this)),
      down_(new SpinButton(PortArrow::Down, arrows_, this)) {
    // Keeps the text from running under the arrows.
    setTextMargins(0, 0, layout::kSpinButtonWidth, 0);
    repeatTimer_.setTimerType(Qt::PreciseTimer);
    connect(&repeatTimer_, &QTimer::timeout, this, [this] { arrows_.timer(); });
}

std::int32_t SpinEdit::Value() const {
    return PortFieldValue(text().toStdString());
}

// Writes the number without checking the limits.
void SpinEdit::setValue(std::int32_t value) {
    setText(QString::number(value));
}

void SpinEdit::stepBy(int delta) {
    setText(QString::fromStdString(PortFieldStep(text().toStdString(), delta)));
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const PortFieldKeyAnswer answer =
        PortFieldKeyDown(key == Qt::Key_Up                               ? PortFieldKey::Up
                         : key == Qt::Key_Down                           ? PortFieldKey::Down
                         : key == Qt::Key_Return || key == Qt::Key_Enter ? PortFieldKey::Enter
                                                                         : PortFieldKey::Other);
    if (answer.step)
        stepBy(answer.step);
    if (answer.beep)
        QApplication::beep();
    if (!answer.passOn)
        return;
    // Shortcuts (Ctrl+V and the like) are no typing: cut, copy and paste take any text.
    const bool shortcut =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Whole code points are tested, not UTF-16 halves. One refused character drops the entire key
    // press.
    for (const uint c : shortcut ? QList<uint>() : event->text().toUcs4()) {
        const char32_t character = c;
        if (!PortFieldAccepts(QString::fromUcs4(&character, 1).toStdString())) {
            QApplication::beep(); // refused
            return;
        }
    }
    AutoSelectEdit::keyPressEvent(event);
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
    // A value outside the limits, or none, is set right as the field is left.
    if (const auto shown = PortFieldLeft(text().toStdString()))
        setText(QString::fromStdString(*shown));
    AutoSelectEdit::focusOutEvent(event);
}

void SpinEdit::resizeEvent(QResizeEvent* event) {
    AutoSelectEdit::resizeEvent(event);
    // Inside the frame at the right: the upper arrow over the lower one.
    const int inner = height() - 4;
    // The frame takes 2 pixels a side. The lower arrow gets the odd pixel: at height 21, inner is
    // 17, the upper is 8 high at y 2, the lower 9 at y 10.
    const int x = width() - 2 - layout::kSpinButtonWidth;
    up_->setGeometry(x, 2, layout::kSpinButtonWidth, inner / 2);
    down_->setGeometry(x, 2 + inner / 2, layout::kSpinButtonWidth, inner - inner / 2);
}

} // namespace orbelin::ui
