#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "core/progress_dlg.h"

namespace {

TEST(ProgressDlg, StartsEmptyWithRangeZeroToZero) {
    core::TProgressDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QString());
    EXPECT_EQ(dlg.Line1()->text(), QString());
    EXPECT_EQ(dlg.Line2()->text(), QString());
    EXPECT_EQ(dlg.progressMin(), 0);
    EXPECT_EQ(dlg.progressMax(), 0);
    EXPECT_EQ(dlg.progressPosition(), 0);
    EXPECT_NE(dlg.pbProgress()->minimum(), dlg.pbProgress()->maximum());  // no busy animation
    EXPECT_EQ(dlg.btnCancel()->text(), QStringLiteral("&Cancel"));
    EXPECT_FALSE(dlg.isModal());
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(ProgressDlg, TheTwoLinesShareOnePlace) {
    core::TProgressDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.SetTitle(QStringLiteral("Copying workstation"));
    dlg.ShowLine2(QStringLiteral("Items"));
    EXPECT_TRUE(dlg.Line2()->isVisible());
    EXPECT_FALSE(dlg.Line1()->isVisible());
    dlg.ShowLine1(QStringLiteral("Software"));
    EXPECT_TRUE(dlg.Line1()->isVisible());
    EXPECT_FALSE(dlg.Line2()->isVisible());
    EXPECT_EQ(dlg.Line1()->text(), QStringLiteral("Software"));
    EXPECT_EQ(dlg.Line1()->geometry().top(), dlg.Line2()->geometry().top());
    EXPECT_TRUE(dlg.Line1()->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(dlg.Line2()->alignment() & Qt::AlignLeft);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Copying workstation"));
}

TEST(ProgressDlg, StepsWithinTheRangeTheBarCanHold) {
    core::TProgressDlg dlg;
    dlg.SetProgressMin(0);
    dlg.SetProgressMax(3);
    dlg.StepProgress();
    dlg.StepProgress();
    EXPECT_EQ(dlg.progressPosition(), 2);
    EXPECT_EQ(dlg.pbProgress()->value(), 2);
    EXPECT_EQ(dlg.pbProgress()->maximum(), 3);
    dlg.StepProgress();
    dlg.StepProgress();  // past the end: stays full
    EXPECT_EQ(dlg.progressPosition(), 3);

    dlg.SetProgressMax(100000);
    EXPECT_EQ(dlg.progressMax(), 65535);
    dlg.SetProgressMin(-5);
    EXPECT_EQ(dlg.progressMin(), 0);
}

TEST(ProgressDlg, CancelOnlyRaisesAFlagTakenOnce) {
    core::TProgressDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_FALSE(dlg.TakeCancelled());
    QTest::mouseClick(dlg.btnCancel(), Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible());  // the dialog stays; the operation decides
    EXPECT_TRUE(dlg.TakeCancelled());
    EXPECT_FALSE(dlg.TakeCancelled());

    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.TakeCancelled());
    EXPECT_FALSE(dlg.TakeCancelled());
}

TEST(ProgressDlg, HiddenCancelCannotCancel) {
    core::TProgressDlg dlg;
    dlg.SetCancelVisible(false);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_FALSE(dlg.btnCancel()->isVisible());
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.TakeCancelled());
    EXPECT_TRUE(dlg.isVisible());
}

TEST(ProgressDlg, ACallerLoopSeesTheClickWhileProcessingEvents) {
    core::TProgressDlg dlg;
    dlg.SetProgressMax(1000);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The click arrives as a queued event, as a user's would, while the operation works.
    QMetaObject::invokeMethod(dlg.btnCancel(), "click", Qt::QueuedConnection);
    int steps = 0;
    for (; steps < 1000; ++steps) {
        QCoreApplication::processEvents();
        if (dlg.TakeCancelled())
            break;
        dlg.StepProgress();
    }
    EXPECT_LT(steps, 1000);
}

}  // namespace
