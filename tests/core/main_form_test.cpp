#include <gtest/gtest.h>

#include <QMdiArea>
#include <QTest>

#include "core/main_form.h"

TEST(MainForm, OpensAsAnMdiWindowOffscreen) {
    TfrmMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_NE(form.mdiArea(), nullptr);
    EXPECT_EQ(form.centralWidget(), form.mdiArea());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Velkor for Windows"));
    EXPECT_TRUE(form.mdiArea()->subWindowList().isEmpty());
}
