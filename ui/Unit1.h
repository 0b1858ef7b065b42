// The main window TForm1: the top bar with the host field, the start button and the port field,
// the play area below it, and the five ports of its game (HTTP client, keys, view, timer, failure
// report). The window forwards the start button, the timer and its closing to the game.
#pragma once

#include "game/GameSession.h"
#include "game/LanderView.h"
#include "input/DXInput.h"
#include "input/HeldKeys.h"
#include "net/HttpConnection.h"
#include "net/LoopTimer.h"
#include "ui/AutoSelectEdit.h"
#include "ui/FailureReport.h"
#include "ui/Label.h"
#include "ui/Panel.h"
#include "ui/PlayArea.h"
#include "ui/QtLanderControls.h"
#include "ui/SpinEdit.h"
#include "ui/StartButton.h"

#include <QWidget>

namespace orbelin::ui {

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The top bar.
    Panel* Panel1;
    AutoSelectEdit* Edit1;
    Label* Label1;
    StartButton* Button1;
    Label* Label2;
    SpinEdit* SpinEdit1;
    // The play area and its controls (owned by Panel2).
    PlayArea* Panel2;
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
    ImageControl* Modul;
    ImageControl* ModulNahoru;
    ImageControl* ModulDoleva;
    ImageControl* ModulDoprava;
    ImageControl* ModulNL;
    ImageControl* ModulNP;
    ImageControl* ModulWTF;
    Label* LabelP;

    // The game's ports, then the game.
    net::HttpConnection IdHTTP1;
    net::LoopTimer Timer1;
    HeldKeys heldKeys;
    TDXInput DXInput1;
    QtLanderControls landerControls;
    LanderView landerView;
    FailureReport failureReport;
    GameSession game;

    const GameFields& fields() const { return game.fields(); }
    const ReplyStore& Memo1() const { return game.replyStore(); } // the reply's line buffer

    void Button1Click();
    void Timer1Timer();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void takeDecimalSeparator();
};

} // namespace orbelin::ui
