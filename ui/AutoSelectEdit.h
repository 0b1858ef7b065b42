// A single-line edit box that selects its whole text whenever it receives the focus other than
// by a mouse click (Tab, Shift+Tab, the window becoming active).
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
