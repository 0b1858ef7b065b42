/*
 * Builds each font through Make(), which sets the family, pixel height, weight and style hint; the
 * layout's constants supply the heights.
 */
#include "ui/Fonts.h"

#include "game/FormLayout.h"

namespace orbelin::ui {

namespace {
QFont Make(int pixelSize, bool bold) {
    QFont font(QString::fromLatin1(kFontFamily));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleHint(QFont::SansSerif, QFont::PreferNoShaping);
    return font;
}
} // namespace

QFont windowFont() {
    return Make(layout::kWindowFontHeight, false);
}

QFont gaugeFont() {
    QFont font = Make(layout::kGaugeFontHeight, true);
    // setStyleStrategy replaces the strategy set in Make(), so PreferNoShaping is given again.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferNoShaping));
    return font;
}

QFont bannerFont() {
    return Make(layout::kBannerFontHeight, true);
}

QFont reasonFont() {
    return Make(layout::kReasonFontHeight, true);
}

} // namespace orbelin::ui
