/*
 * Lets QLineEdit handle a gained focus first, then selects all the text, except after a click or a
 * closing popup such as the context menu.
 */
#include "ui/AutoSelectEdit.h"

#include <QFocusEvent>

namespace orbelin::ui {

AutoSelectEdit::AutoSelectEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
    setFocusPolicy(Qt::StrongFocus);
}

void AutoSelectEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason)
        selectAll();
}

} // namespace orbelin::ui
