#include "ui/Fonts.h"

namespace orbelin::ui {

namespace {
QFont Make(int pixelSize, bool bold) {
    QFont font(QString::fromLatin1(kFontFamily));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
} // namespace

QFont windowFont() {
    return Make(11, false);
}

QFont gaugeFont() {
    QFont font = Make(11, true);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QFont bannerFont() {
    return Make(27, true);
}

QFont reasonFont() {
    return Make(13, true);
}

} // namespace orbelin::ui
