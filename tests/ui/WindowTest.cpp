/*
 * Opens the main form afresh for each test and checks it from outside: layout, stacking order,
 * captions that fit, focus movement, starting a game, the report of a failed connection, resizing
 * and the locale. The tests that start a game use TCP servers on the local host, which send no
 * reply, or a port just closed, so no outside network is needed. The fixture waits for the window
 * to become active because the focus checks depend on it. It also restores the decimal separator,
 * global state that the form changes along with its locale.
 */
#include "TestSupport.h"
#include "game/NumberRules.h"
#include "ui/Fonts.h"
#include "ui/Unit1.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace orbelin::ui {
namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>();
        form->show();
        QApplication::setActiveWindow(form.get());
        // Without an active window QApplication::focusWidget() is null and the focus tests could
        // not work. A failed ASSERT in the set-up keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        test::Settle();
    }
    void TearDown() override {
        // The form goes first, so that nothing it does while alive can change the separator after
        // it has been reset.
        form.reset();
        SetDecimalSeparator(".");
    }
    std::unique_ptr<TForm1> form;
};

TEST_F(WindowTest, WindowPlaceSizeAndCaption) {
    EXPECT_EQ(form->windowTitle(), "Orbelin");
    EXPECT_EQ(form->pos(), QPoint(192, 117));
    EXPECT_EQ(form->size(), QSize(400, 450));
    EXPECT_FALSE(form->gameTimer().enabled());
    EXPECT_EQ(form->Memo1().line(0), "Memo1");
}

TEST_F(WindowTest, EveryControlsPlaceSizeCaptionAndFont) {
    const QFontMetrics small(windowFont());
    struct Row {
        const char* name;
        QWidget* widget;
        QRect geometry;
        QString caption;
    };
    // Labels are sized to their text, so the expected size comes from the font's metrics and not
    // from fixed numbers, which would hold for one font rendering only. Trailing spaces count in
    // the width: "X:         " is wider than "X:".
    auto textRect = [&](int left, int top, const QString& text) {
        return QRect(left, top, small.horizontalAdvance(text), small.height());
    };
    const QString label1 = QString::fromUtf8("Název / IP serveru:");
    // Positions are relative to the parent, so those inside Panel2 start 50 pixels down the
    // window. ZemJeLava at 398 with a height of 2 thus fills the last two rows of the 400-pixel
    // panel. An empty caption stands for a control without text.
    const Row rows[] = {
        {"Panel1", form->Panel1, {0, 0, 400, 50}, {}},
        {"Label1", form->Label1, textRect(8, 8, label1), label1},
        {"Label2", form->Label2, textRect(152, 8, "Port:"), "Port:"},
        {"Edit1", form->Edit1, {8, 24, 121, 21}, "localhost"},
        {"Button1", form->Button1, {288, 8, 107, 33}, QString::fromUtf8("Zažehnout motory!!")},
        {"SpinEdit1", form->SpinEdit1, {152, 24, 121, 22}, "8000"},
        {"Panel2", form->Panel2, {0, 50, 400, 400}, {}},
        {"ZemJeLava", form->Panel2->ZemJeLava, {0, 398, 400, 2}, {}},
        {"Plocha", form->Panel2->Plocha, {100, 398, 100, 2}, {}},
        {"LabelX", form->Panel2->LabelX, textRect(8, 8, "X:         "), "X:         "},
        {"LabelY", form->Panel2->LabelY, textRect(8, 24, "Y:         "), "Y:         "},
        {"LabelVx", form->Panel2->LabelVx, textRect(8, 40, "Vx:         "), "Vx:         "},
        {"LabelVy", form->Panel2->LabelVy, textRect(8, 56, "Vy:         "), "Vy:         "},
        {"LabelL", form->Panel2->LabelL, textRect(8, 88, "L:     "), "L:     "},
        {"LabelR", form->Panel2->LabelR, textRect(8, 104, "R:    "), "R:    "},
        {"Palivo", form->Panel2->Palivo, {352, 8, 41, 100}, {}},
        {"Status1", form->Panel2->Status1, {0, 168, 401, 32}, "Game Over"},
        {"Status2", form->Panel2->Status2, {-1, 200, 401, 32}, "Game Over"},
        {"Modul", form->Panel2->Modul, {160, 72, 40, 40}, {}},
        {"ModulNahoru", form->Panel2->ModulNahoru, {208, 40, 40, 50}, {}},
        {"ModulDoleva", form->Panel2->ModulDoleva, {248, 40, 40, 40}, {}},
        {"ModulDoprava", form->Panel2->ModulDoprava, {288, 40, 40, 40}, {}},
        {"ModulNL", form->Panel2->ModulNL, {208, 88, 40, 50}, {}},
        {"ModulNP", form->Panel2->ModulNP, {248, 88, 40, 50}, {}},
        {"ModulWTF", form->Panel2->ModulWTF, {288, 88, 40, 50}, {}},
        {"LabelP", form->Panel2->LabelP, textRect(8, 72, "P:         "), "P:         "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.widget->geometry(), row.geometry);
        QString caption;
        // SpinEdit1 is read through the QLineEdit branch. A widget of none of these three kinds
        // leaves the caption empty, which matches the empty caption in its row.
        if (auto* label = qobject_cast<Label*>(row.widget))
            caption = label->caption();
        else if (auto* edit = qobject_cast<QLineEdit*>(row.widget))
            caption = edit->text();
        else if (auto* button = qobject_cast<QPushButton*>(row.widget))
            caption = button->text();
        EXPECT_EQ(caption, row.caption);
        // QFontInfo tells which font is really used, while QFont tells what was asked for, so a
        // missing family that Qt has replaced with another shows up here.
        const QFontInfo font(row.widget->font());
        EXPECT_EQ(font.family(), kFontFamily);
        const bool banner =
            row.widget == form->Panel2->Status1 || row.widget == form->Panel2->Status2;
        const bool gauge = row.widget == form->Panel2->Palivo;
        // Three styles result: the two banners are 27 pixels and bold, the gauge is 11 and bold,
        // and the other controls are 11 and plain.
        EXPECT_EQ(font.pixelSize(), banner ? 27 : 11);
        EXPECT_EQ(font.bold(), banner || gauge);
    }
    // A label's height is the font's text height: 12 or 13 pixels for an 11-pixel font.
    EXPECT_GE(form->Panel2->LabelX->height(), 12);
    EXPECT_LE(form->Panel2->LabelX->height(), 13);
    // Shown at opening: the panels, the top bar's controls, the read-outs, gauge, lines, Modul.
    for (QWidget* hidden : {(QWidget*)form->Panel2->Status1, (QWidget*)form->Panel2->Status2,
                            (QWidget*)form->Panel2->ModulNahoru, (QWidget*)form->Panel2->ModulWTF})
        EXPECT_TRUE(hidden->isHidden());
    EXPECT_TRUE(form->Panel2->Modul->isVisible());
    EXPECT_EQ(form->Panel2->Status1->fontColour(), QColor(128, 0, 0));
    // The host field has no length limit: a long text goes in whole.
    form->Edit1->clear();
    // A QLineEdit takes 32767 characters by default, so 40000 would be cut short if the field had
    // kept that limit.
    form->Edit1->insert(QString(40000, QLatin1Char('a')));
    EXPECT_EQ(form->Edit1->text().size(), 40000);
}

TEST_F(WindowTest, PaintingOrderOfThePlayArea) {
    // Qt paints sibling widgets in the order of this list, later ones on top, so it is the
    // stacking order. Creating the controls in another order, or raising one, changes it. LabelP
    // comes last and is therefore drawn over the module pictures.
    const QObjectList& children = form->Panel2->children();
    std::vector<QWidget*> order;
    for (QObject* child : children)
        if (auto* w = qobject_cast<QWidget*>(child))
            order.push_back(w);
    const std::vector<QWidget*> expected = {
        form->Panel2->ZemJeLava,    form->Panel2->Plocha,      form->Panel2->LabelX,
        form->Panel2->LabelY,       form->Panel2->LabelVx,     form->Panel2->LabelVy,
        form->Panel2->LabelL,       form->Panel2->LabelR,      form->Panel2->Palivo,
        form->Panel2->Status1,      form->Panel2->Status2,     form->Panel2->EndReason,
        form->Panel2->Modul,        form->Panel2->ModulNahoru, form->Panel2->ModulDoleva,
        form->Panel2->ModulDoprava, form->Panel2->ModulNL,     form->Panel2->ModulNP,
        form->Panel2->ModulWTF,     form->Panel2->LabelP};
    EXPECT_EQ(order, expected);
}

TEST_F(WindowTest, EveryCaptionIsWholeInsideItsControl) {
    // The start button's caption within the button's face, less its frame.
    QStyleOptionButton option;
    // initFrom copies the widget's general state, such as its rectangle and font metrics, but not
    // the button's caption, which is why the text is set separately.
    option.initFrom(form->Button1);
    option.text = form->Button1->text();
    const QRect contents = form->Button1->style()->subElementRect(QStyle::SE_PushButtonContents,
                                                                  &option, form->Button1);
    EXPECT_LE(QFontMetrics(form->Button1->font()).horizontalAdvance(form->Button1->text()),
              contents.width());
    EXPECT_LE(QFontMetrics(form->Button1->font()).height(), contents.height());
    // The banner's longest lines in their 401 x 32.
    const QFontMetrics banner(bannerFont());
    for (const char* text : {"We have a winner!!", "Landing module!!", "Moon!!"}) {
        EXPECT_LE(banner.horizontalAdvance(text), 401) << text;
        EXPECT_LE(banner.height(), 32);
    }
    // The fields' texts within their edit areas, the port field's arrows excepted.
    EXPECT_LE(QFontMetrics(form->Edit1->font()).horizontalAdvance("localhost"),
              form->Edit1->width() - 8);
    // "-2147483648" is the longest text a 32-bit value can give. Of the 121 pixels, 15 go to the
    // arrows and 8 more are kept back, which leaves 98 for it.
    EXPECT_LE(QFontMetrics(form->SpinEdit1->font()).horizontalAdvance("-2147483648"),
              form->SpinEdit1->width() - 15 - 8);
    // Labels are sized to their text and stay inside their panel.
    for (Label* label : {form->Label1, form->Label2})
        EXPECT_LE(label->geometry().right(), form->Panel1->width());
    EXPECT_LT(form->Label1->geometry().right(), form->Label2->x()) << "top labels overlap";
}

TEST_F(WindowTest, OpeningFocusAndTabOrder) {
    EXPECT_EQ(QApplication::focusWidget(), form->Edit1);
    EXPECT_EQ(form->Edit1->selectedText(), "localhost");
    // The focus starts on Edit1, so the third Tab comes back to it and closes the cycle. The
    // fourth shows that the cycle goes on, and leaves the focus on Button1 for the backward steps
    // below.
    const std::vector<QWidget*> cycle = {form->Button1, form->SpinEdit1, form->Edit1,
                                         form->Button1};
    for (QWidget* next : cycle) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
    EXPECT_EQ(QApplication::focusWidget(), form->Button1);
    QTest::keyClick(form->Button1, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form->Edit1);
    EXPECT_EQ(form->Edit1->selectedText(), "localhost");
    QTest::keyClick(form->Edit1, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form->SpinEdit1);
    // Arriving by key selects the whole text, and the typing below relies on that: without the
    // selection, 9000 would be added to 8000 instead of replacing it.
    EXPECT_EQ(form->SpinEdit1->selectedText(), "8000");
    // Typing replaces the selected text.
    QTest::keyClicks(form->SpinEdit1, "9000");
    EXPECT_EQ(form->SpinEdit1->Value(), 9000);
}

TEST_F(WindowTest, KeysOnTheStartButtonAndTheHostField) {
    struct Case {
        Qt::Key key;
        QWidget* to;
    };
    // The arrows follow the Tab order, not the places on screen: SpinEdit1 lies to the left of
    // Button1, yet Right leads to it, as Tab does. Left and Up go back to Edit1.
    for (const Case c :
         {Case{Qt::Key_Left, form->Edit1}, Case{Qt::Key_Up, form->Edit1},
          Case{Qt::Key_Right, form->SpinEdit1}, Case{Qt::Key_Down, form->SpinEdit1}}) {
        // Set again for each key, because the one before has moved the focus away.
        form->Button1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->Button1, c.key);
        EXPECT_EQ(QApplication::focusWidget(), c.to) << c.key;
    }
    // Enter and Space in the host field are typing, not a start.
    form->Edit1->setFocus(Qt::TabFocusReason);
    // Focus given for a Tab reason selects the whole host name. End drops that selection, so that
    // Space is added after "localhost" and does not replace it.
    QTest::keyClick(form->Edit1, Qt::Key_End);
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QTest::keyClick(form->Edit1, Qt::Key_Space);
    EXPECT_EQ(form->Edit1->text(), "localhost ");
    EXPECT_EQ(form->fields().GameState, "");
    EXPECT_FALSE(form->gameTimer().enabled());

    // Enter and Space on the start button start a game with the fields as they are.
    QTcpServer silent; // takes the connection and never answers
    // With no port given the system picks a free one, so serverPort() has a usable number only
    // after listen has succeeded.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    struct Press {
        Qt::Key key;
        const char* host;
    };
    for (const Press p : {Press{Qt::Key_Return, "127.0.0.1"}, Press{Qt::Key_Space, "127.1"}}) {
        form->Edit1->setText(p.host);
        form->SpinEdit1->setValue(silent.serverPort());
        form->Button1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->Button1, p.key);
        EXPECT_EQ(form->fields().GameState, "Start") << p.key;
        EXPECT_EQ(form->fields().ServerHost, p.host) << p.key;
        EXPECT_TRUE(form->gameTimer().enabled());
        // Stopped here so that the next press has to turn the timer on itself; otherwise the check
        // above would pass on the state left by the first start.
        form->gameTimer().disable();
        EXPECT_EQ(QApplication::focusWidget(), form->Button1) << "starting keeps the focus";
    }
}

TEST_F(WindowTest, AReportLeavesTheWindowUsable) {
    QTcpServer closed; // a port with nothing listening on it
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Read before the close, since serverPort() returns 0 once the server has stopped listening.
    const quint16 nothing = closed.serverPort();
    closed.close();
    form->Edit1->setText("127.0.0.1");
    form->SpinEdit1->setValue(nothing);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    // The failure arrives through the event loop, which qWaitFor keeps running while it polls.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->failureReport().openBox() != nullptr; }, 10000));
    QMessageBox* box = form->failureReport().openBox();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the report blocks nothing";
    // The line breaks on both sides make this match a whole line, so a longer port number that
    // merely begins with the same digits would not pass.
    EXPECT_TRUE(
        box->informativeText().contains(QStringLiteral("\nServer: 127.0.0.1:%1\n").arg(nothing)))
        << box->informativeText().toStdString();
    // While the start fails, the report says when it is tried again.
    EXPECT_TRUE(box->informativeText().contains(
        QStringLiteral("\nTrying 127.0.0.1:%1 again in ").arg(nothing)))
        << box->informativeText().toStdString();

    // With the report open: a new port and a click start a game there.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // Selecting first makes the typed digits replace the failed port instead of being added to it.
    form->SpinEdit1->selectAll();
    QTest::keyClicks(form->SpinEdit1, QString::number(server.serverPort()));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    // The server never accepts the connection itself, so a pending one is enough to show that the
    // start reached the new port.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 10000));
    EXPECT_EQ(form->failureReport().openBox(), box) << "still one box";

    // And the window closes, taking the report with it.
    EXPECT_TRUE(form->close());
    // Lets the events that closing has posted run before the report is looked at.
    test::Settle();
    EXPECT_EQ(form->failureReport().openBox(), nullptr);
}

TEST_F(WindowTest, ResizingMovesOnlyThePanels) {
    // Taken before the first resize, as the places that these four controls must still have after
    // each one.
    const QRect button = form->Button1->geometry(), ground = form->Panel2->ZemJeLava->geometry(),
                modul = form->Panel2->Modul->geometry(), gauge = form->Panel2->Palivo->geometry();
    // Asked for less than its minimum of 400 x 450, the window keeps that.
    for (const auto& [asked, size] :
         {std::pair{QSize(640, 520), QSize(640, 520)}, std::pair{QSize(300, 200), QSize(400, 450)},
          std::pair{QSize(800, 300), QSize(800, 450)}}) {
        form->resize(asked);
        test::Settle();
        // Width and height are held to the minimum separately: 800 x 300 becomes 800 x 450, the
        // width staying as asked.
        EXPECT_EQ(form->size(), size);
        EXPECT_EQ(form->Panel1->geometry(), QRect(0, 0, size.width(), 50));
        // Panel1 keeps its height of 50 and Panel2 takes the rest, so a window of 640 x 520 gives
        // Panel2 640 x 470.
        EXPECT_EQ(form->Panel2->geometry(), QRect(0, 50, size.width(), size.height() - 50));
        EXPECT_EQ(form->Button1->geometry(), button);
        EXPECT_EQ(form->Panel2->ZemJeLava->geometry(), ground);
        EXPECT_EQ(form->Panel2->Modul->geometry(), modul);
        EXPECT_EQ(form->Panel2->Palivo->geometry(), gauge);
    }
    // The larger play area is white beyond the square.
    form->resize(640, 520);
    const QImage shot = test::Grab(form->Panel2);
    // The point is in Panel2's own coordinates: inside its 640 x 470, but beyond the 400 x 400 it
    // has at opening.
    EXPECT_EQ(shot.pixelColor(600, 450), QColor(255, 255, 255));
}

// Setting the form's locale is enough to change the global separator, with no other call. Going on
// from Czech to US English shows that it follows each change and is not fixed by the first.
TEST_F(WindowTest, DecimalSeparatorFollowsTheLocale) {
    form->setLocale(QLocale(QLocale::Czech, QLocale::Czechia));
    EXPECT_EQ(DecimalSeparator(), ",");
    form->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(DecimalSeparator(), ".");
}

} // namespace
} // namespace orbelin::ui
