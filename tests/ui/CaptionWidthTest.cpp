#include "ui/CaptionWidth.h"
#include "ui/Fonts.h"

#include <QFontMetrics>
#include <QStringList>

#include <gtest/gtest.h>

namespace orbelin::ui {
namespace {

// The read-outs as a game shows them, one after the other through one CaptionWidth, as a label
// asks: each as wide as QFontMetrics shapes the whole text, kerned words ("Vy", "Y:") and all.
QStringList ReadOuts() {
    QStringList texts;
    for (int i = -1500; i <= 1500; i += 37) {
        const QString n = QString::number(i / 10.0);
        texts << "X: " + n << "Y: " + n << "Vx: " + n << "Vy: " + n << "P: " + n << n;
    }
    texts << "Vy: 12,75"
          << "X: 1E+20"
          << "Y: -"
          << "Krach!"
          << ""
          << "7"
          << "Vy: "
          << "We have a winner!!"
          << "Moon!!"
          << "X: 100.5";
    return texts;
}

// The window's fonts, and others whose figures and signs kern, where the number's characters
// must be shaped after all.
QList<QFont> Fonts() {
    QList<QFont> fonts{windowFont(), gaugeFont(), reasonFont(), bannerFont()};
    for (const char* family :
         {"DejaVu Sans", "DejaVu Serif", "Liberation Serif", "Liberation Mono"})
        for (int size : {11, 27}) {
            QFont font(QString::fromLatin1(family));
            font.setPixelSize(size);
            fonts << font;
        }
    return fonts;
}

TEST(CaptionWidth, GivesTheShapedWidthOfEveryReadOut) {
    for (const QFont& font : Fonts()) {
        CaptionWidth width(font);
        const QFontMetrics metrics(font);
        for (const QString& text : ReadOuts())
            EXPECT_EQ(width.of(text), metrics.horizontalAdvance(text))
                << text.toStdString() << " in " << font.family().toStdString() << " "
                << font.pixelSize() << " px";
    }
}

} // namespace
} // namespace orbelin::ui
