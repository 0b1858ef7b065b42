// A label's text width as QFontMetrics::horizontalAdvance gives it, without shaping the whole
// text at every caption: a read-out ("Vy: -1.25") keeps its words and changes its number, so the
// words are shaped once and the number's characters add their own widths, as long as no two of
// them kern (each pair that meets is checked once, with the font). Any other text is shaped.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>

#include <array>
#include <cstdint>

namespace orbelin::ui {

class CaptionWidth {
public:
    explicit CaptionWidth(const QFont& font);
    int of(const QString& text);

private:
    static constexpr int kChars = 13; // 0-9 . , -
    static int numberChar(QChar c);
    // Whether two characters side by side are as wide as each alone (no kerning between them).
    bool addsUp(const QString& pair, qreal first, qreal second) const;
    qreal advance(int c);

    QFontMetrics metrics_;
    QFontMetricsF exact_;
    std::array<qreal, kChars> advance_;
    std::array<std::int8_t, kChars * kChars> pairs_{}; // 0 not yet met, 1 adds up, -1 kerns
    QString words_;                                    // the text before the number
    qreal wordsWidth_ = 0;
    qreal lastWordChar_ = 0;
    std::array<std::int8_t, kChars> afterWords_{}; // the words' last character and each one
};

} // namespace orbelin::ui
