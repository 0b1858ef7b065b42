#include "ui/AutoSelectEdit.h"

#include "game/FieldFocus.h"

#include <QFocusEvent>

namespace orbelin::ui {

AutoSelectEdit::AutoSelectEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
    setFocusPolicy(Qt::StrongFocus);
}

namespace {

// The toolkit's reason in the core's terms.
FocusCause CauseOf(Qt::FocusReason reason) {
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
        return FocusCause::Keyboard;
    case Qt::ActiveWindowFocusReason:
        return FocusCause::WindowActivated;
    case Qt::MouseFocusReason:
        return FocusCause::Mouse;
    case Qt::OtherFocusReason:
        return FocusCause::Opening; // the window gives it the keyboard as it opens
    default:
        return FocusCause::Other; // a pop-up or menu closing, a shortcut
    }
}

} // namespace

void AutoSelectEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (SelectsAllOnFocus(CauseOf(event->reason())))
        selectAll();
}

} // namespace orbelin::ui
