// main() for tests that need widgets: a QApplication on the offscreen platform with the program's
// keyboard conventions, no message box shown unless a test expects it, and no modal window left waiting
// for a user who is not there.

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/ui/keyboard.h"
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
    return RUN_ALL_TESTS();
}
