#include "ui/HeldQtMessages.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace orbelin::ui {

namespace {

struct Held {
    QtMsgType type;
    QByteArray category;
    QString text;
};

// Qt's X connection reads events on a thread of its own, which may log too.
std::mutex heldLock;
std::vector<Held> held;
QtMessageHandler usual = nullptr;
QByteArray xDisplay;

void passOn(QtMsgType type, const QByteArray& category, const QString& text) {
    const QMessageLogContext context(nullptr, 0, nullptr,
                                     category.isEmpty() ? nullptr : category.constData());
    usual(type, context, text);
}

void passOnHeld() {
    for (const Held& h : held)
        passOn(h.type, h.category, h.text);
    held.clear();
}

// The display Qt's platform could not talk to, named as the player gave it; empty when the
// failure was another one (a plugin that would not load, say).
QByteArray unopenedDisplay() {
    for (const Held& h : held) {
        if (h.category == "qt.qpa.xcb" && h.text.contains(QLatin1String("could not connect")))
            return xDisplay.isEmpty() ? QByteArray("(unset)") : xDisplay;
        if (h.text.startsWith(QLatin1String("Failed to create wl_display"))) {
            const QByteArray name = qgetenv("WAYLAND_DISPLAY");
            return name.isEmpty() ? QByteArray("wayland-0") : name;
        }
    }
    return {};
}

// The platform plugins asked for ("nosuch", or each of "nosuch;other"), quoted as Qt named
// them, when Qt found none of them; empty when it found one, which then failed otherwise (its
// own messages say how).
QStringList missingPlugins() {
    static const QRegularExpression notFound(
        QStringLiteral("^Could not find the Qt platform plugin (\"[^\"]*\")"));
    QStringList names;
    for (const Held& h : held) {
        if (h.category != "qt.qpa.plugin")
            continue;
        if (h.text.startsWith(QLatin1String("Could not load the Qt platform plugin")))
            return {};
        if (const auto m = notFound.match(h.text); m.hasMatch() && !names.contains(m.captured(1)))
            names.push_back(m.captured(1));
    }
    return names;
}

// The plugins that Qt's fatal message lists as available, sorted; empty when it lists none.
QStringList availablePlugins(const QString& fatal) {
    static const QRegularExpression available(
        QStringLiteral("Available platform plugins are: ([^\n]*)\\."));
    const auto m = available.match(fatal);
    QStringList names = m.hasMatch() ? m.captured(1).split(QStringLiteral(", "), Qt::SkipEmptyParts)
                                     : QStringList();
    names.sort();
    return names;
}

void hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const std::lock_guard lock(heldLock);
    if (type != QtFatalMsg) {
        held.push_back({type, QByteArray(context.category), text});
        return;
    }
    // Qt aborts once this returns: no platform could start.
    if (const QByteArray display = unopenedDisplay(); !display.isEmpty()) {
        std::fprintf(stderr, "orbelin: cannot open display %s\n", display.constData());
        std::fflush(stderr);
        std::_Exit(1); // inside QApplication's constructor: nothing of the program to wind up
    }
    if (const QStringList missing = missingPlugins(); !missing.isEmpty()) {
        const QStringList available = availablePlugins(text);
        const QString line =
            QStringLiteral("orbelin: no Qt platform plugin %1 (%2)\n")
                .arg(missing.join(QStringLiteral(", ")),
                     available.isEmpty()
                         ? QStringLiteral("Qt finds none")
                         : QStringLiteral("available: ") + available.join(QStringLiteral(", ")));
        std::fputs(qPrintable(line), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    passOnHeld();
    usual(type, context, text);
}

} // namespace

void holdQtMessages(const char* displayName) {
    xDisplay = displayName ? QByteArray(displayName) : QByteArray();
    usual = qInstallMessageHandler(hold);
}

void releaseQtMessages() {
    qInstallMessageHandler(usual);
    const std::lock_guard lock(heldLock);
    passOnHeld();
}

} // namespace orbelin::ui
