#include "ui/FailureReport.h"
#include "TestSupport.h"
#include "game/FailureText.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

#include <gtest/gtest.h>

namespace orbelin::ui {
namespace {

TEST(FailureReport, OneBoxAtATimeShowingTheLatestAndTheCount) {
    QWidget window;
    window.show();
    std::string server = "localhost:8166";
    FailureReport report(&window, [&] { return FailureContext{server}; });
    report.reportFailure("Socket Error # 10061\nConnection refused.");
    QMessageBox* box = report.openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Orbelin");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->text(), "Socket Error # 10061\nConnection refused.");
    EXPECT_EQ(box->informativeText(),
              "Failures since this report opened: 1\nServer: localhost:8166");
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);

    report.reportFailure("Read Timeout.");
    server = "127.0.0.1:9000";
    report.reportFailure("'abc' is not a valid integer value.");
    EXPECT_EQ(report.openBox(), box) << "no second box";
    EXPECT_EQ(box->text(), "'abc' is not a valid integer value.");
    EXPECT_EQ(report.failuresSinceOpened(), 1) << "another server: a new count";
    EXPECT_EQ(box->informativeText(),
              "Failures since this report opened: 1\nServer: 127.0.0.1:9000");
    int boxes = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        boxes += qobject_cast<QMessageBox*>(w) != nullptr && w->isVisible();
    EXPECT_EQ(boxes, 1);

    // OK closes it; the next failure opens a fresh one.
    box->button(QMessageBox::Ok)->click();
    test::Settle();
    EXPECT_EQ(report.openBox(), nullptr);
    report.reportFailure("Read Timeout.");
    ASSERT_NE(report.openBox(), nullptr);
    EXPECT_EQ(report.failuresSinceOpened(), 1);
    EXPECT_TRUE(
        report.openBox()->informativeText().startsWith("Failures since this report opened: 1\n"));
}

// The box's lines are the core's: broken only at spaces, never inside a number or a host:port,
// each within the label's width, so that none is wrapped again by the box's own labels.
TEST(FailureReport, LinesBreakOnlyAtSpacesAndFitTheBox) {
    QWidget window;
    window.show();
    const std::string server = "orbelin.example.com:19100";
    FailureReport report(&window, [&] { return FailureContext{server, std::chrono::seconds(2)}; });
    report.reportFailure("Socket Error # 11001\nHost not found. The host orbelin.example.com:19100 "
                         "was looked up again and again and again and again and again.");
    QMessageBox* box = report.openBox();
    ASSERT_NE(box, nullptr);
    test::Settle();
    int checked = 0;
    for (const QLabel* label : box->findChildren<QLabel*>()) {
        const QString shown = label->text();
        if (shown.isEmpty())
            continue; // the icon
        for (const QString& line : shown.split('\n')) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width())
                << line.toStdString();
            EXPECT_FALSE(line.endsWith("19") || line.startsWith("100") || line.endsWith(" 2") ||
                         line.startsWith("s."))
                << line.toStdString();
        }
        EXPECT_FALSE(shown.contains(QChar(0x200B)));
        ++checked;
    }
    EXPECT_EQ(checked, 2);
    EXPECT_TRUE(box->informativeText().contains("orbelin.example.com:19100 again in 2 s.") ||
                box->informativeText().contains("orbelin.example.com:19100 again in\n2 s.") ||
                box->informativeText().contains("orbelin.example.com:19100\nagain in 2 s."))
        << box->informativeText().toStdString();
}

// A hostile server's long reason phrase with control bytes: the box shows it cut and escaped,
// and stays within the screen.
TEST(FailureReport, AHostileTextKeepsTheBoxOnTheScreen) {
    QWidget window;
    window.show();
    FailureReport report(&window, [] { return FailureContext{"localhost:8000"}; });
    std::string phrase = "HTTP/1.1 500 \x1b]0;owned\x07";
    for (int i = 0; i < 1600; ++i)
        phrase += "0123456789";
    report.reportFailure(ShownFailureText(phrase));
    QMessageBox* box = report.openBox();
    ASSERT_NE(box, nullptr);
    test::Settle();
    // The escapes and digits are one word, wider than the box: broken where each line is full.
    EXPECT_TRUE(box->text().startsWith("HTTP/1.1 500\n\\x1b]0;owned\\x07012"))
        << box->text().toStdString();
    EXPECT_TRUE(box->text().endsWith(QChar(0x2026)));
    const QRect screen = box->screen()->availableGeometry();
    EXPECT_LE(box->frameGeometry().width(), screen.width());
    EXPECT_LE(box->frameGeometry().height(), screen.height());
}

// A reply closes the open box; with none open, a reply does nothing.
TEST(FailureReport, AReplyClosesTheBox) {
    QWidget window;
    window.show();
    FailureReport report(&window, [] { return FailureContext{"localhost:8000"}; });
    report.replied();
    report.reportFailure("Read Timeout.");
    ASSERT_NE(report.openBox(), nullptr);
    report.replied();
    test::Settle();
    EXPECT_EQ(report.openBox(), nullptr);
    report.reportFailure("Read Timeout.");
    ASSERT_NE(report.openBox(), nullptr);
    EXPECT_EQ(report.failuresSinceOpened(), 1);
}

// The box is shown without being activated: the keyboard stays with the game window.
TEST(FailureReport, OpensWithoutTakingTheFocus) {
    QWidget window;
    window.show();
    FailureReport report(&window, [] { return FailureContext{"localhost:8000"}; });
    report.reportFailure("Read Timeout.");
    ASSERT_NE(report.openBox(), nullptr);
    EXPECT_TRUE(report.openBox()->testAttribute(Qt::WA_ShowWithoutActivating));
}

// The texts come from the server (a reply's line, a status's reason) and from the host field: a
// tag in them is text, not markup. Each label has room for its text laid out as plain text; as
// markup, "<b>17</b>" lost its tags and the box was made too small for the text as it is.
TEST(FailureReport, TagsInTheTextsAreShownAsTheyAre) {
    QWidget window;
    window.show();
    FailureReport report(&window, [] { return FailureContext{"<i>h</i>:8000"}; });
    report.reportFailure("'<b>17</b>' is not a valid integer value.");
    QMessageBox* box = report.openBox();
    ASSERT_NE(box, nullptr);
    test::Settle();
    int checked = 0;
    for (const QLabel* label : box->findChildren<QLabel*>()) {
        const QString shown = label->text();
        if (shown.isEmpty())
            continue; // the icon
        const QRect room = label->contentsRect();
        const QRect plain = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000),
                                                              Qt::TextWordWrap, shown);
        EXPECT_LE(plain.width(), room.width()) << shown.toStdString();
        EXPECT_LE(plain.height(), room.height()) << shown.toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 2);
}

} // namespace
} // namespace orbelin::ui
