#include "input/HeldKeys.h"

#include "input/VirtualKeys.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>

#include <algorithm>
#include <utility>

namespace orbelin {

HeldKeys::HeldKeys(QWidget* mainWindow, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow) {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

HeldKeys::~HeldKeys() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

// The main window in front, or a window it owns (the failure report, when the player has
// clicked it), so that the held thrusters go on steering.
bool HeldKeys::isForeground() const {
    return isOwnWindow(QApplication::activeWindow());
}

bool HeldKeys::isOwnWindow(const QWidget* window) const {
    if (mainWindow_ == nullptr || window == nullptr)
        return false;
    const QWidget* main = mainWindow_->window();
    return window == main || (window->parentWidget() && window->parentWidget()->window() == main);
}

bool HeldKeys::readKeys(KeyDownTable& table) const {
    for (const Held& key : held_)
        table[static_cast<std::size_t>(key.code)] = 0x80;
    return true;
}

void HeldKeys::setKeyFilter(std::function<bool(int code)> keepFromControls) {
    keepFromControls_ = std::move(keepFromControls);
}

bool HeldKeys::inMainWindow(QObject* watched) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget != nullptr && mainWindow_ != nullptr && widget->window() == mainWindow_->window();
}

bool HeldKeys::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        // A key event passes the filter once per receiver on its way to the focused control,
        // so recording a press is idempotent. Auto-repeated presses only come while the key is
        // down, so they too just say "still held". (The window has no shortcuts, so no press is
        // taken away as a shortcut before it arrives here.)
        const auto* key = static_cast<QKeyEvent*>(event);
        const int code = virtualKeyCode(key->key(), key->modifiers());
        press(key->nativeScanCode(), code);
        return keepFromControls_ && inMainWindow(watched) && keepFromControls_(code);
    }
    case QEvent::KeyRelease: {
        // On X11 a held key repeats as release-press pairs marked auto-repeat: not a let-go.
        const auto* key = static_cast<QKeyEvent*>(event);
        const int code = virtualKeyCode(key->key(), key->modifiers());
        if (!key->isAutoRepeat())
            release(key->nativeScanCode(), code);
        return keepFromControls_ && inMainWindow(watched) && keepFromControls_(code);
    }
    case QEvent::WindowDeactivate:
        // While another window is in front its key releases never reach us; when the focus
        // only moves to one the main window owns (the failure report), they still do. (The window
        // taking the focus is already the active one when the other hears of it.)
        if (inMainWindow(watched) && !isOwnWindow(QApplication::activeWindow()))
            clear();
        break;
    case QEvent::ApplicationDeactivate:
        clear();
        break;
    case QEvent::ApplicationStateChange:
        if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() !=
            Qt::ApplicationActive)
            clear();
        break;
    default:
        break;
    }
    return false; // only watching: every other event goes on exactly as before
}

void HeldKeys::press(quint32 scanCode, int code) {
    auto same = [&](const Held& key) {
        return scanCode != 0 ? key.scanCode == scanCode : key.scanCode == 0 && key.code == code;
    };
    if (auto it = std::find_if(held_.begin(), held_.end(), same); it != held_.end()) {
        it->code = code;
        return;
    }
    if (code != 0 || scanCode != 0)
        held_.push_back({scanCode, code});
}

void HeldKeys::release(quint32 scanCode, int code) {
    std::erase_if(held_, [&](const Held& key) {
        return (scanCode != 0 && key.scanCode == scanCode) ||
               (key.scanCode == 0 && key.code == code);
    });
}

void HeldKeys::clear() {
    held_.clear();
}

} // namespace orbelin
