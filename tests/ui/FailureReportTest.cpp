#include "ui/FailureReport.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace orbelin::ui {
namespace {

TEST(FailureReport, OneBoxAtATimeShowingTheLatestAndTheCount) {
    QWidget window;
    window.show();
    FailureReport report(&window);
    report.reportFailure("Socket Error # 10061\nConnection refused.");
    QMessageBox* box = report.openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Orbelin");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->text(), "Socket Error # 10061\nConnection refused.");
    EXPECT_TRUE(box->informativeText().isEmpty());

    report.reportFailure("Read Timeout.");
    report.reportFailure("'abc' is not a valid integer value.");
    EXPECT_EQ(report.openBox(), box) << "no second box";
    EXPECT_EQ(box->text(), "'abc' is not a valid integer value.");
    EXPECT_EQ(report.failuresSinceOpened(), 3);
    EXPECT_TRUE(box->informativeText().contains("3"));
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
    EXPECT_TRUE(report.openBox()->informativeText().isEmpty());
}

} // namespace
} // namespace orbelin::ui
