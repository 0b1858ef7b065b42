// The main window TForm1: the top bar with the host field, the start button and the port field,
// the play area below it, and the five ports of its game (HTTP client, keys, view, timer, failure
// report). The window forwards the start button, the timer and its closing to the game.
#pragma once

#include "game/DXInput.h"
#include "game/GameSession.h"
#include "game/LanderView.h"
#include "input/HeldKeys.h"
#include "net/LoopTimer.h"
#include "net/PosixSocketDriver.h"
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
    Panel* const Panel1;
    AutoSelectEdit* const Edit1;
    Label* const Label1;
    StartButton* const Button1;
    Label* const Label2;
    SpinEdit* const SpinEdit1;
    // The play area; it holds its own controls (the pictures, read-outs, gauge, pad, banner).
    PlayArea* const Panel2;

    void Button1Click();
    void Timer1Timer();

    // What the window's tests look at.
    const GameFields& fields() const { return game_.fields(); }
    const ReplyStore& Memo1() const { return game_.replyStore(); } // the reply's line buffer
    GameTimer& gameTimer() { return Timer1; }
    FailureReport& failureReport() { return failureReport_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void takeDecimalSeparator();

    // The game's five ports, then the game.
    net::PosixSocketDriver IdHTTP1;
    net::LoopTimer Timer1;
    HeldKeys heldKeys_;
    TDXInput DXInput1;
    QtLanderControls landerControls_;
    LanderView landerView_;
    FailureReport failureReport_;
    GameSession game_;
};

} // namespace orbelin::ui
