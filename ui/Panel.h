// A plain panel: filled with its colour, optionally with a raised one-pixel bevel.
#pragma once

#include <QColor>
#include <QWidget>

namespace orbelin::ui {

class Panel : public QWidget {
    Q_OBJECT
public:
    Panel(const QColor& colour, bool raisedBevel, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool raisedBevel_;
};

} // namespace orbelin::ui
