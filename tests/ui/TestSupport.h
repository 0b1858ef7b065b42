// Small helpers for the widget tests: grabbing a widget's pixels and counting its paint events.
#pragma once

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QWidget>

#include <map>

namespace orbelin::ui::test {

inline QImage Grab(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QColor At(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

// Lets every posted event (updates included) run.
inline void Settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents();
    }
}

// Counts paint events of the watched widgets.
class PaintCounter : public QObject {
public:
    void watch(QWidget* widget) {
        widget->installEventFilter(this);
        counts_[widget] = 0;
    }
    int count(QWidget* widget) const { return counts_.at(widget); }
    int total() const {
        int n = 0;
        for (const auto& [w, c] : counts_)
            n += c;
        return n;
    }
    void reset() {
        for (auto& [w, c] : counts_)
            c = 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            if (auto it = counts_.find(static_cast<QWidget*>(watched)); it != counts_.end())
                ++it->second;
        return false;
    }

private:
    std::map<QWidget*, int> counts_;
};

} // namespace orbelin::ui::test
