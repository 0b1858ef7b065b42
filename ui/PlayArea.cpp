#include "ui/PlayArea.h"

#include "ui/Colours.h"
#include "ui/Fonts.h"

namespace orbelin::ui {

namespace {

Label* ReadOut(const char* caption, int top, QWidget* parent) {
    auto* label = new Label(QString::fromLatin1(caption), true, parent);
    label->move(8, top);
    return label;
}

Label* BannerLine(int left, int top, QWidget* parent) {
    auto* label = new Label(QStringLiteral("Game Over"), false, parent);
    label->setFont(bannerFont());
    label->setFontColour(kMaroon);
    label->setCentred(true);
    label->setGeometry(left, top, 401, 32);
    label->hide();
    return label;
}

ImageControl* Picture(const char* name, int left, int top, int height, bool shown,
                      QWidget* parent) {
    auto* image =
        new ImageControl(QStringLiteral(":/assets/%1.bmp").arg(QLatin1String(name)), parent);
    image->setObjectName(QLatin1String(name));
    image->setGeometry(left, top, 40, height);
    image->setVisible(shown);
    return image;
}

} // namespace

PlayArea::PlayArea(QWidget* parent) : Panel(kWindow, false, parent) {
    setFont(windowFont());
    ZemJeLava = new Shape(true, this);
    ZemJeLava->setGeometry(0, 398, 400, 2);
    Plocha = new Shape(false, this);
    Plocha->setGeometry(100, 398, 100, 2);
    LabelX = ReadOut("X:         ", 8, this);
    LabelY = ReadOut("Y:         ", 24, this);
    LabelVx = ReadOut("Vx:         ", 40, this);
    LabelVy = ReadOut("Vy:         ", 56, this);
    LabelL = ReadOut("L:     ", 88, this);
    LabelR = ReadOut("R:    ", 104, this);
    Palivo = new Gauge(this);
    Palivo->setGeometry(352, 8, kGaugeWidth, kGaugeHeight);
    Status1 = BannerLine(0, 168, this);
    Status2 = BannerLine(-1, 200, this);
    EndReason = BannerLine(0, 232, this);
    EndReason->setFont(reasonFont());
    EndReason->setCaption(QString());
    EndReason->resize(401, 16);
    Modul = Picture("Modul", 160, 72, 40, true, this);
    ModulNahoru = Picture("ModulNahoru", 208, 40, 50, false, this);
    ModulDoleva = Picture("ModulDoleva", 248, 40, 40, false, this);
    ModulDoprava = Picture("ModulDoprava", 288, 40, 40, false, this);
    ModulNL = Picture("ModulNL", 208, 88, 50, false, this);
    ModulNP = Picture("ModulNP", 248, 88, 50, false, this);
    ModulWTF = Picture("ModulWTF", 288, 88, 50, false, this);
    LabelP = ReadOut("P:         ", 72, this);
}

} // namespace orbelin::ui
