// Orbelin: the lunar-landing game's window.
#include "ui/Unit1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    orbelin::ui::TForm1 form;
    form.show();
    return app.exec();
}
