#include "ui/FailureReport.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>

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
    EXPECT_EQ(report.failuresSinceOpened(), 3);
    EXPECT_EQ(box->informativeText(),
              "Failures since this report opened: 3\nServer: 127.0.0.1:9000");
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

// A host name wider than the box: each of the box's texts, wrapped as its label wraps it, fits
// the label's width, and reads as the failure's text once the line-break hints are taken out.
TEST(FailureReport, ALongHostNameIsWrappedInsideTheBox) {
    QWidget window;
    window.show();
    const std::string host =
        std::string("averyveryverylonghostnamethatgoesonandon").append(200, 'x');
    FailureReport report(&window, [&] { return FailureContext{host + ":8000"}; });
    report.reportFailure("Socket Error # 11001\nHost not found.");
    QMessageBox* box = report.openBox();
    ASSERT_NE(box, nullptr);
    test::Settle();
    const QString details =
        "Failures since this report opened: 1\nServer: " + QString::fromStdString(host) + ":8000";
    int checked = 0;
    for (const QLabel* label : box->findChildren<QLabel*>()) {
        QString shown = label->text();
        if (shown.isEmpty())
            continue; // the icon
        const QRect wrapped = label->fontMetrics().boundingRect(
            QRect(0, 0, label->contentsRect().width(), 100000), Qt::TextWordWrap, shown);
        EXPECT_LE(wrapped.width(), label->contentsRect().width()) << shown.toStdString();
        shown.remove(QChar(0x200B));
        EXPECT_TRUE(shown == "Socket Error # 11001\nHost not found." || shown == details)
            << shown.toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 2);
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
