// The GUI tests' watchdog: a modal window nobody closes fails the test and is closed, so the run
// goes on; a window closed in time is no failure.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>

#include "tests/support/modal_watchdog.h"

namespace {

int forgottenResult = -1;

// What the work-order print did when a report file appeared under a test: the printer dialog,
// with nobody there to answer it.
void runForgottenPrintDialog() {
    QPrinter printer;
    QPrintDialog dialog(&printer);
    dialog.setWindowTitle(QStringLiteral("Print"));
    forgottenResult = dialog.exec();
}

class Watchdog : public ::testing::Test {
protected:
    void SetUp() override { previous_ = setModalPatience(300); }
    void TearDown() override { setModalPatience(previous_); }
    int previous_ = 0;
};

TEST_F(Watchdog, AModalWindowNobodyClosesFailsTheTestAndIsRejected) {
    forgottenResult = -1;
    EXPECT_NONFATAL_FAILURE(runForgottenPrintDialog(), "QPrintDialog \"Print\" stayed open");
    EXPECT_EQ(forgottenResult, QDialog::Rejected);
}

TEST_F(Watchdog, AWindowClosedInTimeIsNoFailure) {
    QDialog dialog;
    QTimer::singleShot(100, &dialog, &QDialog::accept);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

}  // namespace
