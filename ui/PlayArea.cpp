#include "ui/PlayArea.h"

#include "ui/Colours.h"
#include "ui/Fonts.h"
#include "ui/Layout.h"

namespace orbelin::ui {

namespace {

Label* MakeReadOut(const layout::ReadOutAtOpening& readOut, QWidget* parent) {
    auto* label = new Label(ToQString(readOut.caption), true, parent);
    label->move(layout::kReadOutLeft, readOut.top);
    return label;
}

Label* MakeBannerLine(const layout::Place& place, QWidget* parent) {
    auto* label = new Label(ToQString(layout::kBannerAtOpening), false, parent);
    label->setFont(bannerFont());
    label->setFontColour(kMaroon);
    label->setCentred(true);
    label->setGeometry(ToQRect(place));
    label->hide();
    return label;
}

ImageControl* MakePicture(Picture which, QWidget* parent) {
    const layout::PictureAtOpening& p = layout::kPictures[static_cast<std::size_t>(which)];
    const QString name = ToQString(p.name);
    auto* image = new ImageControl(QStringLiteral(":/assets/%1.bmp").arg(name), parent);
    image->setObjectName(name);
    image->setGeometry(p.left, p.top, layout::kPictureWidth, p.height);
    image->setVisible(which == Picture::Modul);
    return image;
}

const layout::ReadOutAtOpening& At(ReadOut readOut) {
    return layout::kReadOuts[static_cast<std::size_t>(readOut)];
}

} // namespace

PlayArea::PlayArea(QWidget* parent) : Panel(kWindow, false, parent) {
    setFont(windowFont());
    ZemJeLava = new Shape(true, this);
    ZemJeLava->setGeometry(ToQRect(layout::ZemJeLava));
    Plocha = new Shape(false, this);
    Plocha->setGeometry(ToQRect(layout::Plocha));
    LabelX = MakeReadOut(At(ReadOut::LabelX), this);
    LabelY = MakeReadOut(At(ReadOut::LabelY), this);
    LabelVx = MakeReadOut(At(ReadOut::LabelVx), this);
    LabelVy = MakeReadOut(At(ReadOut::LabelVy), this);
    LabelL = MakeReadOut(At(ReadOut::LabelL), this);
    LabelR = MakeReadOut(At(ReadOut::LabelR), this);
    Palivo = new Gauge(this);
    Palivo->setGeometry(ToQRect(layout::Palivo));
    Status1 = MakeBannerLine(layout::Status1, this);
    Status2 = MakeBannerLine(layout::Status2, this);
    EndReason = MakeBannerLine(layout::EndReason, this);
    EndReason->setFont(reasonFont());
    EndReason->setCaption(QString());
    Modul = MakePicture(Picture::Modul, this);
    ModulNahoru = MakePicture(Picture::ModulNahoru, this);
    ModulDoleva = MakePicture(Picture::ModulDoleva, this);
    ModulDoprava = MakePicture(Picture::ModulDoprava, this);
    ModulNL = MakePicture(Picture::ModulNL, this);
    ModulNP = MakePicture(Picture::ModulNP, this);
    ModulWTF = MakePicture(Picture::ModulWTF, this);
    LabelP = MakeReadOut(At(ReadOut::LabelP), this);
}

} // namespace orbelin::ui
