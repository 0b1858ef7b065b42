// The bare Qt program the window's costs are measured against (shell_speed.py): a 400 x 450
// widget repainted whole by a 50 ms precise timer, and nothing else.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt"));
    window.resize(400, 450);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &window, [&window] { window.update(); });
    timer.start(50);
    window.show();
    return app.exec();
}
