// Orbelin: the lunar-landing game's window.
#include "game/WindowCommandLine.h"
#include "ui/DrawableDisplay.h"
#include "ui/Fonts.h"
#include "ui/HeldQtMessages.h"
#include "ui/LocalServer.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kQtSynopsis = " [Qt options]";
constexpr std::string_view kQtLines =
    "Qt's own options (-platform NAME, -display DISPLAY, ...) go to Qt.\n";

// What follows a Qt option in argv ("-platform offscreen"), or nullptr.
const char* qtOptionValue(int argc, char** argv, std::string_view name) {
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, 1) == "-" && arg.substr(arg.substr(0, 2) == "--" ? 2 : 1) == name)
            return argv[i + 1];
    }
    return nullptr;
}

bool empty(const char* text) {
    return !text || !*text;
}

// Qt's window system plugins for X11 and Wayland abort without a display to talk to; the others
// (offscreen, minimal, vnc, ...) need none.
bool withoutDisplay(int argc, char** argv) {
    const char* platform = qtOptionValue(argc, argv, "platform");
    if (!platform)
        platform = std::getenv("QT_QPA_PLATFORM");
    const std::string_view name = platform ? platform : "";
    const bool needsOne = name.empty() || name.starts_with("xcb") || name.starts_with("wayland");
    return needsOne && !qtOptionValue(argc, argv, "display") && empty(std::getenv("DISPLAY")) &&
           empty(std::getenv("WAYLAND_DISPLAY"));
}

// --help and --version, answered when the command line is nothing else; exit status 0.
bool answered(const orbelin::WindowCommand& command) {
    if (command.what == orbelin::WindowCommand::Help) {
        std::fputs(orbelin::WindowUsage(kQtSynopsis, kQtLines).c_str(), stdout);
        return true;
    }
    if (command.what == orbelin::WindowCommand::Version) {
        std::puts("orbelin " ORBELIN_VERSION);
        return true;
    }
    return false;
}

orbelin::WindowCommand readCommandLine(int argc, char** argv) {
    return orbelin::ReadWindowCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
}

// How many arguments at argv[i] Qt's X11 platform takes out of the command line as an option of
// its own (read on another platform, they would be no options of Qt's): two for an option and
// its value, one for a flag, or for -title, -geometry and -icon at the end; else none.
int x11Option(int argc, char** argv, int i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--"))
        arg.remove_prefix(1);
    const bool hasValue = i + 1 < argc;
    if (arg == "-title" || arg == "-geometry" || arg == "-icon")
        return hasValue ? 2 : 1;
    if (arg == "-display" || arg == "-name" || arg == "-visual")
        return hasValue ? 2 : 0;
    return arg == "-nograb" || arg == "-dograb" ? 1 : 0;
}

// The command line as read once Qt has taken its own options out, for when there is no display
// to start Qt on: Qt takes them out on its offscreen platform instead of the one asked for (and
// the X11 platform's own are taken out here when that is the one), so that "-style Fusion --help"
// is answered, and "-style Fusion --bogus" refused, as with a display.
orbelin::WindowCommand readCommandLineWithoutDisplay(int argc, char** argv) {
    static char offscreen[] = "offscreen";
    const char* platform = qtOptionValue(argc, argv, "platform");
    if (!platform)
        platform = std::getenv("QT_QPA_PLATFORM");
    const bool x11 = empty(platform) || std::string_view(platform).starts_with("xcb");
    std::vector<char*> args{argv[0]};
    bool platformGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "-platform" || arg == "--platform") && i + 1 < argc) {
            args.push_back(argv[i]);
            args.push_back(offscreen);
            ++i;
            platformGiven = true;
        } else if (const int taken = x11 ? x11Option(argc, argv, i) : 0; taken > 0) {
            i += taken - 1;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (!platformGiven)
        qputenv("QT_QPA_PLATFORM", offscreen);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    const QApplication qt(count, args.data());
    return readCommandLine(count, args.data());
}

// A usage error: its two lines on standard error, exit status 2.
int usageError(const orbelin::WindowCommand& command) {
    std::fputs(orbelin::WindowUsageError(command.error).c_str(), stderr);
    return 2;
}

// The option of Qt's that ends the command line without the value it needs, and that Qt would
// take out silently all the same (so that "orbelin -platform" opened the window, or said
// "no display"); nullptr when there is none. Qt's other options with a value stay in the command
// line without one, and are refused as unknown options.
const char* qtOptionWithoutValue(int argc, char** argv) {
    constexpr std::string_view takenAlone[] = {
        "-platform",        "-platformpluginpath", "-platformtheme", "-plugin",
        "-qwindowgeometry", "-qwindowicon",        "-qwindowtitle"};
    constexpr std::string_view withValue[] = {"-style",   "-stylesheet", "-session",
                                              "-display", "-name",       "-visual",
                                              "-title",   "-geometry",   "-icon"};
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.starts_with("--"))
            arg.remove_prefix(1);
        const auto among = [arg](const auto& names) {
            for (std::string_view name : names)
                if (arg == name)
                    return true;
            return false;
        };
        const bool alone = among(takenAlone);
        if (!alone && !among(withValue))
            continue;
        if (i + 1 < argc)
            ++i; // its value
        else if (alone)
            return argv[i];
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    // A command line of only -h, --help or --version is answered before Qt starts, so it needs no
    // display; after Qt's own options it is answered without one too. Any other is read once Qt
    // has taken its own options out: an argument that is neither Qt's nor ours is a usage error,
    // with --help beside it too, and with a display or without one.
    if (answered(readCommandLine(argc, argv)))
        return 0;
    if (const char* option = qtOptionWithoutValue(argc, argv))
        return usageError({orbelin::WindowCommand::UsageError,
                           "option '" + std::string(option) + "' needs a value"});
    // Qt's messages while it starts wait until the command line is known to open the window.
    const char* display = qtOptionValue(argc, argv, "display");
    orbelin::ui::holdQtMessages(display ? display : std::getenv("DISPLAY"));
    if (withoutDisplay(argc, argv)) {
        const orbelin::WindowCommand command = readCommandLineWithoutDisplay(argc, argv);
        if (answered(command))
            return 0;
        if (command.what == orbelin::WindowCommand::UsageError)
            return usageError(command);
        std::fputs("orbelin: no display (DISPLAY and WAYLAND_DISPLAY are empty)\n", stderr);
        return 1;
    }
    // The window repaints a few small rectangles per tick: sent over the X connection they need
    // no shared-memory image, whose every repaint first waits for the X server to have read the
    // last one. (Set in the environment, the choice stays the user's.)
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv); // takes Qt's own options out of argv
    const orbelin::WindowCommand command = readCommandLine(argc, argv);
    if (answered(command))
        return 0;
    if (command.what == orbelin::WindowCommand::UsageError)
        return usageError(command);
    if (const QString undrawable = orbelin::ui::UndrawableDisplay(); !undrawable.isEmpty()) {
        std::fprintf(stderr, "orbelin: %s\n", qPrintable(undrawable));
        return 1;
    }
    orbelin::ui::releaseQtMessages();
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The desktop entry's name, so that the desktop finds its icon and name for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.orbelin.Orbelin"));
    // A line edit lays its text out in the application's font before it takes its parent's: with
    // the window's font as the application's while the window is made, no other font is loaded
    // (and kept) for nothing. Message boxes keep the system's font.
    const QFont systemFont = QApplication::font();
    QApplication::setFont(orbelin::ui::windowFont());
    // --local-server: the game server beside this program, started before the window opens
    // when nothing answers on localhost:8000, and stopped after it closes (ui/LocalServer.h).
    std::unique_ptr<orbelin::ui::LocalServer> localServer;
    orbelin::ui::TForm1 form;
    QApplication::setFont(systemFont);
    if (command.localServer) {
        const std::string program = orbelin::LocalServerProgram(
            QCoreApplication::applicationDirPath().toStdString(), false);
        localServer = std::make_unique<orbelin::ui::LocalServer>(form.Edit1->text().toStdString(),
                                                                 form.SpinEdit1->Value(), program);
    }
    form.show();
    if (localServer && !localServer->report().empty()) {
        // Also on standard error, for the terminal or the desktop's log it was started from.
        std::fprintf(stderr, "orbelin: %s\n", localServer->report().c_str());
        form.failureReport().reportFailure(localServer->report());
    }
    return app.exec();
}
