#include "ui/CaptionLayout.h"
#include "ui/Fonts.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace orbelin::ui {
namespace {

// The read-outs as a game shows them, one after the other through one CaptionLayout, as a label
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

TEST(CaptionLayout, GivesTheShapedWidthOfEveryReadOut) {
    for (const QFont& font : Fonts()) {
        CaptionLayout layout(font);
        const QFontMetrics metrics(font);
        for (const QString& text : ReadOuts())
            EXPECT_EQ(layout.width(text), metrics.horizontalAdvance(text))
                << text.toStdString() << " in " << font.family().toStdString() << " "
                << font.pixelSize() << " px";
    }
}

QImage Drawn(const QFont& font, const QString& text, const QGlyphRun* glyphs) {
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 8, metrics.height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(128, 0, 0));
    if (glyphs)
        painter.drawGlyphRun(QPointF(2, 0), *glyphs);
    else
        painter.drawText(QPoint(2, metrics.ascent()), text);
    return image;
}

// Where it gives a text's glyphs, they paint the very pixels drawText paints; in the window's
// fonts it gives them for every read-out, words and then a number.
TEST(CaptionLayout, GlyphsPaintAsDrawTextPaints) {
    for (const QFont& font : Fonts()) {
        CaptionLayout layout(font);
        int drawn = 0, readOuts = 0;
        for (const QString& text : ReadOuts()) {
            layout.width(text);
            const QGlyphRun* glyphs = layout.glyphs(text);
            // Words, then a number: the text ends in a figure or sign, and is not all number.
            static const QString number = QStringLiteral("0123456789.,-");
            readOuts +=
                !text.isEmpty() && number.contains(text.back()) &&
                std::any_of(text.begin(), text.end(), [](QChar c) { return !number.contains(c); });
            if (!glyphs)
                continue;
            ++drawn;
            EXPECT_EQ(Drawn(font, text, glyphs), Drawn(font, text, nullptr))
                << text.toStdString() << " in " << font.family().toStdString() << " "
                << font.pixelSize() << " px";
        }
        if (font.family() == QLatin1String(kFontFamily))
            EXPECT_EQ(drawn, readOuts) << font.pixelSize() << " px";
    }
}

} // namespace
} // namespace orbelin::ui
