// The workstation window: numbers for new workstations from LASTWS.DBF, changing a number (items,
// audit files, training history), Save, Cancel and the close box, and the Read Only right.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <memory>

#include "core/access_control.h"
#include "core/currency_edit.h"
#include "inventory/dm_inv.h"
#include "inventory/inv_callouts.h"
#include "inventory/inv_detail.h"
#include "inventory/ws_numbering.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/grid.h"
#include "platform/ui/message_box.h"
#include "tests/inventory/inv_fixture.h"
#include "tests/support/lock_holder_process.h"
#include "tests/support/scripted_messages.h"

using inventory::dmInv;

namespace {

// Builds a rights array with every entry set to 1 and the first set to the level. The tests use 1
// for full rights and 2 for Read Only, which leaves only Cancel enabled.
TAccessControl::Rights inventoryLevel(int level) {
    TAccessControl::Rights r{};
    r.fill(1);
    r[0] = static_cast<unsigned char>(level);
    return r;
}

// No window is opened in SetUp. Each test opens it with openExisting or openNew, the way the
// list's Edit or Add would leave the table.
class InvDetail : public ::testing::Test {
protected:
    void SetUp() override {
        dmInv = new inventory::TdmInv(nullptr, dir_.path());
        // The data folder holds the audit files that are moved along with a changed workstation
        // number.
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("data")));
    }
    // The window goes before the dmInv whose tables it uses.
    void TearDown() override {
        form_.reset();
        delete dmInv;
    }

    // Opens an independent cursor on one file, so checks see what has been written to disk rather
    // than dmInv's buffers. An empty tag leaves the table in record order.
    std::unique_ptr<data::TTable> table(const char* name, const char* tag = "") {
        auto t = std::make_unique<data::TTable>();
        t->setDatabaseName(dir_.path());
        t->setTableName(QString::fromLatin1(name));
        t->setIndexName(QString::fromLatin1(tag));
        t->open();
        return t;
    }
    // The counter is the first record of LASTWS.DBF. NextFreeWorkStationNumber leaves it at one
    // past the number it hands out.
    int lastWS() {
        auto t = table("LASTWS.DBF");
        t->first();
        return t->fieldByName(QStringLiteral("LASTWS"))->asInteger();
    }
    void setLastWS(int n) {
        auto t = table("LASTWS.DBF");
        t->first();
        t->edit();
        t->fieldByName(QStringLiteral("LASTWS"))->setAsInteger(n);
        t->post();
    }
    // WS_NUM of every item in record order, with its product.
    QStringList itemsOn(int wsNum) {
        // The list keeps record order, so tests that compare lists also check that a move keeps
        // the items' order.
        QStringList products;
        auto t = table("ITEM.DBF");
        for (t->first(); !t->eof(); t->next())
            if (t->fieldByName(QStringLiteral("WS_NUM"))->asInteger() == wsNum)
                products << t->fieldByName(QStringLiteral("PRODUCT"))->asString().trimmed();
        return products;
    }
    // Uses a separate cursor, so a workstation only counts once it has been posted.
    bool workstationExists(int wsNum) { return table("WORKSTAT.DBF", "WS_NUM")->findKey({wsNum}); }
    QString nameOf(int wsNum) {
        auto t = table("WORKSTAT.DBF", "WS_NUM");
        return t->findKey({wsNum}) ? t->fieldByName(QStringLiteral("NAME"))->asString().trimmed()
                                   : QStringLiteral("<none>");
    }
    // Appended without an index only to occupy a number. The name is fixed because only the number
    // counts.
    void addWorkstation(int wsNum) {
        auto t = table("WORKSTAT.DBF");
        t->append();
        t->fieldByName(QStringLiteral("NAME"))->setAsString(QStringLiteral("Extra"));
        t->fieldByName(QStringLiteral("WS_NUM"))->setAsInteger(wsNum);
        t->post();
    }
    // Goes through the window's own item cursor, so the window's item list sees the new row.
    void addItem(int wsNum, const char* product) {
        dmInv->tblWSItem->append();
        dmInv->tblWSItem->fieldByName(QStringLiteral("WS_NUM"))->setAsInteger(wsNum);
        dmInv->tblWSItem->fieldByName(QStringLiteral("PRODUCT"))->setAsString(QString::fromLatin1(product));
        dmInv->tblWSItem->post();
    }
    // Another cursor tries to lock the record. Success means nothing holds it. cancel() drops the
    // lock just taken, and a missing number returns false.
    bool lockableElsewhere(int wsNum) {
        auto t = table("WORKSTAT.DBF", "WS_NUM");
        if (!t->findKey({wsNum}))
            return false;
        const bool locked = t->tryEdit();
        t->cancel();
        return locked;
    }
    void addTraining(int wsNum) {
        auto t = table("TRAIHIST.DBF");
        t->append();
        t->fieldByName(QStringLiteral("NAME"))->setAsString(QStringLiteral("Course"));
        t->fieldByName(QStringLiteral("WS_NUM"))->setAsInteger(wsNum);
        t->post();
    }
    // Counts matching rows by adding each comparison's result (0 or 1).
    int trainingOn(int wsNum) {
        int n = 0;
        auto t = table("TRAIHIST.DBF");
        for (t->first(); !t->eof(); t->next())
            n += t->fieldByName(QStringLiteral("WS_NUM"))->asInteger() == wsNum;
        return n;
    }
    QString auditFile(const QString& name) { return dir_.file(QStringLiteral("data/") + name); }
    void writeAuditFile(const QString& name, const QByteArray& content) {
        QFile f(auditFile(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A missing file returns "<missing>", which no written content in these tests equals, so an
    // absent file fails a content check.
    QByteArray readAuditFile(const QString& name) {
        QFile f(auditFile(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Opens the window as the list's Edit does: the workstation locked.
    void openExisting(int wsNum, int level = 1) {
        // The number is looked up on the WS_NUM index, then the NAME index the list uses is
        // restored before edit() takes the lock. This matches the state the list's Edit hands to
        // the window.
        dmInv->tblWorkStat->setIndexName(QStringLiteral("WS_NUM"));
        ASSERT_TRUE(dmInv->tblWorkStat->findKey({wsNum}));
        dmInv->tblWorkStat->setIndexName(QStringLiteral("NAME"));
        dmInv->tblWorkStat->edit();
        open(level);
    }
    // Opens the window as the list's Add does: a record appended.
    void openNew() {
        // append() leaves the table in dsInsert. The window then reports itself as new and takes a
        // number from LASTWS.DBF.
        dmInv->tblWorkStat->append();
        open(1);
    }
    void open(int level) {
        // Each call makes a fresh access object with the given level, so a test can open read-only
        // after opening with full rights.
        access_ = std::make_unique<TAccessControl>(QStringLiteral("BOB"), QStringLiteral("Bob"),
                                                   inventoryLevel(level));
        form_ = std::make_unique<TfrmInvDetail>(access_.get(), nullptr);
        form_->show();
    }
    void typeNumber(int n) {
        // Setting the value does not move focus, so the exit handler is called directly. That
        // handler is where a changed number is checked and carried out.
        form_->ceditWSNUM->setValue(n);
        form_->ceditWSNUMExit();
    }

    // Moves the window's items cursor to the item with `product`.
    void goToItem(const char* product) {
        // Walks the window's item cursor and leaves it on the match, so the next item command acts
        // on that item.
        auto* t = dmInv->tblWSItem;
        for (t->first(); !t->eof(); t->next())
            if (t->fieldByName(QStringLiteral("PRODUCT"))->asString().trimmed() == QLatin1String(product))
                return;
        FAIL() << "no item " << product;
    }
    void setItemField(const char* product, const char* field, const QVariant& value) {
        // Changes the file through a separate cursor, so the window only sees the change when it
        // reads the items again.
        auto t = table("ITEM.DBF");
        for (t->first(); !t->eof(); t->next())
            if (t->fieldByName(QStringLiteral("PRODUCT"))->asString().trimmed() == QLatin1String(product)) {
                t->edit();
                t->fieldByName(QString::fromLatin1(field))->setValue(value);
                t->post();
                return;
            }
        FAIL() << "no item " << product;
    }
    QStringList markedItems() {
        QStringList products;
        // Read on the PRODUCT index, so the result is sorted by product name regardless of record
        // order.
        auto t = table("ITEM.DBF", "PRODUCT");
        for (t->first(); !t->eof(); t->next())
            if (t->fieldByName(QStringLiteral("MARKED"))->asBoolean())
                products << t->fieldByName(QStringLiteral("PRODUCT"))->asString().trimmed();
        return products;
    }
    QStringList listed() {
        QStringList products;
        // Goes through the window's cursor, so the result is only what the window's type filter
        // currently shows.
        auto* t = dmInv->tblWSItem;
        for (t->first(); !t->eof(); t->next())
            products << t->fieldByName(QStringLiteral("PRODUCT"))->asString().trimmed();
        return products;
    }
    QStringList history() {
        QStringList rows;
        auto t = table("HISTORY.DBF");
        for (t->first(); !t->eof(); t->next())
            rows << t->fieldByName(QStringLiteral("DESCRIPT"))->asString().trimmed();
        return rows;
    }

    invfixture::InventoryDirectory dir_;
    std::unique_ptr<TAccessControl> access_;
    std::unique_ptr<TfrmInvDetail> form_;
};

TEST_F(InvDetail, NextNumberSkipsNumbersInUseAndAdvancesLastWS) {
    struct Case {
        int stored;
        int expected;
    };
    // Numbers stay within 1 .. 999998 and never enter the agents' 800000 .. 899999.
    struct Next {
        int stored;
        int expected;
        int lastWS;
    };
    // LASTWS.DBF stores the last number taken, and the search starts just after it. 0 gives 1.
    // From 17, numbers 18 to 21 are in use, so the result is 22 and LASTWS becomes 23. From 19 the
    // result is also 22. From 25 the result is 25.
    for (const Case& c : {Case{0, 1}, Case{17, 22}, Case{19, 22}, Case{25, 25}}) {
        SCOPED_TRACE(c.stored);
        setLastWS(c.stored);
        EXPECT_EQ(inventory::NextFreeWorkStationNumber(nullptr), c.expected);
        EXPECT_EQ(lastWS(), c.expected + 1);
    }
    // 799999 is free and handed out, and the counter jumps over the reserved range to 900000.
    // 800000 and 899999 both land on 900000. 999998 is handed out and the counter wraps to 1.
    // 999999 itself is never handed out, so the search gives 1.
    for (const Next& c : {Next{799999, 799999, 900000}, Next{800000, 900000, 900001},
                          Next{899999, 900000, 900001}, Next{999998, 999998, 1}, Next{999999, 1, 2}}) {
        SCOPED_TRACE(c.stored);
        setLastWS(c.stored);
        ScriptedMessages messages;  // never "Cannot lock LASTWS.DBF"
        EXPECT_EQ(inventory::NextFreeWorkStationNumber(nullptr), c.expected);
        EXPECT_EQ(lastWS(), c.lastWS);
    }
    // After 999998 the search wraps to 1.
    addWorkstation(999998);
    addWorkstation(1);
    setLastWS(999998);
    EXPECT_EQ(inventory::NextFreeWorkStationNumber(nullptr), 2);
    EXPECT_EQ(lastWS(), 3);
    // Checks the search on its own with an injected "taken" test. 799999 is taken, so the next
    // candidate skips 800000 to 899999 and lands on 900000. When every number is taken the call
    // throws.
    const QSet<int> taken{999998, 1, 799999};
    EXPECT_EQ(inventory::firstFreeWorkStationNumber(799999, [&](int n) { return taken.contains(n); }),
              900000);
    EXPECT_THROW(inventory::firstFreeWorkStationNumber(5, [](int) { return true; }), std::exception);
}

TEST_F(InvDetail, LockedLastWSAsksRetryWithTheLockReleased) {
    setLastWS(17);
    {
        // Cancel: the number found so far, LASTWS.DBF untouched.
        LockHolderProcess holder(dir_.file(QStringLiteral("LASTWS.DBF")), 1);
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Cannot lock LASTWS.DBF"), ui::mbCancel);
        EXPECT_EQ(inventory::NextFreeWorkStationNumber(nullptr), 22);
        EXPECT_TRUE(messages.allAnswered());
    }
    EXPECT_EQ(lastWS(), 17);

    // Retry after the other technician let go: the number is taken properly.
    auto holder = std::make_unique<LockHolderProcess>(dir_.file(QStringLiteral("LASTWS.DBF")), 1);
    int asked = 0;
    bool ownLockHeld = true;
    // The responder checks that the question offers Retry and Cancel. It also checks that dmInv's
    // own LASTWS cursor is back in browse while asking, meaning its lock attempt was undone before
    // the question. It then lets the other process go and answers Retry.
    auto previous = ui::setMessageResponder([&](const ui::MessageRequest& request) {
        ++asked;
        EXPECT_EQ(request.text, QStringLiteral("Cannot lock LASTWS.DBF"));
        EXPECT_EQ(request.buttons, ui::mbRetry | ui::mbCancel);
        ownLockHeld = dmInv->tblLastWS->state() != data::TDataSetState::dsBrowse;
        holder.reset();
        return ui::mbRetry;
    });
    // After Retry the lock succeeds. 22 is handed out and the counter is stored as 23.
    EXPECT_EQ(inventory::NextFreeWorkStationNumber(nullptr), 22);
    ui::setMessageResponder(previous);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(ownLockHeld);
    EXPECT_EQ(lastWS(), 23);
}

TEST_F(InvDetail, NewWorkstationGetsTheNextNumberAndSaveKeepsIt) {
    // From 20, with 21 in use, the new window takes 22. The number shows in the title and the
    // number box, and the counter already reads 23 before anything is saved.
    setLastWS(20);
    openNew();
    EXPECT_TRUE(form_->isNew());
    EXPECT_EQ(form_->currentNumber(), 22);
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Work-Station #22 Information"));
    EXPECT_EQ(form_->ceditWSNUM->value(), 22);
    EXPECT_EQ(lastWS(), 23);
    dmInv->tblWorkStat->fieldByName(QStringLiteral("NAME"))->setAsString(QStringLiteral("New Person"));
    // Close saves the workstation under 22 and releases its lock.
    form_->btnCloseClick();
    EXPECT_TRUE(workstationExists(22));
    EXPECT_TRUE(lockableElsewhere(22));
}

TEST_F(InvDetail, CancelOfANewWorkstationDropsItAndItsItems) {
    setLastWS(30);
    openNew();
    dmInv->tblWSItem->append();
    dmInv->tblWSItem->fieldByName(QStringLiteral("WS_NUM"))->setAsInteger(30);
    dmInv->tblWSItem->fieldByName(QStringLiteral("PRODUCT"))->setAsString(QStringLiteral("Cable"));
    dmInv->tblWSItem->post();
    // The item added under 30 moves with the number to 40.
    typeNumber(40);  // a new workstation's items follow its number too
    EXPECT_EQ(itemsOn(40), QStringList{"Cable"});
    // Cancel drops the new record and its items. The counter stays at 31: the number 30 is not
    // returned.
    form_->btnCancelClick();
    EXPECT_FALSE(workstationExists(30));
    EXPECT_FALSE(workstationExists(40));
    EXPECT_TRUE(itemsOn(40).isEmpty());
    EXPECT_EQ(lastWS(), 31);  // the number taken is not given back
}

TEST_F(InvDetail, CancelOfANewWorkstationDropsItemsTheFilterHides) {
    setLastWS(30);
    openNew();
    addItem(30, "Cable");
    addItem(30, "Editor");
    setItemField("Editor", "TYPE", QStringLiteral("Software"));
    // Each filter shows one of the two items: the hardware item, then the software one.
    for (QRadioButton* option : {form_->optHardware, form_->optSoftware}) {
        SCOPED_TRACE(option->text().toStdString());
        option->click();
        EXPECT_EQ(listed().size(), 1);
    }
    // Cancel runs while the Software filter hides "Cable", and that item must still be removed.
    form_->btnCancelClick();  // under the Software filter
    EXPECT_FALSE(workstationExists(30));
    EXPECT_TRUE(itemsOn(30).isEmpty());
}

TEST_F(InvDetail, ChangedNumberCarriesItemsAuditFilesAndTrainingAtSave) {
    // Renumbering 17 to 30 renames HW17.DBF and 17.Fn to the new number. 30.F2 already exists, so
    // it is kept and 17.F2 stays under its old name. Workstation 18's training must not move.
    writeAuditFile(QStringLiteral("HW17.DBF"), "hw");
    writeAuditFile(QStringLiteral("17.F1"), "one");
    writeAuditFile(QStringLiteral("17.F2"), "two");
    writeAuditFile(QStringLiteral("30.F2"), "already there");
    addTraining(17);
    addTraining(17);
    addTraining(18);
    const QStringList items17 = itemsOn(17);
    ASSERT_EQ(items17.size(), 3);

    openExisting(17);
    typeNumber(30);
    EXPECT_EQ(form_->currentNumber(), 30);
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Work-Station #30 Information"));
    // The items move as soon as the number changes, before Save. The window's cursor still shows
    // all three.
    EXPECT_EQ(itemsOn(30), items17);
    EXPECT_TRUE(itemsOn(17).isEmpty());
    EXPECT_EQ(dmInv->tblWSItem->recordCount(), 3);
    EXPECT_EQ(readAuditFile(QStringLiteral("HW30.DBF")), "hw");
    EXPECT_EQ(readAuditFile(QStringLiteral("30.F1")), "one");
    EXPECT_EQ(readAuditFile(QStringLiteral("30.F2")), "already there");  // never overwritten
    EXPECT_EQ(readAuditFile(QStringLiteral("17.F2")), "two");
    // Training history is moved only by Save; until then it stays on 17.
    EXPECT_EQ(trainingOn(17), 2);  // until Save

    // Save stores the workstation under 30, removes 17, moves its two training rows and releases
    // the lock.
    form_->btnCloseClick();
    EXPECT_TRUE(workstationExists(30));
    EXPECT_FALSE(workstationExists(17));
    EXPECT_EQ(trainingOn(30), 2);
    EXPECT_EQ(trainingOn(18), 1);
    EXPECT_TRUE(lockableElsewhere(30));
}

TEST_F(InvDetail, RefusedNumbersLeaveEverythingAsItWas) {
    struct Case {
        int open;
        int typed;
        const char* message;
    };
    // Each typed number is refused with its message. 18 is in use. 999999 and above, and negative
    // numbers, are out of range. 800000 to 899999 are reserved. 0 has its own message. Workstation
    // 999999 cannot be renumbered at all.
    for (const Case& c : {Case{17, 18, "That WorkStation Number is already in use"},
                          Case{17, 999999, "WorkStation Number must be between 1 and 999998"},
                          Case{17, 1000000, "WorkStation Number must be between 1 and 999998"},
                          Case{17, 1234567, "WorkStation Number must be between 1 and 999998"},
                          Case{17, 800000, "WorkStation Numbers 800000 to 899999 are kept for audit results"},
                          Case{17, 850017, "WorkStation Numbers 800000 to 899999 are kept for audit results"},
                          Case{17, 0, "WorkStation Number cannot be 0"},
                          Case{17, -5, "WorkStation Number must be between 1 and 999998"},
                          Case{999999, 50, "Unassigned WorkStation Number cannot be modified"}}) {
        SCOPED_TRACE(c.typed);
        const QStringList before = itemsOn(c.open);
        openExisting(c.open);
        ScriptedMessages messages;
        messages.expect(QString::fromLatin1(c.message));
        typeNumber(c.typed);
        EXPECT_TRUE(messages.allAnswered());
        // A refused number leaves the window's number, the number box and the items exactly as
        // they were opened.
        EXPECT_EQ(form_->currentNumber(), c.open);
        EXPECT_EQ(form_->ceditWSNUM->value(), c.open);
        EXPECT_EQ(itemsOn(c.open), before);
        form_->btnCancelClick();
        // The window is destroyed before the lock check so that nothing of it is left holding the
        // record.
        form_.reset();
        EXPECT_TRUE(lockableElsewhere(c.open));
    }
}

TEST_F(InvDetail, CancelAndTheCloseBoxUndoAChangedNumber) {
    // Runs twice, once with Cancel and once with the close box. Each round adds a file and a
    // training row of its own and reads the counts fresh.
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox);
        writeAuditFile(QStringLiteral("17.F3"), "three");
        addTraining(17);
        const int training = trainingOn(17);
        const QStringList items17 = itemsOn(17);
        openExisting(17);
        // The name is changed along with the number, so the check after closing also shows that
        // the field edit is undone.
        dmInv->tblWorkStat->fieldByName(QStringLiteral("NAME"))->setAsString(QStringLiteral("Changed"));
        typeNumber(31);
        ASSERT_EQ(itemsOn(31), items17);
        if (closeBox)
            form_->close();
        else
            form_->btnCancelClick();
        form_.reset();
        // Closing must undo what the number change already did: items back on 17, 17.F3 still
        // there and 31.F3 gone. No workstation 31, the name back to "Robin Baker", and no lock
        // left.
        EXPECT_EQ(itemsOn(17), items17);
        EXPECT_TRUE(itemsOn(31).isEmpty());
        EXPECT_EQ(readAuditFile(QStringLiteral("17.F3")), "three");
        EXPECT_FALSE(QFile::exists(auditFile(QStringLiteral("31.F3"))));
        EXPECT_EQ(trainingOn(17), training);
        EXPECT_FALSE(workstationExists(31));
        EXPECT_TRUE(lockableElsewhere(17));
        auto ws = table("WORKSTAT.DBF", "WS_NUM");
        ASSERT_TRUE(ws->findKey({17}));
        EXPECT_EQ(ws->fieldByName(QStringLiteral("NAME"))->asString().trimmed(),
                  QStringLiteral("Robin Baker"));
    }
}

TEST_F(InvDetail, PrintStoresTheWorkstationSoCancelOrClosingKeepsIt) {
    int printed = 0;
    // The print callout records which number it was asked to print.
    inventory::setPrintInventoryReport([&](QWidget*, int wsNum) { printed = wsNum; });
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox);
        // A new workstation with one item.
        setLastWS(40);
        openNew();
        // The number is read from the window instead of assumed, because numbers taken in the
        // previous round are no longer free.
        const int n = form_->currentNumber();
        dmInv->tblWorkStat->fieldByName(QStringLiteral("NAME"))->setAsString(QStringLiteral("Printed"));
        addItem(n, "Cable");
        // Print first stores the workstation, so the callout prints saved data and the later
        // Cancel finds nothing to drop.
        form_->btnPrintClick();
        EXPECT_EQ(printed, n);
        // close() returns bool and btnCancelClick returns void, so the cast gives both branches of
        // ?: the same type.
        closeBox ? (void)form_->close() : form_->btnCancelClick();
        form_.reset();
        EXPECT_EQ(nameOf(n), QStringLiteral("Printed"));
        EXPECT_EQ(itemsOn(n), QStringList{"Cable"});
        EXPECT_TRUE(lockableElsewhere(n));
    }
    // An existing workstation renumbered: items, audit files and training history stay together.
    writeAuditFile(QStringLiteral("17.F1"), "one");
    addTraining(17);
    const QStringList items17 = itemsOn(17);
    openExisting(17);
    typeNumber(30);
    form_->btnPrintClick();
    EXPECT_EQ(printed, 30);
    // A change after Print is what Cancel takes back, and only that.
    typeNumber(31);
    form_->btnCancelClick();
    form_.reset();
    EXPECT_EQ(nameOf(30), QStringLiteral("Robin Baker"));
    EXPECT_FALSE(workstationExists(17));
    EXPECT_FALSE(workstationExists(31));
    EXPECT_EQ(itemsOn(30), items17);
    EXPECT_EQ(readAuditFile(QStringLiteral("30.F1")), "one");
    EXPECT_EQ(trainingOn(30), 1);
    EXPECT_EQ(trainingOn(17), 0);
    inventory::setPrintInventoryReport({});
}

TEST_F(InvDetail, ReadOnlyPrintStoresNothing) {
    int printed = 0;
    inventory::setPrintInventoryReport([&](QWidget*, int wsNum) { printed = wsNum; });
    // Read Only opens workstation 18 at level 2, and the graphic controls come up disabled.
    openExisting(18, 2);
    EXPECT_FALSE(form_->btnBrowseGraphic->isEnabled());
    EXPECT_FALSE(form_->editGraphic->isEnabled());
    dmInv->tblWorkStat->fieldByName(QStringLiteral("NAME"))->setAsString(QStringLiteral("Changed"));
    // The callout still prints 18, but neither Print nor Cancel may store the changed name.
    form_->btnPrintClick();
    EXPECT_EQ(printed, 18);
    EXPECT_EQ(nameOf(18), QStringLiteral("Alice Abbot"));
    form_->btnCancelClick();
    EXPECT_EQ(nameOf(18), QStringLiteral("Alice Abbot"));
    inventory::setPrintInventoryReport({});
}

TEST_F(InvDetail, TrainingRowInUseStopsTheStoreWithEveryRowInPlace) {
    addTraining(17);
    addTraining(17);
    addTraining(17);
    quint32 middle = 0;
    {
        auto t = table("TRAIHIST.DBF");
        int seen = 0;
        for (t->first(); !t->eof(); t->next())
            if (t->fieldByName(QStringLiteral("WS_NUM"))->asInteger() == 17 && ++seen == 2)
                middle = t->recNo();
    }
    const QStringList items17 = itemsOn(17);
    openExisting(17);
    typeNumber(33);
    {
        LockHolderProcess holder(dir_.file(QStringLiteral("TRAIHIST.DBF")), middle);
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Record is currently in use. Please try later.."));
        // With that row held, Save shows the lock message and stores nothing. All three rows stay
        // on 17, the workstation keeps its old number, and the window stays open.
        form_->btnCloseClick();
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_EQ(trainingOn(17), 3);
        EXPECT_EQ(trainingOn(33), 0);
        EXPECT_TRUE(workstationExists(17));  // nothing stored
        EXPECT_FALSE(workstationExists(33));
        EXPECT_TRUE(form_->isVisible());
    }
    // The holder's scope has ended and its lock is gone, so the same Save now moves all three rows
    // and the items to 33.
    form_->btnCloseClick();  // the other technician let go
    EXPECT_EQ(trainingOn(33), 3);
    EXPECT_EQ(itemsOn(33), items17);
    EXPECT_TRUE(workstationExists(33));
    EXPECT_FALSE(workstationExists(17));
}

TEST_F(InvDetail, ItemLockedElsewhereStopsTheNumberChangeWhole) {
    openExisting(17);
    // The PRODUCT order is the order the move walks. Locking the last of 17's items in that order
    // means the earlier items are reached first, yet the test requires all of them to end up on 17
    // again.
    auto item = table("ITEM.DBF", "PRODUCT");  // the order the move walks: the last one fails
    quint32 lastOf17 = 0;
    for (item->first(); !item->eof(); item->next())
        if (item->fieldByName(QStringLiteral("WS_NUM"))->asInteger() == 17)
            lastOf17 = item->recNo();
    const QStringList items17 = itemsOn(17);
    LockHolderProcess holder(dir_.file(QStringLiteral("ITEM.DBF")), lastOf17);
    ScriptedMessages messages;
    messages.expect(QStringLiteral("in use"));
    // The scripted text "in use" is the expected message. Afterwards the number, the box and every
    // item must be back on 17 and nothing left on 32.
    typeNumber(32);
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ(form_->currentNumber(), 17);
    EXPECT_EQ(form_->ceditWSNUM->value(), 17);
    EXPECT_EQ(itemsOn(17), items17);
    EXPECT_TRUE(itemsOn(32).isEmpty());
}

TEST_F(InvDetail, ReadOnlyUsersCanOnlyCancel) {
    openExisting(18, 2);
    // At level 2 only Cancel is enabled, and Cancel still releases the lock taken on opening.
    EXPECT_FALSE(form_->btnClose->isEnabled());
    EXPECT_FALSE(form_->btnCopy->isEnabled());
    EXPECT_FALSE(form_->pnlHeader->isEnabled());
    EXPECT_FALSE(form_->pnlUserInfo->isEnabled());
    EXPECT_TRUE(form_->btnCancel->isEnabled());
    form_->btnCancelClick();
    EXPECT_TRUE(lockableElsewhere(18));
}

TEST_F(InvDetail, FilterRestrictsTheItemsAndUnmarksWhatThisWindowMarked) {
    // The Hardware filter keeps the workstation's items whose TYPE, upper-cased, is not
    // "SOFTWARE".
    EXPECT_EQ(TfrmInvDetail::itemsQuery(17, TfrmInvDetail::ifHardware),
              QStringLiteral("(WS_NUM = 17) .and. (.not. (UPPER(TYPE) = \"SOFTWARE\"))"));
    // "Monitor" becomes a software item, so the Hardware and Software filters each show part of
    // workstation 17's items.
    setItemField("Monitor", "TYPE", QStringLiteral("Software"));
    openExisting(17);
    EXPECT_EQ(listed(), (QStringList{"Flatbed Colour Scanner Deluxe", "Laser Printer 5", "Monitor"}));
    goToItem("Laser Printer 5");
    form_->btnMarkClick();
    // Marking writes MARKED to the item file, as the separate cursor shows.
    EXPECT_EQ(markedItems(), QStringList{"Laser Printer 5"});
    struct Case {
        QRadioButton* option;
        QStringList expected;
    };
    // Every filter change clears both the stored MARKED flags and the window's list of marked
    // records, whichever filter is chosen.
    for (const Case& c :
         {Case{form_->optHardware, {"Flatbed Colour Scanner Deluxe", "Laser Printer 5"}},
          Case{form_->optSoftware, {"Monitor"}},
          Case{form_->optAll, {"Flatbed Colour Scanner Deluxe", "Laser Printer 5", "Monitor"}}}) {
        c.option->click();
        EXPECT_EQ(listed(), c.expected);
        EXPECT_TRUE(markedItems().isEmpty());
        EXPECT_TRUE(form_->markedList().isEmpty());
    }
}

TEST_F(InvDetail, MarkTogglesAndOpeningClearsStoredMarks) {
    setItemField("Monitor", "MARKED", true);
    // Keyboard belongs to another workstation. Opening 17 clears only 17's stored marks, so
    // Monitor is unmarked and Keyboard stays marked.
    setItemField("Keyboard", "MARKED", true);  // another workstation's mark stays
    openExisting(17);
    EXPECT_EQ(markedItems(), QStringList{"Keyboard"});
    goToItem("Monitor");
    // The window's marked list holds record numbers as text, so this is what it must contain after
    // marking Monitor.
    const QString recno = QString::number(dmInv->tblWSItem->recNo());
    form_->btnMarkClick();
    EXPECT_EQ(markedItems(), (QStringList{"Keyboard", "Monitor"}));
    EXPECT_EQ(form_->markedList(), QStringList{recno});
    // The grid's "Marked" column: an X, centred, on the marked item only.
    QAbstractItemModel* grid = form_->gridWSITEMS->model();
    // The "Marked" column is the grid's last one. It shows X on marked rows and nothing elsewhere,
    // centred horizontally.
    const int column = grid->columnCount() - 1;
    ASSERT_EQ(grid->headerData(column, Qt::Horizontal).toString(), QStringLiteral("Marked"));
    QStringList marks;
    for (int row = 0; row < grid->rowCount(); ++row) {
        marks << grid->index(row, 0).data().toString().trimmed() + QLatin1Char('=') +
                     grid->index(row, column).data().toString();
        EXPECT_EQ(grid->index(row, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                      Qt::AlignHorizontal_Mask,
                  Qt::AlignHCenter);
    }
    EXPECT_EQ(marks, (QStringList{"Flatbed Colour Scanner Deluxe=", "Laser Printer 5=", "Monitor=X"}));
    goToItem("Monitor");
    // Marking the same item again unmarks it, both in the file and in the window's list.
    form_->btnMarkClick();
    EXPECT_EQ(markedItems(), QStringList{"Keyboard"});
    EXPECT_TRUE(form_->markedList().isEmpty());
}

TEST_F(InvDetail, TransferMovesTheMarkedItemsOrElseTheCurrentOne) {
    // Turns on history logging so transfers write rows to HISTORY.DBF.
    dir_.setHistoryLog(true);
    openExisting(17);
    // The chooser is replaced so Transfer moves items to 999999 without showing a dialog.
    form_->selectWorkStation = [](QWidget*, int& wsNum) {
        wsNum = 999999;
        return true;
    };
    {
        goToItem("Laser Printer 5");
        ScriptedMessages messages;
        // With nothing marked, the same question is asked. No leaves all three items on 17.
        messages.expect(QStringLiteral("Transfer marked items?"), ui::mbNo);
        form_->btnTransferClick();
        EXPECT_EQ(itemsOn(17).size(), 3);
    }
    {
        goToItem("Laser Printer 5");
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Transfer marked items?"), ui::mbYes);
        form_->btnTransferClick();
    }
    // Yes moves the current item only and logs one line with its serial number, room and both
    // workstation numbers.
    EXPECT_EQ(itemsOn(999999), QStringList{"Laser Printer 5"});
    EXPECT_EQ(history(),
              QStringList{"Transfer Item: Laser Printer 5 - Ser# X12 / Room 4 FROM WS# 17 To WS# 999999"});

    goToItem("Monitor");
    form_->btnMarkClick();
    goToItem("Flatbed Colour Scanner Deluxe");
    form_->btnMarkClick();
    form_->selectWorkStation = [](QWidget*, int& wsNum) {
        wsNum = 18;
        return true;
    };
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Transfer marked items?"), ui::mbYes);
    form_->btnTransferClick();
    // Keyboard is already on 18, so record order puts the two moved items before it. With Laser
    // Printer 5 moved earlier, the window lists nothing and no marks remain.
    EXPECT_EQ(itemsOn(18), (QStringList{"Monitor", "Flatbed Colour Scanner Deluxe", "Keyboard"}));
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(markedItems().isEmpty());
    EXPECT_EQ(history().size(), 3);
    // One line is logged per moved item. Monitor's line has no serial or room part, unlike the
    // first entry.
    EXPECT_EQ(history().at(1), QStringLiteral("Transfer Item: Monitor Desk FROM WS# 17 To WS# 18"));
}

TEST_F(InvDetail, DeleteWritesHistoryOnlyWhenLogged) {
    openExisting(17);
    {
        // With logging off, deleting the current item asks "Delete this record?" and writes no
        // history.
        goToItem("Monitor");
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Delete this record?"), ui::mbYes);
        form_->btnDeleteClick();
    }
    EXPECT_EQ(itemsOn(17), (QStringList{"Laser Printer 5", "Flatbed Colour Scanner Deluxe"}));
    EXPECT_TRUE(history().isEmpty());

    dir_.setHistoryLog(true);
    goToItem("Laser Printer 5");
    form_->btnMarkClick();
    goToItem("Flatbed Colour Scanner Deluxe");
    form_->btnMarkClick();
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Delete marked records?"), ui::mbYes);
    form_->btnDeleteClick();
    EXPECT_TRUE(itemsOn(17).isEmpty());
    // With items marked, the question names marked records and each delete is logged. The second
    // product name is cut short in its description.
    EXPECT_EQ(history(), (QStringList{"Delete Item: Laser Printer 5 - Ser# X12 / Room 4 FROM WS# 17",
                                      "Delete Item: Flatbed Colour Scann FROM WS# 17"}));
}

TEST_F(InvDetail, MarkedItemInUseStaysMarkedWhileTheOthersAreDone) {
    // Runs once for Transfer and once for Delete. Each round restores the fixture at its end so
    // the next starts with the same three items.
    for (bool transfer : {true, false}) {
        SCOPED_TRACE(transfer);
        const QStringList before = itemsOn(17);
        openExisting(17);
        form_->selectWorkStation = [](QWidget*, int& wsNum) {
            wsNum = 18;
            return true;
        };
        goToItem("Monitor");
        form_->btnMarkClick();
        goToItem("Laser Printer 5");
        form_->btnMarkClick();
        const QString held = QString::number(dmInv->tblWSItem->recNo());
        // Laser Printer 5, the last item marked, is held by another process. Monitor must still be
        // done.
        LockHolderProcess holder(dir_.file(QStringLiteral("ITEM.DBF")), held.toUInt());
        ScriptedMessages messages;
        messages.expect(
            transfer ? QStringLiteral("Transfer marked items?") : QStringLiteral("Delete marked records?"),
            ui::mbYes);
        messages.expect(QStringLiteral("Record is currently in use. Please try later.."));
        transfer ? form_->btnTransferClick() : form_->btnDeleteClick();
        EXPECT_TRUE(messages.allAnswered());
        // Monitor is moved to 18 or deleted. Laser Printer 5 stays on 17, stays marked in the
        // file, and remains the only entry in the window's marked list.
        EXPECT_EQ(itemsOn(17), (QStringList{"Laser Printer 5", "Flatbed Colour Scanner Deluxe"}));
        EXPECT_EQ(itemsOn(18).contains(QStringLiteral("Monitor")), transfer);
        EXPECT_TRUE(markedItems().contains(QStringLiteral("Laser Printer 5")));
        EXPECT_EQ(form_->markedList(), QStringList{held});
        // The lock is released before Cancel, so the restore steps below can write to the item.
        holder.release();
        form_->btnCancelClick();
        form_.reset();
        // Put the fixture back for the next case.
        if (transfer)
            setItemField("Monitor", "WS_NUM", 17);
        else
            addItem(17, "Monitor");
        setItemField("Laser Printer 5", "MARKED", false);
        ASSERT_EQ(itemsOn(17).size(), before.size());
    }
}

TEST_F(InvDetail, ItemCommandsDoNothingWithoutItems) {
    // Workstation 21 has no items. The two callouts count their calls, and each command must
    // return without calling them or showing a message.
    openExisting(21);
    int opened = 0;
    form_->editItem = [&](QWidget*) { return ++opened > 0; };
    form_->selectWorkStation = [&](QWidget*, int&) { return ++opened > 0; };
    ScriptedMessages messages;  // any box would fail the test
    form_->btnEditClick();
    form_->btnMarkClick();
    form_->btnTransferClick();
    form_->btnDeleteClick();
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(messages.seen().empty());
}

TEST_F(InvDetail, EditOpensTheEditorOnTheLockedItemOrSaysItIsInUse) {
    openExisting(17);
    goToItem("Monitor");
    data::TDataSetState seen = data::TDataSetState::dsBrowse;
    // The editor replacement records the item's state, then cancels to release the lock Edit took
    // and reports no change.
    form_->editItem = [&](QWidget*) {
        seen = dmInv->tblWSItem->state();
        dmInv->tblWSItem->cancel();
        return false;
    };
    form_->btnEditClick();
    // The item was in dsEdit when the editor was called, so Edit locks the item before opening it.
    EXPECT_EQ(seen, data::TDataSetState::dsEdit);

    seen = data::TDataSetState::dsBrowse;
    // Another process now holds the item. Edit must show the message and never call the editor.
    LockHolderProcess holder(dir_.file(QStringLiteral("ITEM.DBF")), dmInv->tblWSItem->recNo());
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Record is currently in use. Please try later.."));
    form_->btnEditClick();
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ(seen, data::TDataSetState::dsBrowse);
}

}  // namespace
