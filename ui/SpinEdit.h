// The port field: an edit box with a pair of arrow buttons, 15 pixels wide, inside its right
// edge. It applies the port field's rules (game/PortField.h): the arrows and the Up and Down keys
// step it; a typed character the rules refuse beeps; paste takes any text.
#pragma once

#include "ui/AutoSelectEdit.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>

namespace orbelin::ui {

// One arrow button: steps once when released over it; held, it repeats as the port field's
// rules say while the pointer stays over it.
class SpinButton : public QWidget {
    Q_OBJECT
public:
    SpinButton(bool up, QWidget* parent);
    bool up() const { return up_; }
    bool held() const { return held_; }

signals:
    void step();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void repeat();

    bool up_;
    bool held_ = false;
    bool over_ = false;
    QTimer repeatTimer_;
};

class SpinEdit : public AutoSelectEdit {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent);

    std::int32_t MinValue() const { return 0; }
    std::int32_t MaxValue() const { return 0; }
    std::int32_t Value() const;
    void setValue(std::int32_t value);
    void stepBy(int delta); // Value + delta written back as text, wrapping at 32 bits

    SpinButton* upButton() const { return up_; }
    SpinButton* downButton() const { return down_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SpinButton* up_;
    SpinButton* down_;
};

} // namespace orbelin::ui
