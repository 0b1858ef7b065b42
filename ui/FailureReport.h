// The failure report as a message box: it shows what the report's rules say
// (game/FailureReportModel.h), opening a modeless box without taking the keyboard from the game
// window or updating the open one, its lines broken by the core's rule; a reply closes it, and
// it tells the rules when the player closes it.
#pragma once

#include "game/FailureReportModel.h"
#include "game/GamePorts.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>

namespace orbelin::ui {

class FailureReport : public QObject, public FailureSink {
    Q_OBJECT
public:
    // context gives what the game says at the moment of a failure (its server, its next try).
    FailureReport(QWidget* window, std::function<FailureContext()> context);

    void reportFailure(const std::string& text) override;
    void replied() override;

    QMessageBox* openBox() const; // the report on show, or null
    void close();                 // closes the report on show, if any
    int failuresSinceOpened() const { return model_.failuresSinceOpened(); }

private:
    QWidget* window_;
    std::function<FailureContext()> context_;
    FailureReportModel model_;
    QPointer<QMessageBox> box_;
};

} // namespace orbelin::ui
