/*
 * Computes a caption's width in one call: of() splits off the trailing number, measures the words
 * before it again when they change, then adds the number's character widths one by one. Each
 * neighbouring pair is tested when first met and its result kept; a pair that fails sends the
 * whole text to QFontMetrics.
 */
#include "ui/CaptionWidth.h"

#include <cmath>

namespace orbelin::ui {

namespace {
constexpr char16_t kNumberChars[] = u"0123456789.,-";
}

CaptionWidth::CaptionWidth(const QFont& font) : metrics_(font), exact_(font) {
    advance_.fill(-1);
}

int CaptionWidth::numberChar(QChar c) {
    for (int i = 0; i < kChars; ++i)
        if (c.unicode() == kNumberChars[i])
            return i;
    return -1;
}

qreal CaptionWidth::advance(int c) {
    if (advance_[c] < 0)
        advance_[c] = exact_.horizontalAdvance(QString(QChar(kNumberChars[c])));
    return advance_[c];
}

bool CaptionWidth::addsUp(const QString& pair, qreal first, qreal second) const {
    return exact_.horizontalAdvance(pair) == first + second;
}

int CaptionWidth::of(const QString& text) {
    // Scans back from the end: "Vy: -1.25" has 9 characters and stops at start = 4, giving the
    // words "Vy: " and the number "-1.25".
    int start = int(text.size());
    while (start > 0 && numberChar(text[start - 1]) >= 0)
        --start;
    if (start == text.size())
        return metrics_.horizontalAdvance(text);
    if (start == 0 || text.left(start) != words_) {
        words_ = text.left(start);
        wordsWidth_ = start ? exact_.horizontalAdvance(words_) : 0;
        lastWordChar_ = start ? exact_.horizontalAdvance(QString(words_.back())) : 0;
        afterWords_.fill(0);
    }
    // Widths in Qt's fixed point (1/64 pixel) add up exactly as reals.
    qreal width = wordsWidth_;
    int previous = -1;
    for (int i = start; i < text.size(); ++i) {
        const int c = numberChar(text[i]);
        std::int8_t& fits = previous < 0 ? afterWords_[c] : pairs_[previous * kChars + c];
        // With no words before it, the first character has no left neighbour; its entry stays 0
        // and it passes unchecked.
        if (fits == 0 && (previous >= 0 || start > 0)) {
            const QString pair =
                previous < 0 ? QString(words_.back()) + text[i] : text.mid(i - 1, 2);
            fits =
                addsUp(pair, previous < 0 ? lastWordChar_ : advance(previous), advance(c)) ? 1 : -1;
        }
        if (fits < 0)
            return metrics_.horizontalAdvance(text);
        width += advance(c);
        previous = c;
    }
    // horizontalAdvance rounds the fixed-point width half up.
    return int((std::llround(width * 64) + 32) >> 6);
}

} // namespace orbelin::ui
