#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/dialer.h"
#include "platform/serial/serial_port.h"
#include "platform/ui/message_box.h"
#include "tests/support/fake_modem.h"

using namespace std::chrono_literals;

namespace {

// Answers the dialer's message boxes, recording each text and what the modem had received by
// then, and lets the modem answer while the box is open (the user takes a moment to click).
class DialerTest : public ::testing::Test {
protected:
    DialerTest() : mapping_("COM2", modem.devicePath()) {
        dialer.setComPort(core::dpCOM2);
        dialer.setWriteTimeout(50ms);
        previous_ = ui::setMessageResponder([this](const ui::MessageRequest& request) {
            modem.service();
            messages.push_back(request.text.toStdString());
            receivedAtMessage.push_back(modem.received());
            types.push_back(request.type);
            return request.type == ui::MsgType::Confirmation ? confirmAnswer : ui::mbOK;
        });
    }
    ~DialerTest() override { ui::setMessageResponder(previous_); }

    FakeModem modem;
    core::TDialer dialer;
    ui::MsgButton confirmAnswer = ui::mbYes;
    std::vector<std::string> messages;
    std::vector<std::string> receivedAtMessage;
    std::vector<ui::MsgType> types;

private:
    PortMapping mapping_;
    ui::MessageResponder previous_;
};

TEST(Dialer, NewDialerHoldsTheDesignDefaults) {
    core::TDialer dialer;
    EXPECT_EQ(dialer.comPort(), core::dpCOM1);
    EXPECT_FALSE(dialer.confirm());
    EXPECT_EQ(dialer.method(), core::dmTone);
    EXPECT_TRUE(dialer.numberToDial().isEmpty());
    EXPECT_EQ(core::TDialer::portName(core::dpCOM4), QStringLiteral("COM4"));
}

TEST(Dialer, OnlyDialCharactersReachTheModem) {
    const struct {
        QString number;
        const char* sent;
    } cases[] = {
        {"555-1234", "555-1234"},
        {"(212) 555 0100", "(212) 555 0100"},
        {"9W,1-800-555-0199", "9W,1-800-555-0199"},
        {"*70#,T!P@5", "*70#,T!P@5"},
        {"555-1234\r\nATS0=1", "555-1234T01"},  // the injected command loses its letters and line break
        {"555;ATH1", "555T1"},                  // ";" would return to command mode
        {"ext. 12", " 12"},
        {QString::fromUtf8("\u0661\u0662 3"), " 3"},  // digits of other scripts are not modem digits
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::TDialer::dialString(c.number).toStdString(), c.sent) << c.number.toStdString();
    }
    EXPECT_EQ(core::TDialer::dialCommand("555", core::dmPulse).toStdString(), "ATDP555\r\n");
}

TEST_F(DialerTest, DialsWhateverTheModemAnswersAndHangsUpAfterThePickUpMessage) {
    const FakeModem::DialAnswer answers[] = {FakeModem::DialAnswer::Ok, FakeModem::DialAnswer::Busy,
                                             FakeModem::DialAnswer::NoDialtone,
                                             FakeModem::DialAnswer::NoCarrier, FakeModem::DialAnswer::Silent};
    std::string expected;
    for (auto answer : answers) {
        modem.setDialAnswer(answer);
        dialer.setNumberToDial("555-0100");
        dialer.Dial();
        modem.service();
        expected += "ATDT555-0100\r\nATH\r\n";
    }
    EXPECT_EQ(modem.received(), expected);
    ASSERT_EQ(messages.size(), 5u);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i], "Pick up Phone after Dialing Completes");
        EXPECT_EQ(types[i], ui::MsgType::Information);
    }
    // The hang-up waits for the user: when the message showed, only the dial command had arrived.
    EXPECT_EQ(receivedAtMessage[0], "ATDT555-0100\r\n");
}

TEST_F(DialerTest, EveryByteOfEachDialCommand) {
    const struct {
        core::TMethod method;
        QString number;
        const char* bytes;
    } cases[] = {
        {core::dmTone, "1-800-555-0199", "ATDT1-800-555-0199\r\nATH\r\n"},
        {core::dmPulse, "1-800-555-0199", "ATDP1-800-555-0199\r\nATH\r\n"},
        {core::dmTone, "", "ATDT\r\nATH\r\n"},
        {core::dmTone, "555\rATZ\n", "ATDT555T\r\nATH\r\n"},
    };
    for (const auto& c : cases) {
        const std::size_t before = modem.received().size();
        dialer.setMethod(c.method);
        dialer.setNumberToDial(c.number);
        dialer.Dial();
        modem.service();
        EXPECT_EQ(modem.received().substr(before), c.bytes) << c.number.toStdString();
    }
    EXPECT_EQ(messages.size(), 4u);
}

TEST_F(DialerTest, ConfirmationNoNeverOpensThePort) {
    dialer.setConfirm(true);
    dialer.setNumberToDial("555-0100");
    confirmAnswer = ui::mbNo;
    // Holding the port ourselves would make an open fail with a message; none may come.
    serial::SerialPort holder;
    ASSERT_TRUE(holder.open("COM2", serial::Access::WriteOnly));
    dialer.Dial();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "About to dial the number 555-0100. Are you sure?");
    EXPECT_EQ(types[0], ui::MsgType::Confirmation);
    holder.close();

    confirmAnswer = ui::mbYes;
    dialer.Dial();
    modem.service();
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages.back(), "Pick up Phone after Dialing Completes");
    EXPECT_EQ(modem.received(), "ATDT555-0100\r\nATH\r\n");
}

TEST_F(DialerTest, PortInUseOrMissingIsReportedAndNothingIsWritten) {
    dialer.setNumberToDial("555");
    serial::SerialPort holder;
    ASSERT_TRUE(holder.open("COM2", serial::Access::WriteOnly));
    dialer.Dial();
    holder.close();

    dialer.setComPort(core::dpCOM4);  // no such device here, unless the machine has four ports
    if (serial::SerialPort probe; probe.open("COM4", serial::Access::WriteOnly))
        GTEST_SKIP();
    dialer.Dial();

    modem.service();
    EXPECT_EQ(modem.received(), "");
    EXPECT_EQ(messages, (std::vector<std::string>{"Unable to open COM2", "Unable to open COM4"}));
    EXPECT_EQ(types[0], ui::MsgType::Error);
}

TEST_F(DialerTest, AWriteTheModemDoesNotTakeInTimeIsAFailedDialWithoutHangUp) {
    dialer.setNumberToDial("555-0100");
    modem.setSilent(true);
    modem.holdLine();
    const auto start = std::chrono::steady_clock::now();
    dialer.Dial();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(messages, (std::vector<std::string>{"Unable to dial number"}));
    EXPECT_EQ(types.at(0), ui::MsgType::Error);
    modem.releaseLine();
    modem.service();
    EXPECT_EQ(modem.received(), "");  // no hang-up either

    // The port was closed: the next dial works.
    dialer.Dial();
    modem.service();
    EXPECT_EQ(modem.received(), "ATDT555-0100\r\nATH\r\n");
}

}  // namespace
