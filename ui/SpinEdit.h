// The port field: an edit box with a pair of arrow buttons, 15 pixels wide, inside its right
// edge. It feeds its keys to the port field's rules (game/PortField.h) and its arrows' mouse and
// timer to theirs (game/PortArrows.h), which carry out their answers through its calls; paste
// takes any text.
#pragma once

#include "game/PortArrows.h"
#include "game/PortField.h"
#include "ui/AutoSelectEdit.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>

namespace orbelin::ui {

// One arrow button; the pair shares the arrows, held by the field, which carry out their
// answers on it.
class SpinButton : public QWidget {
    Q_OBJECT
public:
    SpinButton(PortArrow arrow, PortArrowsDriver& arrows, QWidget* parent);
    bool held() const { return arrows_.arrows().held() == arrow_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PortArrow arrow_;
    PortArrowsDriver& arrows_;
};

class SpinEdit : public AutoSelectEdit {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent);

    std::int32_t MinValue() const { return kPortFieldMinValue; }
    std::int32_t MaxValue() const { return kPortFieldMaxValue; }
    std::int32_t Value() const;
    void setValue(std::int32_t value);
    void stepBy(int delta); // Value + delta written back as text, within the limits

    SpinButton* upButton() const { return up_; }
    SpinButton* downButton() const { return down_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PortArrowsDriver arrows_;
    QTimer repeatTimer_;
    SpinButton* up_;
    SpinButton* down_;
};

} // namespace orbelin::ui
