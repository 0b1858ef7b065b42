#include "ui/Unit1.h"

#include "game/NumberRules.h"
#include "ui/Colours.h"
#include "ui/Fonts.h"

#include <QCloseEvent>
#include <QIcon>
#include <QLocale>

#include <limits>

namespace orbelin::ui {

namespace {
Label* TopBarLabel(const QString& caption, int left, QWidget* parent) {
    auto* label = new Label(caption, true, parent);
    label->move(left, 8);
    return label;
}
} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), Panel1(new Panel(kBtnFace, true, this)),
      Edit1(new AutoSelectEdit(QStringLiteral("localhost"), Panel1)),
      Label1(TopBarLabel(QString::fromUtf8("Název / IP serveru:"), 8, Panel1)),
      Button1(new StartButton(QString::fromUtf8("Zažehnout motory!!"), Panel1)),
      Label2(TopBarLabel(QStringLiteral("Port:"), 152, Panel1)), SpinEdit1(new SpinEdit(Panel1)),
      Panel2(new PlayArea(this)), ZemJeLava(Panel2->ZemJeLava), Plocha(Panel2->Plocha),
      LabelX(Panel2->LabelX), LabelY(Panel2->LabelY), LabelVx(Panel2->LabelVx),
      LabelVy(Panel2->LabelVy), LabelL(Panel2->LabelL), LabelR(Panel2->LabelR),
      Palivo(Panel2->Palivo), Status1(Panel2->Status1), Status2(Panel2->Status2),
      Modul(Panel2->Modul), ModulNahoru(Panel2->ModulNahoru), ModulDoleva(Panel2->ModulDoleva),
      ModulDoprava(Panel2->ModulDoprava), ModulNL(Panel2->ModulNL), ModulNP(Panel2->ModulNP),
      ModulWTF(Panel2->ModulWTF), LabelP(Panel2->LabelP),
      Timer1(std::chrono::milliseconds(50), [this] { Timer1Timer(); }), heldKeys(this),
      DXInput1(&heldKeys), landerControls(*Panel2), landerView(landerControls), failureReport(this),
      game({IdHTTP1, DXInput1, landerView, Timer1, failureReport}) {
    setWindowTitle(QStringLiteral("Orbelin"));
    setWindowIcon(QIcon(QStringLiteral(":/assets/Modul.bmp"))); // the lander at rest
    setFont(windowFont());
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBtnFace);
    palette.setColor(QPalette::WindowText, kWindowText);
    setPalette(palette);

    Panel1->setGeometry(0, 0, 400, 50);
    Edit1->setGeometry(8, 24, 121, 21);
    Edit1->setMaxLength(std::numeric_limits<int>::max()); // the host field has no length limit
    Button1->setGeometry(288, 8, 107, 33);
    SpinEdit1->setGeometry(152, 24, 121, 22);
    Panel2->setGeometry(0, 50, 400, 400);

    // Tab order: host field, start button, port field, and round again.
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, SpinEdit1);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    move(192, 117);
    resize(400, 450);
    takeDecimalSeparator();
    FormCreate();
    Edit1->setFocus(Qt::ActiveWindowFocusReason);
}

TForm1::~TForm1() {
    game.shutdown();
}

// Double buffering is the toolkit's own; nothing more is needed at creation.
void TForm1::FormCreate() {}

void TForm1::Button1Click() {
    game.start(Edit1->text().toStdString(), SpinEdit1->Value());
}

void TForm1::Timer1Timer() {
    game.tick();
}

void TForm1::takeDecimalSeparator() {
    // The number rules keep its first character, and "." for none.
    SetDecimalSeparator(locale().decimalPoint().toStdString());
}

void TForm1::resizeEvent(QResizeEvent* event) {
    // The top bar follows the width at 50 high; the play area takes the rest.
    Panel1->setGeometry(0, 0, width(), 50);
    Panel2->setGeometry(0, 50, width(), std::max(0, height() - 50));
    QWidget::resizeEvent(event);
}

void TForm1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange)
        takeDecimalSeparator();
    QWidget::changeEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    game.shutdown();
    QWidget::closeEvent(event);
}

} // namespace orbelin::ui

// The window class is moc-compiled here, beside its code.
#include "moc_Unit1.cpp"
