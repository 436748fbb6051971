// main() for tests that need widgets: a QApplication on the offscreen platform with the program's
// keyboard conventions, no message box shown unless a test expects it, and no modal window left waiting
// for a user who is not there. Nothing a test left behind runs on past the end.

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/ui/keyboard.h"
#include "platform/ui/windows_left.h"
#include "tests/support/modal_watchdog.h"
#include "tests/support/scripted_messages.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Velkor for Windows"));
    ui::CommitBeforeActing::install();  // as the program does
    ui::EnterPressesButtons::install();
    ui::setMessageResponder(failOnUnexpectedMessage);
    startModalWatchdog();
    const int status = RUN_ALL_TESTS();
    // A test that closed a window and ended at once leaves it to be deleted here, threads and all.
    ui::deleteWindowsLeft();
    return status;
}
