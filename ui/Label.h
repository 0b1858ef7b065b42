// A text label that paints its whole rectangle in its parent's colour before its text. Sized to
// its text (growing right from its left edge) unless given a fixed size, then it may centre it.
#pragma once

#include "ui/CaptionLayout.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <memory>

namespace orbelin::ui {

class Label : public QWidget {
    Q_OBJECT
public:
    // autoSize: the label takes its text's width and the font's height at every caption.
    Label(const QString& caption, bool autoSize, QWidget* parent);
    ~Label() override;

    const QString& caption() const { return caption_; }
    void setCaption(const QString& caption); // no change, no repaint
    QColor fontColour() const { return fontColour_; }
    void setFontColour(const QColor& colour); // no change, no repaint
    void setCentred(bool centred);
    void fitToText();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString caption_;
    QColor fontColour_;
    bool autoSize_;
    bool centred_ = false;
    std::unique_ptr<CaptionLayout> layout_; // for the label's font, made at its first fit
};

} // namespace orbelin::ui
