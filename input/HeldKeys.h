// The keys held now, kept from the application's key press and release events (auto-repeat
// ignored) as virtual-key codes. It watches every key; a key that the key filter names is then
// kept from the main window's controls. The keys count while the main window or a window it owns
// (its failure report) is active, and the table is cleared when neither is.
#pragma once

#include "game/DXInput.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace orbelin {

class HeldKeys : public QObject, public KeyboardReader {
    Q_OBJECT
public:
    // Installs itself as an event filter on the application.
    explicit HeldKeys(QWidget* mainWindow, QObject* parent = nullptr);
    ~HeldKeys() override;

    // Keys (virtual-key codes) for which keepFromControls returns true are recorded and then
    // not delivered to the main window's controls. None is kept without a filter.
    void setKeyFilter(std::function<bool(int code)> keepFromControls);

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

    bool inMainWindow(QObject* watched) const;
    bool isOwnWindow(const QWidget* window) const; // the main window or one it owns

    QPointer<QWidget> mainWindow_;
    std::function<bool(int)> keepFromControls_;
    std::vector<Held> held_;
};

} // namespace orbelin
