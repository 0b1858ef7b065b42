// The failure report: a message box with an error icon and an OK button, captioned "Orbelin".
// It is modeless: while it is open the window stays usable and the game timer keeps running.
// Further failures open no new box: the open one shows the latest text and, below it, how many
// failures came since it opened and the server the game was talking to.
#pragma once

#include "game/GameInterfaces.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

namespace orbelin::ui {

class FailureReport : public QObject, public FailureSink {
    Q_OBJECT
public:
    // server gives the server of the game at the moment of a failure, e.g. "localhost:8166".
    FailureReport(QWidget* window, std::function<std::string()> server);

    void reportFailure(const std::string& text) override;

    QMessageBox* openBox() const; // the report on show, or null
    void close();                 // closes the report on show, if any
    int failuresSinceOpened() const { return count_; }

private:
    QWidget* window_;
    std::function<std::string()> server_;
    QPointer<QMessageBox> box_;
    int count_ = 0;
};

} // namespace orbelin::ui
