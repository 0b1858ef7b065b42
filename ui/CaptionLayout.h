// A label's text laid out as QFontMetrics and QPainter::drawText lay it out, without shaping the
// whole text at every caption: a read-out ("Vy: -1.25") keeps its words and changes its number,
// so the words are shaped once and the number's characters take their own widths and glyphs, as
// long as no two of them kern (each pair that meets is checked once, with the font). Any other
// text is shaped: width() asks QFontMetrics, and glyphs() has none to give, so it is drawn as
// text.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QString>

#include <array>
#include <cstdint>

namespace orbelin::ui {

class CaptionLayout {
public:
    explicit CaptionLayout(const QFont& font);
    // The text's width, rounded as QFontMetrics::horizontalAdvance rounds it.
    int width(const QString& text);
    int height() const { return height_; } // QFontMetrics::height, asked once

    // The glyphs of the text last given to width(), placed as drawText places them from the
    // top left corner; null when that text is not a read-out's words and number.
    const QGlyphRun* glyphs(const QString& text);

private:
    static constexpr int kChars = 13; // 0-9 . , -
    static int numberChar(QChar c);
    qreal advance(int c);
    // Whether the number starting at text[start] (after the words) is as wide as its characters
    // alone: no two neighbours kern, nor the words' last character with its first.
    bool addsUp(const QString& text, int start);
    void takeWords(const QString& words);

    QFont font_;
    QFontMetrics metrics_;
    QFontMetricsF exact_;
    int height_;
    std::array<qreal, kChars> advance_;
    std::array<std::int8_t, kChars * kChars> pairs_{}; // 0 not yet met, 1 adds up, -1 kerns
    QString words_;                                    // the text before the number
    qreal wordsWidth_ = 0;
    qreal lastWordChar_ = 0;
    std::array<std::int8_t, kChars> afterWords_{}; // the words' last character and each one
    QGlyphRun wordsRun_;                           // the words shaped, when in one run
    bool wordsInOneRun_ = false;
    std::array<quint32, kChars> glyph_{}; // the number characters' glyphs in that run's font
    QString measured_;                    // the text last given to width(), when a read-out
    QGlyphRun run_;                       // its glyphs, once asked for
    bool runMade_ = false;
};

} // namespace orbelin::ui
