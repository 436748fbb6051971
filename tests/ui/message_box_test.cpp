#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "platform/ui/message_box.h"
#include "tests/support/scripted_messages.h"

TEST(MessageBox, ScriptedAnswerReachesCallerWithTextAndCaption) {
    ScriptedMessages messages;
    messages.expect("Do you wish to add it?", ui::mbYes);
    EXPECT_EQ(ui::askConfirmation("This Item is not part of your file\nDo you wish to add it?"), ui::mbYes);
    ASSERT_EQ(messages.seen().size(), 1u);
    EXPECT_EQ(messages.seen()[0].caption, QStringLiteral("Velkor for Windows"));
    EXPECT_EQ(messages.seen()[0].type, ui::MsgType::Confirmation);
    EXPECT_EQ(messages.seen()[0].buttons, unsigned(ui::mbYes | ui::mbNo));
}

TEST(MessageBox, GivenCaptionIsKept) {
    ScriptedMessages messages;
    messages.expect("Record is currently in use");
    ui::showWarning("Record is currently in use. Please try later..", "Lock");
    EXPECT_EQ(messages.seen().at(0).caption, QStringLiteral("Lock"));
    EXPECT_EQ(messages.seen().at(0).type, ui::MsgType::Warning);
}

TEST(MessageBox, UnexpectedMessageFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(ui::showError("boom"), "unexpected message box");
}

TEST(MessageBox, UnexpectedMessageAnswersTheSafeButton) {
    ui::MsgButton answer = ui::mbNone;
    EXPECT_NONFATAL_FAILURE(answer = ui::askConfirmation("Delete?", ui::mbYes | ui::mbNo), "unexpected");
    EXPECT_EQ(answer, ui::mbNo);
}

TEST(MessageBox, ExpectationNeverMetFailsTheTest) {
    EXPECT_NONFATAL_FAILURE({ ScriptedMessages m; m.expect("never shown"); }, "expected message never shown");
}
