// The notification commands of the work-order window over a small data directory: the pager and
// beeper dialogs, the network-message window and the e-mail commands.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <fstream>

#include "core/data_dictionary.h"
#include "core/new_data_directory.h"
#include "helpdesk/net_send_form.h"
#include "helpdesk/pager_forms.h"
#include "helpdesk/work_order_notifier.h"
#include "platform/data/apollo.h"
#include "platform/data/table.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/table.h"
#include "tests/mail/fake_smtp_server.h"
#include "tests/pager/fake_paging_terminal.h"
#include "tests/support/fake_modem.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scripted_messages.h"

using namespace helpdesk;
namespace fs = std::filesystem;

namespace {

using Row = std::vector<std::pair<std::string, std::string>>;

QString readAll(const QString& path) {
    QFile file(path);
    for (int i = 0; i < 200 && !file.exists(); ++i)
        QThread::msleep(10);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void writeScript(const QString& path, const QByteArray& text) {
    QFile script(path);
    script.open(QIODevice::WriteOnly);
    script.write(text);
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class NotifyForms : public ::testing::Test {
protected:
    NotifyForms() : env_({true, true, false}) {
        xbase::CdxIndexSet::registerFactory();  // the fixture's appends keep the tags current
        dir_ = fs::path(data_.path().toStdString());
        write("STAF.DBF", {{{"NAME", "Pat Tech"},
                            {"LOGIN", "PTECH"},
                            {"EMAILADDR", "pat@example.com"},
                            {"PORT", "COM3"},
                            {"ACCESSID", "555-0300"},
                            {"PAGERID", "300400"},
                            {"BEEPER", "555-0111"},
                            {"BEEPRETMSG", "555-8888"}},
                           {{"NAME", "Lee Desk"}, {"LOGIN", "LDESK"}},
                           {{"NAME", "Bad Login"}, {"LOGIN", "a&b"}}});
        write("WORKSTAT.DBF",
              {{{"WS_NUM", "1"}, {"NAME", "Jane Doe"}, {"LOGIN", "JDOE"}, {"EMAILADDR", "jane@example.com"}},
               {{"WS_NUM", "2"}, {"NAME", "Sam Nomail"}, {"LOGIN", "SNM"}}});
        nconfig("MAPI / MS MAIL / EXCHANGE");
        open(tblStaf, "STAF.DBF");
        open(tblWorkStat, "WORKSTAT.DBF");

        // A private Windows directory whose vkwin.ini names a sendmail stand-in.
        if (const char* old = std::getenv("VKWIN_WINDIR"))
            previousWindir_ = old;
        ::setenv("VKWIN_WINDIR", windir_.path().toUtf8().constData(), 1);
        sendmail = windir_.filePath(QStringLiteral("sendmail"));
        writeScript(sendmail, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\ncat > \"$0.message\"\n");
        mailSettings("Sendmail=" + sendmail.toStdString() + "\n");

        context.dataDirectory = data_.path();
        context.staff = &tblStaf;
        context.workstations = &tblWorkStat;
        context.workOrder = [this] { return workOrder; };
        context.pager = [this](const QStringList& arguments) {
            pages.push_back(arguments);
            return QStringLiteral("Message sent to pager ") + arguments[5];
        };
        workOrder = {QStringLiteral("17"), QStringLiteral("Printer down"),
                     QStringLiteral("Paper jam in tray 2"), QStringLiteral("Jane Doe"),
                     QStringLiteral("Pat Tech")};
    }
    ~NotifyForms() override {
        delete frmNetSend.data();
        ::setenv("VKWIN_WINDIR", previousWindir_.c_str(), 1);
    }

    void write(const char* table, const std::vector<Row>& rows) {
        core::createTable(dir_, core::tableSpec(table));
        auto t = xbase::Table::open((dir_ / core::tableSpec(table).fileName).string());
        for (const Row& row : rows)
            core::appendRecord(*t, row);
    }
    void nconfig(const std::string& emailType) {
        write("NCONFIG.DBF", {{{"EMAILTYPE", emailType},
                               {"PORT", "COM1"},
                               {"BEEPBAUD", "2400"},
                               {"BEEPTODIAL", "555-0100"},
                               {"BEEPRETMSG", "555-7777"},
                               {"BEEPDELAY", "5"},
                               {"BEEPTERMST", "#"},
                               {"ALPHBAUD", "1200"},
                               {"ALPHACCESS", "555-0200"},
                               {"ALPHPAGEID", "100200"},
                               {"ALPHMAXBLK", "80"}}});
    }
    void mailSettings(const std::string& mailSection) {
        std::ofstream(windir_.filePath(QStringLiteral("vkwin.ini")).toStdString()) << "[MAIL]\n"
                                                                                   << mailSection;
    }
    void open(data::TTable& table, const char* name) {
        table.setDatabaseName(data_.path());
        table.setTableName(QString::fromLatin1(name));
        table.open();
    }

    QTemporaryDir data_;
    QTemporaryDir windir_;
    fs::path dir_;
    data::TApolloEnv env_;
    data::TTable tblStaf;
    data::TTable tblWorkStat;
    NotifyContext context;
    WorkOrderView workOrder;
    std::vector<QStringList> pages;
    QString sendmail;
    QWidget window;

private:
    std::string previousWindir_;
};

TEST_F(NotifyForms, AlphaPagerOffersTheStaffMembersPagerAndKeepsTheMessageOnAChange) {
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Message sent to pager 100200"));
    ModalDriver driver;
    driver.next<TfrmAlphaPage>([](TfrmAlphaPage& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Send Alpha Pager Message"));
        EXPECT_EQ(d.cboStaf->count(), 3);
        EXPECT_EQ(d.cboStaf->currentText(), QStringLiteral("Pat Tech"));
        EXPECT_EQ(d.ePager->text(), QStringLiteral("300400"));
        EXPECT_EQ(d.eMsg->text(), QStringLiteral("W0 # 17 - Printer down"));
        d.eMsg->setText(QStringLiteral("Call me"));
        d.cboStaf->setCurrentIndex(d.cboStaf->findText(QStringLiteral("Lee Desk")));
        EXPECT_EQ(d.ePager->text(), QStringLiteral("100200"));
        EXPECT_EQ(d.eMsg->text(), QStringLiteral("Call me"));
        d.btnOK->click();
    });
    ShowAlphaPage(&window, context);
    EXPECT_TRUE(driver.done());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], (QStringList{"COM1", "1200", "", "", "555-0200", "100200", "80", "Call me", ""}));
    // The staff box moved the staff table.
    EXPECT_EQ(tblStaf.fieldByName(QStringLiteral("LOGIN"))->asString().trimmed(), QStringLiteral("LDESK"));
}

TEST_F(NotifyForms, BeeperReplacesTheDisplayNumberOnEveryStaffChange) {
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Message sent"));
    ModalDriver driver;
    driver.next<TfrmBeeperPage>([](TfrmBeeperPage& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Send Beeper Message"));
        EXPECT_EQ(d.ePager->text(), QStringLiteral("555-0111"));
        EXPECT_EQ(d.eMsg->text(), QStringLiteral("555-8888"));
        d.eMsg->setText(QStringLiteral("42"));
        d.cboStaf->setCurrentIndex(d.cboStaf->findText(QStringLiteral("Lee Desk")));
        EXPECT_EQ(d.ePager->text(), QStringLiteral("555-0100"));
        EXPECT_EQ(d.eMsg->text(), QStringLiteral("555-7777"));
        d.cboStaf->setCurrentIndex(d.cboStaf->findText(QStringLiteral("Pat Tech")));
        d.eMsg->setText(QStringLiteral("4242"));
        d.btnOK->click();
    });
    ShowBeeperPage(&window, context);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], (QStringList{"COM3", "B2400", "", "", "#", "555-0111", "5", "4242", ""}));

    driver.next<TfrmBeeperPage>([](TfrmBeeperPage& d) { d.btnCancel->click(); });
    ShowBeeperPage(&window, context);
    EXPECT_EQ(pages.size(), 1u);
}

TEST_F(NotifyForms, NetworkMessageGoesToTheLoginOfThePersonShown) {
    ScriptedMessages messages;
    ShowNetSend(&window, context);
    TfrmNetSend* form = frmNetSend;
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Send Network Message"));
    EXPECT_TRUE(form->rbStaff->isChecked());
    EXPECT_EQ(form->cboName->currentText(), QStringLiteral("Pat Tech"));
    EXPECT_EQ(form->EditLogin->text(), QStringLiteral("PTECH"));
    EXPECT_EQ(form->EditMessage->text(), QStringLiteral("WO # 17 - Printer down"));

    // The menu brings the one window forward.
    ShowNetSend(&window, context);
    EXPECT_EQ(frmNetSend.data(), form);

    form->rbUser->click();
    EXPECT_TRUE(form->listsWorkstations());
    EXPECT_EQ(form->cboName->currentText(), QStringLiteral("Jane Doe"));
    EXPECT_EQ(form->EditLogin->text(), QStringLiteral("JDOE"));

    // A name that is not found leaves no login, and nothing is sent to nobody.
    form->cboName->setEditText(QStringLiteral("Nobody Known"));
    form->cboNameExit();
    EXPECT_TRUE(form->EditLogin->text().isEmpty());
    messages.expect(QStringLiteral("No login is known"));
    form->cmdSendClick();
    EXPECT_EQ(frmNetSend.data(), form);

    // No sender in the data directory: the window stays.
    form->cboName->setEditText(QStringLiteral("sam nomail"));
    form->cboNameExit();
    EXPECT_EQ(form->EditLogin->text(), QStringLiteral("SNM"));
    messages.expect(QStringLiteral("Unable to send network message"));
    form->cmdSendClick();
    EXPECT_EQ(frmNetSend.data(), form);
    EXPECT_EQ(messages.seen().back().type, ui::MsgType::Error);

    const QString pif = data_.filePath(QStringLiteral("Send.Pif"));
    writeScript(pif,
                "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
    form->EditMessage->setText(QStringLiteral("Toner \"black\" low"));
    form->cmdSendClick();
    EXPECT_EQ(readAll(pif + QStringLiteral(".args")), QStringLiteral("\"Toner 'black' low\" SNM\n"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frmNetSend.isNull());
    EXPECT_TRUE(messages.allAnswered());
}

TEST_F(NotifyForms, LoginsTheCheckRefusesAreExplained) {
    ScriptedMessages messages;
    workOrder.respons = QStringLiteral("Bad Login");
    ShowNetSend(&window, context);
    EXPECT_EQ(frmNetSend->EditLogin->text(), QStringLiteral("a&b"));
    messages.expect(QStringLiteral("& | < >"));
    frmNetSend->cmdSendClick();
    EXPECT_FALSE(frmNetSend.isNull());
    EXPECT_TRUE(messages.allAnswered());
}

TEST_F(NotifyForms, MailGoesToTheAssigneeOrTheRequestorWithTheWorkOrder) {
    WorkOrderNotifier notifier(&window, context);
    EXPECT_EQ(notifier.Notify1->title(), QStringLiteral("&Notify"));
    notifier.Responsible1->trigger();
    EXPECT_EQ(readAll(sendmail + QStringLiteral(".args")), QStringLiteral("-i\n--\npat@example.com\n"));
    const QString message = readAll(sendmail + QStringLiteral(".message"));
    EXPECT_TRUE(message.contains(QStringLiteral("\nSubject: WO # 17 - Printer down\n")))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("\n\nPaper jam in tray 2\n"))) << message.toStdString();

    QFile::remove(sendmail + QStringLiteral(".args"));
    notifier.EmailUser->trigger();
    EXPECT_EQ(readAll(sendmail + QStringLiteral(".args")), QStringLiteral("-i\n--\njane@example.com\n"));

    // A requestor without a workstation record, or one without an address: nothing is sent.
    ScriptedMessages messages;
    for (const char* requestor : {"Ghost", "Sam Nomail"}) {
        QFile::remove(sendmail + QStringLiteral(".args"));
        workOrder.request = QString::fromLatin1(requestor);
        messages.expect(QStringLiteral("Unable to Send Message"));
        notifier.EmailUserClick();
        EXPECT_FALSE(QFile::exists(sendmail + QStringLiteral(".args")));
        EXPECT_EQ(messages.seen().back().caption, QStringLiteral("Mail eXtension v1.51"));
        EXPECT_EQ(messages.seen().back().type, ui::MsgType::Error);
    }
    EXPECT_TRUE(messages.allAnswered());
}

TEST_F(NotifyForms, InternetMailGoesThroughTheSmtpServer) {
    FakeSmtpServer server;
    nconfig("Internet / POP3 / SMTP");
    mailSettings("Host=127.0.0.1\nPort=" + std::to_string(server.port()) +
                 "\nTLS=none\nFrom=desk@example.com\n");
    WorkOrderNotifier notifier(&window, context);
    notifier.Responsible1Click();
    ASSERT_EQ(server.mails().size(), 1u);
    EXPECT_EQ(server.mails()[0].recipients, std::vector<std::string>{"pat@example.com"});
    EXPECT_NE(server.mails()[0].data.find("Subject: WO # 17 - Printer down\r\n"), std::string::npos);

    // No server set: the mail system says so, then the window.
    mailSettings("TLS=none\n");
    ScriptedMessages messages;
    messages.expect(QStringLiteral("section MAIL"));
    messages.expect(QStringLiteral("No Active Session available"));
    notifier.Responsible1Click();
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ(messages.seen().back().type, ui::MsgType::Error);
    EXPECT_EQ(server.mails().size(), 1u);
}

TEST_F(NotifyForms, InTheDocumentAreaTheWindowReadsTheWorkOrderAgainWhenActivated) {
    QMdiArea area;
    auto* detail = new QWidget;
    QMdiSubWindow* detailWindow = area.addSubWindow(detail);
    area.show();
    detailWindow->show();
    area.setActiveSubWindow(detailWindow);

    ShowNetSend(detail, context);
    ASSERT_TRUE(frmNetSend);
    auto* own = qobject_cast<QMdiSubWindow*>(frmNetSend->parentWidget());
    ASSERT_TRUE(own);
    EXPECT_EQ(area.activeSubWindow(), own);
    frmNetSend->EditMessage->setText(QStringLiteral("typed"));

    // Back to the work order, which moves on; then to the message window again.
    area.setActiveSubWindow(detailWindow);
    workOrder.woNumber = QStringLiteral("18");
    workOrder.task = QStringLiteral("Monitor flickers");
    workOrder.respons = QStringLiteral("Lee Desk");
    area.setActiveSubWindow(own);
    EXPECT_EQ(frmNetSend->EditMessage->text(), QStringLiteral("WO # 18 - Monitor flickers"));
    EXPECT_EQ(frmNetSend->EditLogin->text(), QStringLiteral("LDESK"));

    frmNetSend->cmdCancel->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frmNetSend.isNull());
    EXPECT_EQ(area.subWindowList().size(), 1);
}

TEST_F(NotifyForms, TheAlphaDialogPagesThroughTheModem) {
    FakePagingTerminal terminal;
    PortMapping mapping("COM1", terminal.devicePath());
    pager::PagerTimings quick;
    quick.connect = quick.response = quick.command = std::chrono::milliseconds(1000);
    quick.guard = std::chrono::milliseconds(10);
    context.pager = [quick](const QStringList& arguments) { return sendPage(arguments, quick); };
    workOrder.task = QStringLiteral("Caf\u00e9 printer \"down\"");

    ScriptedMessages messages;
    messages.expect(QStringLiteral("Message sent to pager 100200"));
    ModalDriver driver;
    driver.next<TfrmAlphaPage>([](TfrmAlphaPage& d) {
        d.cboStaf->setCurrentIndex(d.cboStaf->findText(QStringLiteral("Lee Desk")));
        d.btnOK->click();
    });
    ShowAlphaPage(&window, context);
    ASSERT_EQ(terminal.pages().size(), 1u);
    EXPECT_EQ(terminal.pages()[0].pagerId, "100200");
    EXPECT_EQ(terminal.pages()[0].message, "W0 # 17 - Caf? printer \"down\"");
    EXPECT_TRUE(terminal.violations().empty());
}

}  // namespace
