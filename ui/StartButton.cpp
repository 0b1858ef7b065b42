/*
 * Handles the arrow keys and Enter itself and leaves the other keys, Space among them, to
 * QPushButton.
 */
#include "ui/StartButton.h"

#include <QKeyEvent>

namespace orbelin::ui {

StartButton::StartButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
}

void StartButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        focusNextPrevChild(false);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        focusNextPrevChild(true);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held Enter clicks once: its repeats are swallowed without a click.
        if (!event->isAutoRepeat())
            click();
        return;
    default:
        QPushButton::keyPressEvent(event);
    }
}

} // namespace orbelin::ui
