// The play area Panel2: a white panel with the ground line, the pad, the read-outs, the gauge,
// the end banner with its reason line and the seven lander pictures, created in the order they
// are painted.
#pragma once

#include "game/LanderView.h"
#include "ui/Gauge.h"
#include "ui/ImageControl.h"
#include "ui/Label.h"
#include "ui/Panel.h"
#include "ui/Shape.h"

#include <array>

namespace orbelin::ui {

class PlayArea : public Panel {
    Q_OBJECT
public:
    explicit PlayArea(QWidget* parent);

    Shape* ZemJeLava;
    Shape* Plocha;
    Label* LabelX;
    Label* LabelY;
    Label* LabelVx;
    Label* LabelVy;
    Label* LabelL;
    Label* LabelR;
    Gauge* Palivo;
    Label* Status1;
    Label* Status2;
    Label* EndReason; // the server's reason under the banner, when it gives one
    ImageControl* Modul;
    ImageControl* ModulNahoru;
    ImageControl* ModulDoleva;
    ImageControl* ModulDoprava;
    ImageControl* ModulNL;
    ImageControl* ModulNP;
    ImageControl* ModulWTF;
    Label* LabelP;

    // The pictures in the order of orbelin::Picture.
    std::array<ImageControl*, kPictureCount> pictures() const {
        return {Modul, ModulNahoru, ModulDoleva, ModulDoprava, ModulNL, ModulNP, ModulWTF};
    }
};

} // namespace orbelin::ui
