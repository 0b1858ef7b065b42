#include "ui/Unit1.h"

#include "game/FieldFocus.h"
#include "game/NumberRules.h"
#include "ui/Colours.h"
#include "ui/Fonts.h"
#include "ui/Layout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLocale>
#include <QPixmap>

#include <limits>
#include <string_view>
#include <utility>

namespace orbelin::ui {

namespace {
Label* TopBarLabel(std::string_view caption, const layout::Place& place, QWidget* parent) {
    auto* label = new Label(ToQString(caption), true, parent);
    label->move(place.left, place.top);
    return label;
}
} // namespace

namespace {
// The window's font, given before its first control is made: a label measures its caption as it
// is made, and would otherwise load the application's default font for nothing.
QWidget* WithWindowFont(QWidget* form) {
    form->setFont(windowFont());
    return form;
}
} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), Panel1(new Panel(kBtnFace, true, WithWindowFont(this))),
      Edit1(new AutoSelectEdit(ToQString(layout::kEdit1), Panel1)),
      Label1(TopBarLabel(layout::kLabel1, layout::Label1, Panel1)),
      Button1(new StartButton(ToQString(layout::kButton1), Panel1)),
      Label2(TopBarLabel(layout::kLabel2, layout::Label2, Panel1)), SpinEdit1(new SpinEdit(Panel1)),
      Panel2(new PlayArea(this)), Timer1(kGameTimerInterval, [this] { Timer1Timer(); }),
      heldKeys_(this), DXInput1(&heldKeys_), landerControls_(*Panel2), landerView_(landerControls_),
      failureReport_(this, [this] { return game_.failureContext(); }),
      game_({IdHTTP1, DXInput1, landerView_, Timer1, failureReport_}) {
    setWindowTitle(ToQString(layout::kCaption));
    // The lander at rest, from its picture already read (no image plug-in is loaded to ask).
    setWindowIcon(QIcon(QPixmap::fromImage(Panel2->Modul->picture())));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBtnFace);
    palette.setColor(QPalette::WindowText, kWindowText);
    setPalette(palette);

    Panel1->setGeometry(ToQRect(layout::Panel1));
    Edit1->setGeometry(ToQRect(layout::Edit1));
    Edit1->setMaxLength(std::numeric_limits<int>::max()); // the host field has no length limit
    Button1->setGeometry(ToQRect(layout::Button1));
    SpinEdit1->setGeometry(ToQRect(layout::SpinEdit1));
    Panel2->setGeometry(ToQRect(layout::Panel2));

    // Tab order: host field, start button, port field, and round again.
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, SpinEdit1);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Which keys the game keeps from the controls is the game's rule.
    heldKeys_.setKeyFilter([this](int code) {
        const bool onButton = QApplication::focusWidget() == Button1;
        return !game_.keyReachesControl(code, onButton ? FocusedControl::StartButton
                                                       : FocusedControl::Field);
    });

    move(layout::kFormLeft, layout::kFormTop);
    setMinimumSize(layout::kMinClientWidth, layout::kMinClientHeight);
    resize(layout::kClientWidth, layout::kClientHeight);
    takeDecimalSeparator();
    FormCreate();
    // The control that has the keyboard at opening is the core's.
    for (const auto& [name, control] : {std::pair<std::string_view, QWidget*>{"Edit1", Edit1},
                                        {"Button1", Button1},
                                        {"SpinEdit1", SpinEdit1}})
        if (name == kFocusAtOpening)
            control->setFocus(Qt::OtherFocusReason);
}

TForm1::~TForm1() {
    game_.shutdown();
}

// Double buffering is the toolkit's own; nothing more is needed at creation.
void TForm1::FormCreate() {}

void TForm1::Button1Click() {
    game_.start(Edit1->text().toStdString(), SpinEdit1->Value());
}

void TForm1::Timer1Timer() {
    game_.tick();
}

void TForm1::takeDecimalSeparator() {
    // The number rules keep its first character, and "." for none.
    SetDecimalSeparator(locale().decimalPoint().toStdString());
}

void TForm1::resizeEvent(QResizeEvent* event) {
    const layout::PanelPlaces places = layout::PlacePanels(width(), height());
    Panel1->setGeometry(ToQRect(places.topBar));
    Panel2->setGeometry(ToQRect(places.playArea));
    QWidget::resizeEvent(event);
}

void TForm1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange)
        takeDecimalSeparator();
    QWidget::changeEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    game_.shutdown();
    failureReport_.close();
    QWidget::closeEvent(event);
}

} // namespace orbelin::ui

// The window class is moc-compiled here, beside its code.
#include "moc_Unit1.cpp"
