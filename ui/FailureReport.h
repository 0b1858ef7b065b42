// The failure report: a message box with an error icon and an OK button, captioned "Orbelin",
// opened without blocking so the game timer keeps running. While one is open, further failures
// open no new box: the open one shows the latest text and how many failures came since it opened.
#pragma once

#include "game/GameInterfaces.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

namespace orbelin::ui {

class FailureReport : public QObject, public FailureSink {
    Q_OBJECT
public:
    explicit FailureReport(QWidget* window);

    void reportFailure(const std::string& text) override;

    QMessageBox* openBox() const; // the report on show, or null
    int failuresSinceOpened() const { return count_; }

private:
    QWidget* window_;
    QPointer<QMessageBox> box_;
    int count_ = 0;
};

} // namespace orbelin::ui
