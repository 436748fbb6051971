// The workstation window's telephone and e-mail buttons, its Location and Network boxes, the
// user-defined field captions, the Graphic page, overwriting in the notes and the Read Only right.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/access_control.h"
#include "core/dialer.h"
#include "inventory/dm_inv.h"
#include "inventory/inv_detail.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/lookup_combo.h"
#include "tests/inventory/inv_fixture.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scripted_messages.h"

using inventory::dmInv;

namespace {

// Fixture that points VKWIN_WINDIR at a temporary directory holding vkwin.ini and a sendmail
// script, and builds the global data module over a fresh inventory directory; each test then opens
// the detail window through openExisting.
class InvDetailTools : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous value is saved so TearDown can put it back once the temporary directory is
        // gone.
        previousWindir_ = qgetenv("VKWIN_WINDIR");
        qputenv("VKWIN_WINDIR", windir_.path().toLocal8Bit());
        sendmail_ = windir_.filePath(QStringLiteral("sendmail"));
        // Exit code 0 makes sending succeed by default; the e-mail test rewrites the script with 1
        // to make a send fail.
        writeSendmail(0);
        mailSettings("Sendmail=" + sendmail_ + "\n");
        dmInv = new inventory::TdmInv(nullptr, dir_.path());
    }
    void TearDown() override {
        // The form is destroyed before dmInv is deleted, so it goes while the tables it edits
        // still exist.
        form_.reset();
        delete dmInv;
        qputenv("VKWIN_WINDIR", previousWindir_);
    }

    // Opens a separate table object on the inventory directory, so reads through it show what has
    // been posted rather than the data module's current buffer.
    std::unique_ptr<data::TTable> table(const char* name, const char* tag = "") {
        auto t = std::make_unique<data::TTable>();
        t->setDatabaseName(dir_.path());
        t->setTableName(QString::fromLatin1(name));
        t->setIndexName(QString::fromLatin1(tag));
        t->open();
        return t;
    }
    // Sets fields of the first record of a table, appending one to an empty table.
    void setFirst(const char* name, std::initializer_list<std::pair<const char*, QString>> values) {
        auto t = table(name);
        t->first();
        // On an empty table there is no record to edit, so one is appended; otherwise the first
        // record is changed in place.
        if (t->isEmpty())
            t->append();
        else
            t->edit();
        for (const auto& [field, value] : values)
            t->fieldByName(QString::fromLatin1(field))->setAsString(value);
        t->post();
    }
    void addStaff(const QString& name, const QString& port) {
        auto t = table("STAF.DBF");
        t->append();
        t->fieldByName(QStringLiteral("NAME"))->setAsString(name);
        // LOGIN is the upper-cased first eight characters of the name, so "Bobby" gets "BOBBY" and
        // "BOB" keeps "BOB".
        t->fieldByName(QStringLiteral("LOGIN"))->setAsString(name.left(8).toUpper());
        t->fieldByName(QStringLiteral("PORT"))->setAsString(port);
        t->post();
    }
    QStringList codes(const char* name, const char* field) {
        QStringList values;
        auto t = table(name);
        for (t->first(); !t->eof(); t->next())
            values << t->fieldByName(QString::fromLatin1(field))->asString().trimmed();
        return values;
    }
    QString field(const char* name) {
        // Reads the data module's WORKSTAT record, which openExisting put in edit mode, so values
        // the form has written show before any post.
        return dmInv->tblWorkStat->fieldByName(QString::fromLatin1(name))->asString().trimmed();
    }
    void setField(const char* name, const QString& value) {
        dmInv->tblWorkStat->fieldByName(QString::fromLatin1(name))->setAsString(value);
    }
    void mailSettings(const QString& section) {
        QFile ini(windir_.filePath(QStringLiteral("vkwin.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Truncating means each call replaces the whole [MAIL] section rather than adding to it.
        ini.write("[MAIL]\n" + section.toUtf8());
    }
    // A sendmail stand-in that records its arguments and message and ends with `exitCode`.
    void writeSendmail(int exitCode) {
        QFile script(sendmail_);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\ncat > \"$0.message\"\nexit %1\n")
                .arg(exitCode)
                .toUtf8());
        script.close();
        // The owner execute bit lets the file run directly through its #! line.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString sentTo() {
        QFile args(sendmail_ + QStringLiteral(".args"));
        // Returns an empty string while no .args file exists, which is how a test sees that
        // nothing was sent.
        return args.open(QIODevice::ReadOnly) ? QString::fromUtf8(args.readAll()) : QString();
    }

    // Opens the window as the list's Edit does, for login `login`.
    void openExisting(int wsNum, int level = 1, const QString& login = QStringLiteral("BOB")) {
        // The WS_NUM index makes findKey search by workstation number; the record is put in edit
        // mode before the form is built.
        dmInv->tblWorkStat->setIndexName(QStringLiteral("WS_NUM"));
        ASSERT_TRUE(dmInv->tblWorkStat->findKey({wsNum}));
        dmInv->tblWorkStat->edit();
        TAccessControl::Rights rights{};
        // Every right is set to 1 and only the first slot takes `level`; the Read Only test passes
        // 2 there.
        rights.fill(1);
        rights[0] = static_cast<unsigned char>(level);
        access_ = std::make_unique<TAccessControl>(login, QStringLiteral("Bob"), rights);
        form_ = std::make_unique<TfrmInvDetail>(access_.get(), nullptr);
        form_->show();
    }

    invfixture::InventoryDirectory dir_;
    QTemporaryDir windir_;
    QByteArray previousWindir_;
    QString sendmail_;
    std::unique_ptr<TAccessControl> access_;
    std::unique_ptr<TfrmInvDetail> form_;
};

// Each case rewrites the settings PORT and reopens the window under another login; the dial hook
// records port, number, method and confirm flag in place of a real dial.
TEST_F(InvDetailTools, PhoneDialsOnTheUsersPortElseTheSettingsPortElseCom2) {
    addStaff(QStringLiteral("BOB"), QStringLiteral("com3"));
    addStaff(QStringLiteral("Bobby"), QStringLiteral("COM1"));
    addStaff(QStringLiteral("NOPORT"), QString());
    struct Case {
        const char* login;
        const char* settingsPort;
        core::TComPort expected;
    };
    // "BOB" matches staff "BOB" with port "com3", giving COM3 over the settings' COM1; "BOBBY-X"
    // matches no name, so the settings' COM4 is used; "NOPORT" has an empty port, so the settings'
    // "com1" gives COM1; an empty or "LPT1" settings port gives COM2.
    for (const Case& c : {Case{"BOB", "COM1", core::dpCOM3},      // the user's own port, any case
                          Case{"BOBBY-X", "COM4", core::dpCOM4},  // no staff record of that name
                          Case{"NOPORT", "com1", core::dpCOM1},   // a staff record without a port
                          Case{"NOPORT", "", core::dpCOM2}, Case{"NOPORT", "LPT1", core::dpCOM2}}) {
        SCOPED_TRACE(c.login);
        setFirst("NCONFIG.DBF", {{"PORT", QString::fromLatin1(c.settingsPort)}});
        openExisting(17, 1, QString::fromLatin1(c.login));
        std::vector<std::tuple<core::TComPort, QString, core::TMethod, bool>> dialled;
        bool buttonDisabled = false;
        form_->dial = [&](core::TDialer& d) {
            dialled.emplace_back(d.comPort(), d.numberToDial(), d.method(), d.confirm());
            buttonDisabled = !form_->btnPhone->isEnabled();
        };
        form_->btnPhoneClick();
        ASSERT_EQ(dialled.size(), 1u);
        EXPECT_EQ(std::get<0>(dialled[0]), c.expected);
        EXPECT_EQ(std::get<1>(dialled[0]), QStringLiteral("555-0117"));
        EXPECT_EQ(std::get<2>(dialled[0]), core::dmTone);
        EXPECT_FALSE(std::get<3>(dialled[0]));
        EXPECT_TRUE(buttonDisabled);
        EXPECT_TRUE(form_->btnPhone->isEnabled());
        // Each case cancels and destroys the window, so the next case starts from a fresh form.
        form_->btnCancelClick();
        form_.reset();
    }

    openExisting(18);  // no telephone number: nothing is dialled
    int dials = 0;
    // Only counts calls, since here the test just needs to see that no dial happens.
    form_->dial = [&](core::TDialer&) { ++dials; };
    form_->btnPhoneClick();
    EXPECT_EQ(dials, 0);
}

TEST_F(InvDetailTools, EMailGoesToTheWorkstationsAddressThroughTheChosenMailSystem) {
    openExisting(17);
    // ScriptedMessages answers message boxes in place of the user; each expect registers text the
    // next box must show.
    ScriptedMessages messages;
    form_->btnEMailClick();  // no address: nothing happens
    EXPECT_TRUE(sentTo().isEmpty());

    // The address goes into both the edit box and the record field, so the test holds whichever
    // one the click reads.
    form_->editEMail->setText(QStringLiteral("robin@example.com"));
    setField("EMAILADDR", QStringLiteral("robin@example.com"));
    // With this mail type the message goes through the sendmail path named in the ini, called with
    // "-i", "--" and the address.
    setFirst("NCONFIG.DBF", {{"EMAILTYPE", "MAPI / MS MAIL / EXCHANGE"}});
    form_->btnEMailClick();
    EXPECT_EQ(sentTo(), QStringLiteral("-i\n--\nrobin@example.com\n"));

    // Exit code 1 makes the send fail, and the window must report it with an error box carrying
    // the caption below.
    writeSendmail(1);
    messages.expect(QStringLiteral("Unable to Send Message"));
    form_->btnEMailClick();
    EXPECT_EQ(messages.seen().back().caption, QStringLiteral("Mail eXtension v1.51"));
    EXPECT_EQ(messages.seen().back().type, ui::MsgType::Error);

    // Internet mail without a server named: no session.
    setFirst("NCONFIG.DBF", {{"EMAILTYPE", "Internet / POP3 / SMTP"}});
    messages.expect(QStringLiteral("No Active Session available"));
    form_->btnEMailClick();
    EXPECT_EQ(messages.seen().back().type, ui::MsgType::Error);
    // Every expected message was shown and answered; none is left waiting.
    EXPECT_TRUE(messages.allAnswered());
}

// For both combos, an unknown value answered No stays in the record but not in the lookup table;
// answered Yes, it is added to the table and to the combo's list.
TEST_F(InvDetailTools, UnknownLocationOrNetworkIsKeptAndAddedOnlyWhenTheUserSaysSo) {
    openExisting(18);
    struct Case {
        ui::TDBLookupComboPlus* combo;
        const char* table;
        const char* field;
        const char* known;
    };
    for (const Case& c : {Case{form_->cboLocation, "LOCATION.DBF", "LOCATION", "HQ"},
                          Case{form_->cboNetwork, "NETWORK.DBF", "NETWORK", "NET1"}}) {
        SCOPED_TRACE(c.field);
        // Snapshot of the lookup codes through a separate table, compared after each answer.
        const QStringList before = codes(c.table, c.field);
        ScriptedMessages messages;
        messages.expect(QStringLiteral("This Item is not part of your file\nDo you wish to add it?"),
                        ui::mbNo);
        c.combo->setEditText(QStringLiteral("Annex"));
        c.combo->validate();
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_EQ(field(c.field), QStringLiteral("Annex"));
        EXPECT_EQ(codes(c.table, c.field), before);

        messages.expect(QStringLiteral("Do you wish to add it?"), ui::mbYes);
        c.combo->setEditText(QStringLiteral("Tower"));
        c.combo->validate();
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_EQ(field(c.field), QStringLiteral("Tower"));
        EXPECT_EQ(codes(c.table, c.field), before + QStringList{"Tower"});
        EXPECT_TRUE(c.combo->inList(QStringLiteral("Tower")));

        c.combo->setEditText(QString::fromLatin1(c.known));  // in the table: no question (any would fail)
        c.combo->validate();
    }
    // Close posts the record; reading it back shows NETWORK holds the last validated value "NET1",
    // not "Tower".
    form_->btnCloseClick();
    auto ws = table("WORKSTAT.DBF", "WS_NUM");
    ASSERT_TRUE(ws->findKey({18}));
    EXPECT_EQ(ws->fieldByName(QStringLiteral("NETWORK"))->asString().trimmed(), QStringLiteral("NET1"));
}

// Choosing a name fills its number and the reverse; the test expects the data to pair "Sales" with
// 20 and "Accounting" with 10.
TEST_F(InvDetailTools, DepartmentAndItsNumberFollowEachOther) {
    openExisting(17);
    form_->cboDept->setEditText(QStringLiteral("Sales"));
    form_->cboDept->validate();
    EXPECT_EQ(field("DEPT"), QStringLiteral("Sales"));
    EXPECT_EQ(field("DEPT_NUM"), QStringLiteral("20"));

    form_->cboDeptNum->setEditText(QStringLiteral("10"));
    form_->cboDeptNum->validate();
    EXPECT_EQ(field("DEPT_NUM"), QStringLiteral("10"));
    EXPECT_EQ(field("DEPT"), QStringLiteral("Accounting"));
    EXPECT_EQ(form_->cboDept->text(), QStringLiteral("Accounting"));
    // After the lookup by number, the department table's index is expected back on DEPT.
    EXPECT_EQ(dmInv->tblDept->indexName(), QStringLiteral("DEPT"));
}

// The captions are first read when the window opens; after USERFLDS changes on disk, showing
// pnlUserInfo reads them again, so WORK1 shows the new text while WORK2 keeps "Room".
TEST_F(InvDetailTools, UserFieldCaptionsAreReadAgainWhenTheirPageShows) {
    setFirst("USERFLDS.DBF", {{"WORK1", "Asset Tag"}, {"WORK2", "Room"}});
    openExisting(17);
    EXPECT_EQ(form_->lblUserFields.at(0)->text(), QStringLiteral("Asset Tag"));
    setFirst("USERFLDS.DBF", {{"WORK1", "Inventory No."}});
    form_->pcDETAIL->setCurrentWidget(form_->pnlUserInfo);
    EXPECT_EQ(form_->lblUserFields.at(0)->text(), QStringLiteral("Inventory No."));
    EXPECT_EQ(form_->lblUserFields.at(1)->text(), QStringLiteral("Room"));
}

TEST_F(InvDetailTools, GraphicPageShowsTheStoredPictureAtItsSizeOrStretched) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("Pics")));
    const QString bmp = dir_.file(QStringLiteral("Pics/desk.bmp"));
    // A 10 by 6 picture gives the size checks known numbers.
    QImage image(10, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(bmp, "BMP"));

    openExisting(17);
    // The hook returns this path as if the user had chosen it in the file dialog.
    form_->chooseGraphicFile = [&](QWidget*) { return bmp; };
    form_->btnBrowseGraphicClick();
    EXPECT_EQ(field("GRAPHIC"), bmp);
    EXPECT_EQ(form_->imgGraphic->pixmap().size(), QSize(10, 6));
    // Unstretched, the label takes the picture's own size, 10 by 6.
    EXPECT_EQ(form_->imgGraphic->size(), QSize(10, 6));
    EXPECT_TRUE(form_->cbStretch->isEnabled());
    form_->cbStretch->setChecked(true);
    EXPECT_TRUE(form_->imgGraphic->hasScaledContents());
    form_->cbStretch->setChecked(false);
    EXPECT_FALSE(form_->imgGraphic->hasScaledContents());

    // A stored path in the old spelling (backslashes, other case) is found; an icon is not stretched;
    // a file that cannot be read leaves the page empty.
    struct Case {
        QString stored;
        bool loads;
        bool stretchable;
    };
    // The first path must resolve to Pics/desk.bmp despite backslashes and case; a missing .Ico
    // loads nothing and disables Stretch; a missing .bmp loads nothing but leaves Stretch enabled.
    for (const Case& c : {Case{dir_.path() + QStringLiteral("\\PICS\\Desk.BMP"), true, true},
                          Case{dir_.file(QStringLiteral("Pics/missing.Ico")), false, false},
                          Case{dir_.file(QStringLiteral("Pics/missing.bmp")), false, true}}) {
        SCOPED_TRACE(c.stored.toStdString());
        // Leaving the Graphic page and showing it again makes it reload from the GRAPHIC field set
        // in between.
        form_->pcDETAIL->setCurrentWidget(form_->tsItems);
        setField("GRAPHIC", c.stored);
        form_->pcDETAIL->setCurrentWidget(form_->tsGraphic);
        EXPECT_EQ(!form_->imgGraphic->pixmap().isNull(), c.loads);
        EXPECT_EQ(form_->cbStretch->isEnabled(), c.stretchable);
    }
}

TEST_F(InvDetailTools, GraphicPathTooLongForTheFieldIsRefusedWithAMessage) {
    openExisting(17);
    setField("GRAPHIC", QStringLiteral("/kept.bmp"));
    form_->chooseGraphicFile = [](QWidget*) {
        // The path is 1 + 90 + 4 = 95 characters, expected to exceed the GRAPHIC field, so the
        // field must keep "/kept.bmp".
        return QStringLiteral("/") + QString(90, QLatin1Char('p')) + ".bmp";
    };
    ScriptedMessages messages;
    messages.expect(QStringLiteral("cannot be stored"));
    form_->btnBrowseGraphicClick();
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ(field("GRAPHIC"), QStringLiteral("/kept.bmp"));

    form_->chooseGraphicFile = [](QWidget*) { return QString(); };  // the dialog cancelled
    form_->btnBrowseGraphicClick();
    EXPECT_EQ(field("GRAPHIC"), QStringLiteral("/kept.bmp"));
}

TEST_F(InvDetailTools, OverwritingInTheNotesReplacesALineBreakWhole) {
    openExisting(17);
    // The memo shows the CR LF pair as a single "\n"; in overwrite mode typing over that break
    // removes the whole pair.
    setField("NOTE", QStringLiteral("ab\r\ncd"));
    ui::TDBMemo* memo = form_->memoNote;
    ASSERT_EQ(memo->toPlainText(), QStringLiteral("ab\ncd"));
    QTest::keyClick(memo, Qt::Key_Insert);
    ASSERT_TRUE(memo->overwriteMode());
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(0);
    memo->setTextCursor(cursor);
    QTest::keyClicks(memo, QStringLiteral("Z"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Zb\ncd"));
    // Right moves the cursor to position 2, just before the break, so X replaces the break and
    // joins "Zb" with "cd".
    QTest::keyClick(memo, Qt::Key_Right);
    QTest::keyClicks(memo, QStringLiteral("X"));  // at the end of the line
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("ZbXcd"));
    cursor = memo->textCursor();
    cursor.movePosition(QTextCursor::End);
    memo->setTextCursor(cursor);
    QTest::keyClicks(memo, QStringLiteral("Y"));  // at the very end there is nothing to replace
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("ZbXcdY"));

    // The second Insert returns to inserting, so Q at position 2 goes between "Zb" and "XcdY"
    // without replacing anything.
    QTest::keyClick(memo, Qt::Key_Insert);  // inserting again
    cursor.setPosition(2);
    memo->setTextCursor(cursor);
    QTest::keyClicks(memo, QStringLiteral("Q"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("ZbQXcdY"));
    // Focus leaves the memo before Close, as when the user clicks the button; the saved NOTE is
    // then checked through a separate table.
    memo->clearFocus();
    form_->btnCloseClick();
    auto ws = table("WORKSTAT.DBF", "WS_NUM");
    ASSERT_TRUE(ws->findKey({17}));
    EXPECT_EQ(ws->fieldByName(QStringLiteral("NOTE"))->asString(), QStringLiteral("ZbQXcdY"));
}

TEST_F(InvDetailTools, ReadOnlyUsersCannotChangeItemsOrTheRecord) {
    // Level 2 in the first rights slot must disable every control that changes items or the
    // record, leaving Cancel, Edit and Print enabled.
    openExisting(17, 2);
    for (QWidget* w : std::initializer_list<QWidget*>{form_->btnAdd, form_->btnMark, form_->btnTransfer,
                                                      form_->btnDelete, form_->btnClose, form_->btnCopy,
                                                      form_->pnlHeader, form_->pnlUserInfo, form_->tsConfig,
                                                      form_->tsLan, form_->memoNote, form_->btnPhone})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget* w : std::initializer_list<QWidget*>{form_->btnCancel, form_->btnEdit, form_->btnPrint})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
}

}  // namespace
