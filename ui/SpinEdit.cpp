#include "ui/SpinEdit.h"

#include "game/PortField.h"
#include "ui/Colours.h"
#include "ui/Layout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace orbelin::ui {

SpinButton::SpinButton(bool up, QWidget* parent) : QWidget(parent), up_(up) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
    repeatTimer_.setTimerType(Qt::PreciseTimer);
    connect(&repeatTimer_, &QTimer::timeout, this, &SpinButton::repeat);
}

void SpinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width(), h = height();
    painter.fillRect(rect(), kBtnFace);
    painter.setPen(held_ && over_ ? kBtnShadow : kBtnHighlight);
    painter.drawLine(0, 0, w - 2, 0);
    painter.drawLine(0, 0, 0, h - 2);
    painter.setPen(held_ && over_ ? kBtnHighlight : kBtnShadow);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.drawLine(0, h - 1, w - 1, h - 1);
    // A small arrow of three rows in the middle.
    const int cx = w / 2, cy = h / 2;
    for (int row = 0; row < 3; ++row) {
        const int y = up_ ? cy - 1 + row : cy + 1 - row;
        painter.fillRect(cx - row, y, 2 * row + 1, 1, kWindowText);
    }
}

void SpinButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (QWidget* edit = parentWidget())
        edit->setFocus(Qt::MouseFocusReason);
    held_ = over_ = true;
    repeatTimer_.start(kPortArrowFirstRepeat);
    update();
}

void SpinButton::mouseMoveEvent(QMouseEvent* event) {
    if (!held_)
        return;
    const bool over = rect().contains(event->position().toPoint());
    if (over != over_) {
        over_ = over;
        update();
    }
}

void SpinButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !held_)
        return;
    held_ = false;
    repeatTimer_.stop();
    update();
    if (rect().contains(event->position().toPoint()))
        emit step();
}

void SpinButton::repeat() {
    repeatTimer_.setInterval(kPortArrowRepeat);
    if (held_ && over_)
        emit step();
}

SpinEdit::SpinEdit(QWidget* parent)
    : AutoSelectEdit(ToQString(layout::kSpinEdit1), parent), up_(new SpinButton(true, this)),
      down_(new SpinButton(false, this)) {
    setTextMargins(0, 0, layout::kSpinButtonWidth, 0);
    connect(up_, &SpinButton::step, this, [this] { stepBy(1); });
    connect(down_, &SpinButton::step, this, [this] { stepBy(-1); });
}

std::int32_t SpinEdit::Value() const {
    return PortFieldValue(text().toStdString());
}

void SpinEdit::setValue(std::int32_t value) {
    setText(QString::number(value));
}

void SpinEdit::stepBy(int delta) {
    setText(QString::fromStdString(PortFieldStep(text().toStdString(), delta)));
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
        stepBy(1);
        return;
    case Qt::Key_Down:
        stepBy(-1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        QApplication::beep(); // refused
        return;
    default:
        break;
    }
    // Shortcuts (Ctrl+V and the like) are no typing: cut, copy and paste take any text.
    const bool shortcut =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    for (const uint c : shortcut ? QList<uint>() : event->text().toUcs4()) {
        const char32_t character = c;
        if (!PortFieldAccepts(QString::fromUcs4(&character, 1).toStdString())) {
            QApplication::beep(); // refused
            return;
        }
    }
    AutoSelectEdit::keyPressEvent(event);
}

void SpinEdit::resizeEvent(QResizeEvent* event) {
    AutoSelectEdit::resizeEvent(event);
    // Inside the frame at the right: the upper arrow over the lower one.
    const int inner = height() - 4;
    const int x = width() - 2 - layout::kSpinButtonWidth;
    up_->setGeometry(x, 2, layout::kSpinButtonWidth, inner / 2);
    down_->setGeometry(x, 2 + inner / 2, layout::kSpinButtonWidth, inner - inner / 2);
}

} // namespace orbelin::ui
