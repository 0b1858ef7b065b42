// A rectangle outline one pixel wide in black, solid or dotted, on a white fill: the ground line
// and the landing pad, both two rows high.
#pragma once

#include <QWidget>

namespace orbelin::ui {

class Shape : public QWidget {
    Q_OBJECT
public:
    Shape(bool dotted, QWidget* parent);
    bool dotted() const { return dotted_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool dotted_;
};

} // namespace orbelin::ui
