/*
 * Builds the play area's child widgets once, in the constructor, from the layout tables. Qt stacks
 * a later sibling above an earlier one, so the order of creation decides what covers what: ground
 * line and pad first, then read-outs, gauge, banner lines and pictures, and last the one read-out
 * that lies over the pictures. The panel is the parent of its children and owns them, so the
 * public pointers are for use and not for deleting.
 */
#include "ui/PlayArea.h"

#include "ui/Colours.h"
#include "ui/Fonts.h"
#include "ui/Layout.h"

namespace orbelin::ui {

namespace {

// Only the position is set, since an auto-sizing label takes its size from its caption.
Label* MakeReadOut(const layout::ReadOutAtOpening& readOut, QWidget* parent) {
    auto* label = new Label(ToQString(readOut.caption), true, parent);
    label->move(layout::kReadOutLeft, readOut.top);
    return label;
}

// A label of fixed size keeps the table's rectangle whatever its caption, which gives the line a
// width to be centred in.
Label* MakeBannerLine(const layout::Place& place, std::string_view caption, const QFont& font,
                      QWidget* parent) {
    auto* label = new Label(ToQString(caption), false, parent);
    label->setFont(font);
    label->setFontColour(ToQColor(layout::kBannerColourAtOpening));
    label->setCentred(true);
    label->setGeometry(ToQRect(place));
    label->setVisible(layout::kBannerShownAtOpening);
    return label;
}

ImageControl* MakePicture(Picture which, QWidget* parent) {
    // The enumerator is the index, so kPictures must list its entries in the order of Picture.
    const layout::PictureAtOpening& p = layout::kPictures[static_cast<std::size_t>(which)];
    const QString name = ToQString(p.name);
    auto* image = new ImageControl(QStringLiteral(":/assets/%1.bmp").arg(name), parent);
    image->setObjectName(name);
    image->setGeometry(p.left, p.top, layout::kPictureWidth, p.height);
    image->setVisible(p.shown);
    return image;
}

} // namespace

PlayArea::PlayArea(QWidget* parent) : Panel(kWindow, false, parent) {
    // Set before the children are made, as they inherit it: the read-outs then size themselves in
    // this font from the start.
    setFont(windowFont());
    ZemJeLava = new Shape(true, this);
    ZemJeLava->setGeometry(ToQRect(layout::ZemJeLava));
    Plocha = new Shape(false, this);
    Plocha->setGeometry(ToQRect(layout::Plocha));
    // Created in the order they are painted (game/FormLayout.h).
    std::array<Label*, kReadOutCount> readOuts{};
    // The skipped slot stays null until its label is made after the pictures.
    for (int i = 0; i < kReadOutCount; ++i)
        if (static_cast<ReadOut>(i) != layout::kReadOutOverPictures)
            readOuts[i] = MakeReadOut(layout::kReadOuts[i], this);
    Palivo = new Gauge(this);
    Palivo->setGeometry(ToQRect(layout::Palivo));
    Status1 = MakeBannerLine(layout::Status1, layout::kBannerAtOpening, bannerFont(), this);
    Status2 = MakeBannerLine(layout::Status2, layout::kBannerAtOpening, bannerFont(), this);
    EndReason = MakeBannerLine(layout::EndReason, layout::kReasonAtOpening, reasonFont(), this);
    Modul = MakePicture(Picture::Modul, this);
    ModulNahoru = MakePicture(Picture::ModulNahoru, this);
    ModulDoleva = MakePicture(Picture::ModulDoleva, this);
    ModulDoprava = MakePicture(Picture::ModulDoprava, this);
    ModulNL = MakePicture(Picture::ModulNL, this);
    ModulNP = MakePicture(Picture::ModulNP, this);
    ModulWTF = MakePicture(Picture::ModulWTF, this);
    const auto over = static_cast<std::size_t>(layout::kReadOutOverPictures);
    readOuts[over] = MakeReadOut(layout::kReadOuts[over], this);
    LabelX = readOuts[static_cast<std::size_t>(ReadOut::LabelX)];
    LabelY = readOuts[static_cast<std::size_t>(ReadOut::LabelY)];
    LabelVx = readOuts[static_cast<std::size_t>(ReadOut::LabelVx)];
    LabelVy = readOuts[static_cast<std::size_t>(ReadOut::LabelVy)];
    LabelP = readOuts[static_cast<std::size_t>(ReadOut::LabelP)];
    LabelL = readOuts[static_cast<std::size_t>(ReadOut::LabelL)];
    LabelR = readOuts[static_cast<std::size_t>(ReadOut::LabelR)];
}

} // namespace orbelin::ui
