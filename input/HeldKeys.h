// The keys held now, kept from the application's key press and release events (auto-repeat
// ignored) as virtual-key codes. It only watches: every key still reaches the focused control.
// The table is cleared when the main window loses activation.
#pragma once

#include "input/DXInput.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace orbelin {

class HeldKeys : public QObject, public KeyboardReader {
    Q_OBJECT
public:
    // Installs itself as an event filter on the application.
    explicit HeldKeys(QWidget* mainWindow, QObject* parent = nullptr);
    ~HeldKeys() override;

    bool isForeground() const override;
    bool readKeys(KeyDownTable& table) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> mainWindow_;
    KeyDownTable held_{};
};

} // namespace orbelin
