// The fuel gauge Palivo: a vertical bar filling from the bottom inside a black frame, with its
// percentage laid over by exclusive-or. Repaints only when the shown percentage changes.
#pragma once

#include "game/GaugeModel.h"

#include <QImage>
#include <QWidget>

#include <cstdint>

namespace orbelin::ui {

class Gauge : public QWidget {
    Q_OBJECT
public:
    explicit Gauge(QWidget* parent);

    std::int32_t MinValue() const { return model_.MinValue(); }
    std::int32_t MaxValue() const { return model_.MaxValue(); }
    std::int32_t Progress() const { return model_.Progress(); }
    std::int32_t PercentDone() const { return model_.PercentDone(); }
    void setMaxValue(std::int32_t value); // throws EInvalidOperation below MinValue
    void setProgress(std::int32_t value);

    // The gauge's picture for a percentage, as it is painted.
    static QImage render(std::int32_t percentDone);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GaugeModel model_;
};

} // namespace orbelin::ui
