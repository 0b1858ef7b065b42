// The keys held now, kept from the application's key press and release events (auto-repeat
// ignored) as virtual-key codes. It only watches: every key still reaches the focused control.
// The table is cleared when the main window loses activation.
#pragma once

#include "game/DXInput.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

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
    // One key held down: the key's place on the keyboard as the platform reports it (0 when
    // unknown) and the virtual-key code it stood for when it went down. The release is matched by
    // place where there is one, so a key whose meaning changes while it is held (Num Lock or a
    // layout switched meanwhile) is still let go.
    struct Held {
        quint32 scanCode = 0;
        int code = 0;
    };

    void press(quint32 scanCode, int code);
    void release(quint32 scanCode, int code);
    void clear();

    QPointer<QWidget> mainWindow_;
    std::vector<Held> held_;
};

} // namespace orbelin
