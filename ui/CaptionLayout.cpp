/*
 * Measures a caption and builds its glyphs by splitting it into leading words and a trailing
 * number. width() must come first: it finds the split, refreshes the cached words through
 * takeWords() and has addsUp() check the pairs, and glyphs() then reuses what it left behind.
 * Character widths and pair results depend on the font alone and are kept across captions, while
 * the rest follows the current words.
 */
#include "ui/CaptionLayout.h"

#include <QRawFont>
#include <QTextLayout>

#include <cmath>

namespace orbelin::ui {

namespace {
constexpr char16_t kNumberChars[] = u"0123456789.,-";
}

CaptionLayout::CaptionLayout(const QFont& font)
    : font_(font), metrics_(font), exact_(font), height_(metrics_.height()) {
    advance_.fill(-1);
}

int CaptionLayout::numberChar(QChar c) {
    for (int i = 0; i < kChars; ++i)
        if (c.unicode() == kNumberChars[i])
            return i;
    return -1;
}

qreal CaptionLayout::advance(int c) {
    if (advance_[c] < 0)
        advance_[c] = exact_.horizontalAdvance(QString(QChar(kNumberChars[c])));
    return advance_[c];
}

// words must not be empty, since its last character is read; width() sees to that. afterWords_ is
// cleared because its results belong to the old last character.
void CaptionLayout::takeWords(const QString& words) {
    words_ = words;
    wordsWidth_ = exact_.horizontalAdvance(words_);
    lastWordChar_ = exact_.horizontalAdvance(QString(words_.back()));
    afterWords_.fill(0);
    QTextLayout layout(words_, font_);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    wordsInOneRun_ = runs.size() == 1;
    if (wordsInOneRun_) {
        wordsRun_ = runs.front();
        const QRawFont raw = wordsRun_.rawFont();
        for (int c = 0; c < kChars; ++c) {
            const QList<quint32> glyph = raw.glyphIndexesForString(QString(QChar(kNumberChars[c])));
            glyph_[c] = glyph.size() == 1 ? glyph.front() : 0;
            // Glyph 0 is the font's missing glyph. One number character without a single glyph of
            // its own turns glyphs() off for these words, and the text is drawn as text instead.
            wordsInOneRun_ = wordsInOneRun_ && glyph.size() == 1 && glyph.front() != 0;
        }
    }
}

bool CaptionLayout::addsUp(const QString& text, int start) {
    for (int i = start, previous = -1; i < text.size(); previous = numberChar(text[i++])) {
        const int c = numberChar(text[i]);
        // The table is flat, with a row of 13 for each left-hand character: in "-1" the minus is
        // 12 and the 1 is 1, so the entry is 12 * 13 + 1 = 157.
        std::int8_t& fits = previous < 0 ? afterWords_[c] : pairs_[previous * kChars + c];
        if (fits == 0) {
            const qreal first = previous < 0 ? lastWordChar_ : advance(previous);
            fits = exact_.horizontalAdvance(text.mid(i - 1, 2)) == first + advance(c) ? 1 : -1;
        }
        if (fits < 0)
            return false;
    }
    return true;
}

int CaptionLayout::width(const QString& text) {
    // Forgotten first, so that the early returns below leave glyphs() with nothing to give.
    measured_.clear();
    runMade_ = false;
    int start = int(text.size());
    while (start > 0 && numberChar(text[start - 1]) >= 0)
        --start;
    if (start == 0 || start == text.size())
        return metrics_.horizontalAdvance(text);
    if (text.left(start) != words_)
        takeWords(text.left(start));
    if (!addsUp(text, start))
        return metrics_.horizontalAdvance(text);
    measured_ = text;
    // Widths in Qt's fixed point (1/64 pixel) add up exactly as reals.
    qreal width = wordsWidth_;
    for (int i = start; i < text.size(); ++i)
        width += advance(numberChar(text[i]));
    // horizontalAdvance rounds the fixed-point width half up.
    return int((std::llround(width * 64) + 32) >> 6);
}

const QGlyphRun* CaptionLayout::glyphs(const QString& text) {
    if (text != measured_ || measured_.isEmpty() || !wordsInOneRun_)
        return nullptr;
    if (!runMade_) {
        QList<quint32> indexes = wordsRun_.glyphIndexes();
        QList<QPointF> positions = wordsRun_.positions();
        const qreal baseline = positions.isEmpty() ? metrics_.ascent() : positions.front().y();
        qreal x = wordsWidth_;
        for (qsizetype i = words_.size(); i < text.size(); ++i) {
            const int c = numberChar(text[i]);
            indexes.append(glyph_[c]);
            positions.append(QPointF(x, baseline));
            x += advance(c);
        }
        // Built in a copy, so wordsRun_ keeps the words alone for the next number.
        run_ = wordsRun_;
        run_.setGlyphIndexes(indexes);
        run_.setPositions(positions);
        runMade_ = true;
    }
    return &run_;
}

} // namespace orbelin::ui
