// The start button's keys: Space and Enter press it; Left and Up move the focus to the previous
// control in tab order, Right and Down to the next.
#pragma once

#include <QPushButton>

namespace orbelin::ui {

class StartButton : public QPushButton {
    Q_OBJECT
public:
    StartButton(const QString& caption, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace orbelin::ui
