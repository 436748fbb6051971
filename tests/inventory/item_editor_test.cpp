// The item editor: new items from the catalogue, the history rows of adds and changes, serial-number
// uniqueness (with the skip-once key), Cancel, and adding vendors on the fly.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "core/access_control.h"
#include "inventory/dm_inv.h"
#include "inventory/inv_detail.h"
#include "inventory/item_editor.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/lookup_combo.h"
#include "tests/inventory/inv_fixture.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scripted_messages.h"

using inventory::dmInv;

namespace {

TAccessControl::Rights fullAccess() {
    TAccessControl::Rights r{};
    r.fill(1);
    return r;
}

class ItemEditor : public ::testing::Test {
protected:
    void SetUp() override {
        dmInv = new inventory::TdmInv(nullptr, dir_.path());
        auto catalogue = table("PRODUCT.DBF");
        catalogue->append();
        for (const auto& [field, value] :
             {std::pair{"PRODUCT", "Laser Printer 5"}, std::pair{"MANUFACT", "Acme"},
              std::pair{"TYPE", "Printer"}, std::pair{"PART_NUM", "LP-5"}, std::pair{"VENDOR", "Office Co"},
              std::pair{"PRICE", "199.50"}, std::pair{"MAINTENANC", "FixIt"}})
            catalogue->fieldByName(QString::fromLatin1(field))->setAsString(QString::fromLatin1(value));
        catalogue->post();
        inventory::setPickProduct([this](QWidget*, QString& product) {
            product = picked_;
            return !picked_.isEmpty();
        });
        dir_.setHistoryLog(true);
    }
    void TearDown() override {
        window_.reset();
        inventory::setPickProduct({});
        delete dmInv;
    }

    std::unique_ptr<data::TTable> table(const char* name) {
        auto t = std::make_unique<data::TTable>();
        t->setDatabaseName(dir_.path());
        t->setTableName(QString::fromLatin1(name));
        t->open();
        return t;
    }
    QStringList history() {
        QStringList rows;
        auto t = table("HISTORY.DBF");
        for (t->first(); !t->eof(); t->next())
            rows << t->fieldByName(QStringLiteral("DESCRIPT"))->asString().trimmed();
        return rows;
    }
    // Opens the workstation window on `wsNum` as the list's Edit does; the editors open from it.
    void onWorkstation(int wsNum) {
        data::TTable* ws = dmInv->tblWorkStat;
        ws->setIndexName(QStringLiteral("WS_NUM"));
        ASSERT_TRUE(ws->findKey({wsNum}));
        ws->edit();
        window_ = std::make_unique<TfrmInvDetail>(&access_, nullptr);
    }
    QWidget* owner() { return window_.get(); }
    void goToItem(const char* product) {
        auto* t = dmInv->tblWSItem;
        for (t->first(); !t->eof(); t->next())
            if (t->fieldByName(QStringLiteral("PRODUCT"))->asString().trimmed() == QLatin1String(product))
                return;
        FAIL() << "no item " << product;
    }
    QString item(const char* field) {
        return dmInv->tblWSItem->fieldByName(QString::fromLatin1(field))->asString().trimmed();
    }
    static void typeSerial(TfrmInvItemEditor& f, const QString& serial) {
        f.editSerNum->setFocus();
        f.editSerNum->selectAll();
        QTest::keyClicks(f.editSerNum, serial);
    }
    static bool allowedAndLeft(TfrmInvItemEditor& f) { return f.editSerNumExit(); }

    invfixture::InventoryDirectory dir_;
    TAccessControl access_{QStringLiteral("BOB"), QStringLiteral("Bob"), fullAccess()};
    std::unique_ptr<TfrmInvDetail> window_;
    QString picked_ = QStringLiteral("Laser Printer 5");
};

TEST_F(ItemEditor, NewItemCopiesTheProductAndLogsTheAdd) {
    onWorkstation(18);
    ModalDriver driver;
    driver.next<TfrmInvItemEditor>([](TfrmInvItemEditor& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Item Information"));
        EXPECT_TRUE(f.acceptedSerial().isEmpty());
        typeSerial(f, QStringLiteral("z99"));
        EXPECT_EQ(f.editSerNum->text(), QStringLiteral("Z99"));
        f.btnOK->click();
    });
    EXPECT_TRUE(inventory::AddItem(owner()));
    EXPECT_TRUE(driver.done());
    goToItem("Laser Printer 5");
    EXPECT_EQ(dmInv->tblWSItem->state(), data::TDataSetState::dsBrowse);
    EXPECT_EQ(item("WS_NUM"), QStringLiteral("18"));
    EXPECT_EQ(item("SER_NUM"), QStringLiteral("Z99"));
    EXPECT_EQ(item("MANUFACT"), QStringLiteral("Acme"));
    EXPECT_EQ(item("TYPE"), QStringLiteral("Printer"));
    EXPECT_EQ(item("PART_NUM"), QStringLiteral("LP-5"));
    EXPECT_EQ(item("VENDOR"), QStringLiteral("Office Co"));
    EXPECT_EQ(item("MAIN_WITH"), QStringLiteral("FixIt"));
    EXPECT_DOUBLE_EQ(dmInv->tblWSItem->fieldByName(QStringLiteral("PUR_PRI"))->asFloat(), 199.5);
    EXPECT_EQ(history(), QStringList{"Add Item: Laser Printer 5 - Ser# Z99 TO WS# 18"});
}

TEST_F(ItemEditor, NothingIsAddedWithoutAProductOrOnCancel) {
    onWorkstation(18);
    const int before = dmInv->tblWSItem->recordCount();
    picked_.clear();
    EXPECT_FALSE(inventory::AddItem(owner()));  // nothing picked: no dialog

    picked_ = QStringLiteral("Vanished Product");
    ScriptedMessages messages;
    messages.expect(QStringLiteral("no longer in the catalogue"));
    EXPECT_FALSE(inventory::AddItem(owner()));
    EXPECT_TRUE(messages.allAnswered());

    picked_ = QStringLiteral("Laser Printer 5");
    ModalDriver driver;
    driver.next<TfrmInvItemEditor>([](TfrmInvItemEditor& f) { f.btnCancel->click(); });
    EXPECT_FALSE(inventory::AddItem(owner()));
    EXPECT_EQ(dmInv->tblWSItem->recordCount(), before);
    EXPECT_EQ(dmInv->tblWSItem->state(), data::TDataSetState::dsBrowse);
    EXPECT_TRUE(history().isEmpty());
}

TEST_F(ItemEditor, ChangesAreLoggedAndAnUnchangedItemIsOnlyUnlocked) {
    onWorkstation(17);
    goToItem("Laser Printer 5");
    dmInv->tblWSItem->edit();
    ModalDriver driver;
    driver.next<TfrmInvItemEditor>([](TfrmInvItemEditor& f) {
        EXPECT_EQ(f.acceptedSerial(), QStringLiteral("X12"));
        f.btnOK->click();
    });
    EXPECT_TRUE(inventory::EditItem(owner()));
    EXPECT_EQ(dmInv->tblWSItem->state(), data::TDataSetState::dsBrowse);
    EXPECT_TRUE(history().isEmpty());

    dmInv->tblWSItem->edit();
    driver.next<TfrmInvItemEditor>([](TfrmInvItemEditor& f) {
        dmInv->tblWSItem->fieldByName(QStringLiteral("PO_NUM"))->setAsString(QStringLiteral("PO-7"));
        f.btnOK->click();
    });
    EXPECT_TRUE(inventory::EditItem(owner()));
    EXPECT_EQ(item("PO_NUM"), QStringLiteral("PO-7"));
    // The label is built from the values saved; the first user text follows the serial number.
    EXPECT_EQ(history(), QStringList{"Modify Item: Laser Printer 5 - Ser# X12 / Room 4 OF WS# 17"});
}

TEST_F(ItemEditor, AFailedSaveKeepsTheDialogOpenWithWhatWasTyped) {
    onWorkstation(17);
    goToItem("Monitor");
    dmInv->tblWSItem->edit();
    ModalDriver driver;
    driver.next<TfrmInvItemEditor>([](TfrmInvItemEditor& f) {
        typeSerial(f, QStringLiteral("MON-1"));
        // A price wider than the field is refused when the item is written.
        dmInv->tblWSItem->fieldByName(QStringLiteral("PUR_PRI"))->setAsFloat(1e12);
        ScriptedMessages messages;
        messages.expect(QStringLiteral("too large"));
        f.btnOK->click();
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.editSerNum->text(), QStringLiteral("MON-1"));
        EXPECT_EQ(dmInv->tblWSItem->state(), data::TDataSetState::dsEdit);
        dmInv->tblWSItem->fieldByName(QStringLiteral("PUR_PRI"))->setAsFloat(120);
        f.btnOK->click();
    });
    EXPECT_TRUE(inventory::EditItem(owner()));
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(item("SER_NUM"), QStringLiteral("MON-1"));
    EXPECT_EQ(history(), QStringList{"Modify Item: Monitor - Ser# MON-1 / Desk OF WS# 17"});
}

TEST_F(ItemEditor, SerialNumbersInUseAreReportedWithoutRegardToCase) {
    auto items = table("ITEM.DBF");
    for (items->first(); !items->eof(); items->next())
        if (items->fieldByName(QStringLiteral("PRODUCT"))->asString().trimmed() ==
            QLatin1String("Stray Mouse")) {
            items->edit();
            items->fieldByName(QStringLiteral("SER_NUM"))->setAsString(QStringLiteral("sm-9"));
            items->post();
        }
    onWorkstation(17);
    goToItem("Monitor");
    dmInv->tblWSItem->edit();
    ModalDriver driver;
    driver.next<TfrmInvItemEditor>([](TfrmInvItemEditor& f) {
        {
            ScriptedMessages messages;
            messages.expect(QStringLiteral("This Serial Number is in use at W.S. # 77"));
            typeSerial(f, QStringLiteral("SM-9"));
            EXPECT_FALSE(allowedAndLeft(f));
            EXPECT_TRUE(messages.allAnswered());
        }
        // Ctrl+Enter moves on without the test once; leaving again tests again.
        {
            ScriptedMessages messages;
            QTest::keyClick(f.editSerNum, Qt::Key_Return, Qt::ControlModifier);
            // Without an active window no focus-out arrives: the skipped test is then the next one.
            if (!f.isActiveWindow()) {
                EXPECT_TRUE(allowedAndLeft(f));
            }
            EXPECT_TRUE(messages.seen().empty());
        }
        {
            ScriptedMessages messages;
            messages.expect(QStringLiteral("in use at W.S. # 77"));
            EXPECT_FALSE(allowedAndLeft(f));
        }
        // Its own number and free numbers are accepted.
        typeSerial(f, QStringLiteral("FREE-1"));
        EXPECT_TRUE(allowedAndLeft(f));
        EXPECT_EQ(f.acceptedSerial(), QStringLiteral("FREE-1"));
        f.reject();
    });
    EXPECT_FALSE(inventory::EditItem(owner()));
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(dmInv->tblWSItem->state(), data::TDataSetState::dsBrowse);
    EXPECT_TRUE(item("SER_NUM").isEmpty());  // the change was cancelled
}

TEST_F(ItemEditor, ANewLeasorIsAddedAsTypedInThatCombo) {
    onWorkstation(17);
    goToItem("Monitor");
    dmInv->tblWSItem->edit();
    ModalDriver driver;
    driver.next<TfrmInvItemEditor>([](TfrmInvItemEditor& f) {
        f.cboVendor->setEditText(QStringLiteral("Not This One"));
        f.cboLeasor->setEditText(QStringLiteral("Lease Corp"));
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Do you wish to add this item to your file?"), ui::mbYes);
        EXPECT_TRUE(f.cboLeasor->validate());
        EXPECT_TRUE(messages.allAnswered());
        f.reject();
    });
    inventory::EditItem(owner());
    QStringList companies;
    auto vendors = table("VENDOR.DBF");
    for (vendors->first(); !vendors->eof(); vendors->next())
        companies << vendors->fieldByName(QStringLiteral("COMPANY"))->asString().trimmed();
    EXPECT_TRUE(companies.contains(QStringLiteral("Lease Corp")));
    EXPECT_FALSE(companies.contains(QStringLiteral("Not This One")));
}

}  // namespace
