// main() for tests that need widgets: a QApplication on the offscreen platform, and no message box
// shown unless a test expects it.

#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/scripted_messages.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Velkor for Windows"));
    ui::setMessageResponder(failOnUnexpectedMessage);
    return RUN_ALL_TESTS();
}
