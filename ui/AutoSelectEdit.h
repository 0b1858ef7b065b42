// A single-line edit box that selects its whole text on receiving the focus as the core's rule
// says (game/FieldFocus.h): at opening, by Tab or Shift+Tab, the window becoming active; not by
// a click.
#pragma once

#include <QLineEdit>

namespace orbelin::ui {

class AutoSelectEdit : public QLineEdit {
    Q_OBJECT
public:
    AutoSelectEdit(const QString& text, QWidget* parent);

protected:
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace orbelin::ui
