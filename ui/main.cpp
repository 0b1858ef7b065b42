// Orbelin: the lunar-landing game's window.
#include "ui/Unit1.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>

namespace {

const char* const kUsage =
    "usage: orbelin [Qt options]\n"
    "Opens the Orbelin window: type a game server's host and port, start, and land.\n"
    "  -h, --help     this text\n"
    "  --version      the program's version\n"
    "Qt's own options (-platform NAME, -display DISPLAY, ...) go to Qt.\n";

} // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts, so they need no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("orbelin " ORBELIN_VERSION);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The desktop entry's name, so that the desktop finds its icon and name for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.orbelin.Orbelin"));
    orbelin::ui::TForm1 form;
    form.show();
    return app.exec();
}
