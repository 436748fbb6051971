// The purchase-order window: numbering, renumbering with the lines, receiving at Save, Cancel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>

#include "core/access_control.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/grid.h"
#include "platform/ui/lookup_combo.h"
#include "purchasing/dm_po.h"
#include "purchasing/po_browse.h"
#include "purchasing/po_detail.h"
#include "purchasing/po_detail_opener.h"
#include "purchasing/po_item_editor.h"
#include "purchasing/po_print.h"
#include "tests/purchasing/po_fixture.h"
#include "tests/support/lock_holder_process.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scripted_messages.h"

using pofixture::ModuleOnDirectory;
using pofixture::PurchasingDirectory;

namespace {

data::TField* field(data::TTable* t, const char* name) {
    return t->fieldByName(QString::fromLatin1(name));
}

int itemsOf(const PurchasingDirectory& dir, const QString& ponum) {
    int n = 0;
    for (const pofixture::StoredItem& item : dir.items())
        n += item.wsNum == 999999 && item.poNum == ponum ? 1 : 0;
    return n;
}

QString storedNumberOfFirstOrder(const PurchasingDirectory& dir) {
    data::TApolloEnv env{data::TApolloEnv::Settings{true, true, false}};
    data::TTable t;
    t.setDatabaseName(dir.path());
    t.setTableName("PURCHASE.DBF");
    t.open();
    t.first();
    return t.fieldByName("PONUM")->asString();
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Picks `product` in the catalogue for the scope.
class PickedProduct {
public:
    explicit PickedProduct(QString product)
        : previous_(purchasing::setProductPicker([product](QWidget*, QString& name, const QString&) {
              name = product;
              return true;
          })) {}
    ~PickedProduct() { purchasing::setProductPicker(previous_); }

private:
    purchasing::ProductPicker previous_;
};

// Another technician stores order `number` with a line `product` from a process of its own.
void storeFromAnotherProcess(const PurchasingDirectory& dir, const QString& number, const QString& product) {
    QProcess writer;
    writer.start(QStringLiteral(PO_ORDER_WRITER), {dir.path(), number, product});
    ASSERT_TRUE(writer.waitForFinished(10000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
}

// The products of the stored lines of an order number, in record order.
QStringList productsOf(const PurchasingDirectory& dir, const QString& ponum) {
    data::TApolloEnv env{data::TApolloEnv::Settings{true, true, false}};
    data::TTable t;
    t.setDatabaseName(dir.path());
    t.setTableName("POITEM.DBF");
    t.open();
    QStringList products;
    for (t.first(); !t.eof(); t.next())
        if (t.fieldByName("PONUM")->asString().trimmed() == ponum)
            products << t.fieldByName("PRODUCT")->asString().trimmed();
    return products;
}

}  // namespace

class PODetail : public ::testing::Test {
protected:
    void SetUp() override {
        dir.addOrders({{"1001", QDate(2026, 1, 1), {}, {}, "Acme", 0, ""},
                       {"1003", QDate(2026, 1, 2), {}, {}, "Acme", 0, ""}});
        dir.addCountedLines({{"1001", "Monitor", 2, 100, "Monitor", 0, 0},
                             {"1001", "Paper", 5, 3, "supplies", 0, 0},
                             {"1001", "Disk", 3, 50, "Disk", 1, 1},
                             {"1003", "Cable", 1, 5, "Cable", 0, 0}});
        dir.setLastPO(1000);
    }
    void open() { dm = std::make_unique<ModuleOnDirectory>(dir); }
    // As the list's Edit leaves it: the order located and locked.
    TfrmPODetail* editOrder(const QString& number) {
        data::TTable* purch = (*dm)->tblPurch;
        purch->setIndexName("PONUM");
        EXPECT_TRUE(purch->findKey({number}));
        purch->edit();
        return new TfrmPODetail(nullptr, nullptr, dm->get());
    }
    // As the list's Add leaves it.
    TfrmPODetail* newOrder() {
        (*dm)->tblPurch->append();
        return new TfrmPODetail(nullptr, nullptr, dm->get());
    }
    static void typeNumber(TfrmPODetail* w, const QString& number) {
        w->editPONUM->setText(number);
        w->EditPONUMExit();
    }

    PurchasingDirectory dir;
    std::unique_ptr<ModuleOnDirectory> dm;
};

TEST_F(PODetail, AutomaticNumbersSkipTakenOnesAndFillTheAddresses) {
    dir.setConfig("PO_AUTONUM", true);
    const char* shipTo[] = {"Velkor Ltd", "", "1 Main St", "Springfield"};
    for (int i = 0; i < 4; ++i)
        dir.setConfigValue(QStringLiteral("SHIPTO%1").arg(i + 1), shipTo[i]);
    dir.setConfigValue("BILLTO1", "Accounts");
    open();
    TfrmPODetail* w = newOrder();
    EXPECT_EQ(w->windowTitle(), "Add Purchase Order");
    EXPECT_EQ(w->editPONUM->text(), "1002");
    EXPECT_EQ(dir.lastPO(), 1002);
    data::TTable* purch = (*dm)->tblPurch;
    EXPECT_EQ(field(purch, "SHIPTO")->asString(), "Velkor Ltd\r\r1 Main St\rSpringfield");
    EXPECT_EQ(field(purch, "BILLTO")->asString(), "Accounts\r\r\r");
    EXPECT_EQ(field(purch, "PODATE")->asDate(), QDate::currentDate());
    w->btnClose->click();
    EXPECT_EQ(w->result(), TfrmPODetail::Result::OK);
    EXPECT_EQ(dir.orderCount(), 3);

    TfrmPODetail* second = newOrder();
    EXPECT_EQ(second->editPONUM->text(), "1004");
    second->btnCancel->click();
    EXPECT_EQ(dir.orderCount(), 3);
    EXPECT_EQ(dir.lastPO(), 1004);  // a number is not given back
}

TEST_F(PODetail, NewOrderWithoutNumberShowsNoLinesAndNeedsOne) {
    open();
    TfrmPODetail* w = newOrder();
    w->show();
    EXPECT_TRUE(w->editPONUM->text().isEmpty());
    EXPECT_FALSE(w->dbgPOITEMS->isVisible());
    EXPECT_TRUE(w->pnlNoItems->isVisible());
    ScriptedMessages messages;
    messages.expect("PO Number is required").expect("PO Number is required").expect("PO Number is required");
    w->btnAddItemClick();
    w->btnCloseClick();
    w->btnPrintClick();
    EXPECT_TRUE(messages.allAnswered());
    messages.expect("That PO Number is already in use");
    typeNumber(w, "1003");
    EXPECT_TRUE(w->editPONUM->text().isEmpty());
    typeNumber(w, "2000");  // the first number takes no lines from anywhere
    EXPECT_EQ(w->rules().CurrentNumber, "2000");
    EXPECT_EQ(dir.lineCount("1001"), 3);
    EXPECT_FALSE(w->dbgPOITEMS->isVisible());
    w->close();  // the close box: nothing is stored
    EXPECT_EQ(dir.orderCount(), 2);
}

TEST_F(PODetail, RenumberingMovesTheLinesAndCancelMovesThemBack) {
    open();
    TfrmPODetail* w = editOrder("1001");
    EXPECT_EQ(w->windowTitle(), "Edit Purchase Order 1001");
    EXPECT_EQ((*dm)->apPOItem->queryCount(), 3);
    typeNumber(w, "77A");
    EXPECT_EQ(dir.lineCount("77A"), 3);
    EXPECT_EQ(dir.lineCount("1001"), 0);
    EXPECT_EQ((*dm)->apPOItem->queryCount(), 3);
    EXPECT_EQ(w->windowTitle(), "Edit Purchase Order 77A");
    typeNumber(w, "78");
    EXPECT_EQ(dir.lineCount("78"), 3);
    w->btnCancel->click();
    EXPECT_EQ(dir.lineCount("1001"), 3);
    EXPECT_EQ(dir.lineCount("78"), 0);
    EXPECT_EQ(storedNumberOfFirstOrder(dir), "1001");
    EXPECT_EQ((*dm)->tblPurch->state(), data::TDataSetState::dsBrowse);  // the lock is gone
}

TEST_F(PODetail, ReceivingAtSaveCreatesEachMissingUnitOnce) {
    open();
    TfrmPODetail* w = editOrder("1001");
    EXPECT_TRUE(w->rules().WasOpen);
    w->btnReceivedClick();
    ScriptedMessages messages;
    messages.expect("4 Items have been received to unassigned equipment");
    w->btnClose->click();
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ(itemsOf(dir, "1001"), 4);

    // Opened with a received date: Save receives nothing again.
    TfrmPODetail* again = editOrder("1001");
    EXPECT_FALSE(again->rules().WasOpen);
    again->btnClose->click();
    EXPECT_EQ(itemsOf(dir, "1001"), 4);
}

TEST_F(PODetail, ClosingANewOrderDiscardsItsLines) {
    open();
    TfrmPODetail* w = newOrder();
    typeNumber(w, "3000");
    const purchasing::ProductPicker previous =
        purchasing::setProductPicker([](QWidget*, QString& name, const QString&) {
            name = "Keyboard";
            return true;
        });
    ModalDriver driver;
    driver.next<purchasing::TfrmPOItemEditor>([](purchasing::TfrmPOItemEditor& e) { e.accept(); });
    w->btnAddItemClick();
    purchasing::setProductPicker(previous);
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(dir.lineCount("3000"), 1);  // lines are stored at once
    w->close();
    EXPECT_EQ(dir.lineCount("3000"), 0);
    EXPECT_EQ(dir.orderCount(), 2);
}

TEST_F(PODetail, LineCommandsNeedALineAndTheOrdersLock) {
    open();
    TfrmPODetail* w = editOrder("1003");
    data::TApolloEnv env{data::TApolloEnv::Settings{true, true, false}};
    {
        ScriptedMessages messages;
        (*dm)->tblPurch->cancel();  // the header was posted by an earlier line command
        data::TTable other;
        other.setDatabaseName(dir.path());
        other.setTableName("PURCHASE.DBF");
        other.setIndexName("PONUM");
        other.open();
        ASSERT_TRUE(other.findKey({"1003"}));
        ASSERT_TRUE(other.tryEdit());
        messages.expect("Record Locked by another user");
        w->btnDeleteClick();
        EXPECT_EQ(dir.lineCount("1003"), 1);
        other.cancel();
    }
    TfrmPODetail* empty = nullptr;
    w->btnCancel->click();
    {
        dir.addOrders({{"4000", QDate(2026, 1, 3), {}, {}, "", 0, ""}});
        empty = editOrder("4000");
        ScriptedMessages messages;
        messages.expect("There are no Items to Edit").expect("There are no Items to Delete");
        empty->btnEditItemClick();
        empty->btnDeleteClick();
    }
    empty->btnCancel->click();
}

TEST_F(PODetail, ReceivingStoppedByALockedLineKeepsTheOrderOpen) {
    open();
    TfrmPODetail* w = editOrder("1001");
    data::TApolloEnv env{data::TApolloEnv::Settings{true, true, false}};
    data::TTable other;
    other.setDatabaseName(dir.path());
    other.setTableName("POITEM.DBF");
    other.open();
    other.first();  // the Monitor line, received after Disk (the lines go by product)
    ASSERT_TRUE(other.tryEdit());
    w->btnReceivedClick();
    {
        ScriptedMessages messages;
        messages.expect("2 Items have been received").expect("Receiving stopped, the order was not saved");
        w->btnClose->click();
        EXPECT_TRUE(messages.allAnswered());
    }
    EXPECT_EQ(w->result(), TfrmPODetail::Result::None);
    EXPECT_EQ(itemsOf(dir, "1001"), 2);  // the Disk line's, counted in its CREATED
    other.cancel();
    ScriptedMessages messages;
    messages.expect("2 Items have been received");
    w->btnClose->click();  // Save again: only what is missing
    EXPECT_EQ(itemsOf(dir, "1001"), 4);
}

TEST_F(PODetail, VendorChosenFillsItsContactAndAddress) {
    {
        data::TApolloEnv env{data::TApolloEnv::Settings{true, true, false}};
        data::TTable t;
        t.setDatabaseName(dir.path());
        t.setTableName("VENDOR.DBF");
        t.open();
        t.append();
        t.fieldByName("COMPANY")->setAsString("Zenith Supply");
        t.fieldByName("CONTACT")->setAsString("Ann");
        t.fieldByName("PHONE")->setAsString("555-0101");
        t.fieldByName("ADDRESS1")->setAsString("2 Side St");
        t.post();
    }
    open();
    TfrmPODetail* w = editOrder("1003");
    w->dcboVendorEnter();
    field((*dm)->tblPurch, "VENDOR")->setAsString("Zenith Supply");
    w->dcboVendor->setText("Zenith Supply");
    w->dcboVendorExit();
    EXPECT_EQ(field((*dm)->tblPurch, "CONTACT")->asString(), "Ann");
    EXPECT_EQ(field((*dm)->tblPurch, "PHONE")->asString(), "555-0101");
    EXPECT_EQ(field((*dm)->tblPurch, "ADDRESS1")->asString(), "2 Side St");
    w->btnCancel->click();
}

TEST_F(PODetail, ReadOnlyUserCanOnlyLookAndPrint) {
    open();
    TAccessControl::Rights rights;
    rights.fill(core::alFullAccess);
    rights[core::miPurchasing] = core::alReadOnly;
    TAccessControl access("BOB", "Bob", rights);
    data::TTable* purch = (*dm)->tblPurch;
    purch->setIndexName("PONUM");
    ASSERT_TRUE(purch->findKey({"1001"}));
    purch->edit();
    auto* w = new TfrmPODetail(nullptr, &access, dm->get());
    w->show();
    for (QWidget* off : {static_cast<QWidget*>(w->btnAddItem), static_cast<QWidget*>(w->btnClose),
                         static_cast<QWidget*>(w->btnDelete), w->Panel2, w->tsUserFields})
        EXPECT_FALSE(off->isEnabled());
    for (QWidget* on : {w->btnEditItem, w->btnPrint, w->btnCancel})
        EXPECT_TRUE(on->isEnabled());
    w->close();
    EXPECT_EQ(purch->state(), data::TDataSetState::dsBrowse);
}

TEST_F(PODetail, TheListOpensTheWindowAndComesBackWhenItCloses) {
    open();
    const purchasing::PODetailOpener previous = purchasing::setPODetailOpener({});
    purchasing::registerPODetailWindow();
    auto* list = new TfrmPOBrowse(nullptr, nullptr, dm->get());
    list->show();
    list->btnEditClick(true);
    TfrmPODetail* w = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TfrmPODetail*>(top); d && d->isVisible())
            w = d;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Add Purchase Order");
    EXPECT_FALSE(list->isVisible());
    w->btnCancel->click();
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ((*dm)->tblPurch->state(), data::TDataSetState::dsBrowse);
    EXPECT_EQ(dir.orderCount(), 2);
    list->close();
    purchasing::setPODetailOpener(previous);
}

TEST_F(PODetail, PrintStoresTheOrderFirstAndKeepsItsLock) {
    dir.addShippedReports();
    open();
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const purchasing::PrinterChooser previous =
        purchasing::setPrinterChooser([](QWidget*, QPrinter&) { return true; });
    TfrmPODetail* w = newOrder();
    typeNumber(w, "5000");
    w->btnPrintClick();
    EXPECT_EQ(dir.orderCount(), 3);  // the report read it from the file
    EXPECT_EQ((*dm)->tblPurch->state(), data::TDataSetState::dsEdit);
    w->btnCancel->click();  // a new order cancelled after printing does not stay behind
    EXPECT_EQ(dir.orderCount(), 2);
    EXPECT_EQ((*dm)->tblPurch->state(), data::TDataSetState::dsBrowse);
    purchasing::setPrinterChooser(previous);
    QDir::setCurrent(before);
}

// Lines are stored at once and a line command or Print stores the header too: Cancel must still leave
// the order with the number it had, all its lines under it and totals over those lines.
TEST_F(PODetail, CancelAfterRenumberingAndALineCommandLeavesOneConsistentOrder) {
    dir.addShippedReports();
    open();
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const purchasing::PrinterChooser previousChooser =
        purchasing::setPrinterChooser([](QWidget*, QPrinter&) { return true; });
    struct Case {
        const char* name;
        std::function<void(TfrmPODetail*)> act;
        int linesGained;
    } cases[] = {
        {"delete a line",
         [](TfrmPODetail* w) {
             ScriptedMessages messages;
             messages.expect("Delete record?");
             w->btnDeleteClick();
         },
         -1},
        {"edit a line",
         [](TfrmPODetail* w) {
             ModalDriver driver;
             driver.next<purchasing::TfrmPOItemEditor>([](purchasing::TfrmPOItemEditor& e) {
                 data::TTable* line = purchasing::dmPO->tblPOItem;
                 line->edit();
                 field(line, "PRICE")->setAsFloat(7);
                 e.btnOK->click();
             });
             w->btnEditItemClick();
         },
         0},
        {"add a line",
         [](TfrmPODetail* w) {
             PickedProduct picked("Keyboard");
             ModalDriver driver;
             driver.next<purchasing::TfrmPOItemEditor>([](purchasing::TfrmPOItemEditor& e) {
                 field(purchasing::dmPO->tblPOItem, "QTY")->setAsInteger(4);
                 field(purchasing::dmPO->tblPOItem, "PRICE")->setAsFloat(12.5);
                 e.btnOK->click();
             });
             w->btnAddItemClick();
         },
         1},
        {"print", [](TfrmPODetail* w) { w->btnPrintClick(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int linesBefore = dir.lineCount("1001");
        TfrmPODetail* w = editOrder("1001");
        typeNumber(w, "1500");
        ASSERT_EQ(dir.lineCount("1500"), linesBefore);
        c.act(w);
        w->btnCancel->click();
        EXPECT_EQ(dir.lineCount("1500"), 0);
        EXPECT_EQ(dir.lineCount("1001"), linesBefore + c.linesGained);
        ASSERT_EQ(dir.orders().size(), 2u);
        const pofixture::StoredOrder order = dir.orders().front();
        EXPECT_EQ(order.ponum, "1001");
        EXPECT_NEAR(order.subtotal, dir.lineAmount("1001"), 0.005);
        EXPECT_NEAR(order.total, order.subtotal, 0.005);  // no tax rate, no shipping
        EXPECT_EQ((*dm)->tblPurch->state(), data::TDataSetState::dsBrowse);
    }
    purchasing::setPrinterChooser(previousChooser);
    QDir::setCurrent(before);
}

TEST_F(PODetail, SaveRefusesANumberAnotherUserStoredMeanwhile) {
    open();
    struct Case {
        const char* name;
        bool newOrder;
    } cases[] = {{"a new order", true}, {"a renumbered order", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString number = c.newOrder ? "2000" : "2001";
        TfrmPODetail* w = c.newOrder ? newOrder() : editOrder("1003");
        typeNumber(w, number);  // free when the field is left
        dir.addOrders({{number, QDate(2026, 2, 1), {}, {}, "Other", 0, ""}});
        if (c.newOrder)
            dir.addLines({{number, "Other's line", 1, 1}});
        const int ordersBefore = dir.orderCount();
        {
            ScriptedMessages messages;
            messages.expect("That PO Number is already in use");
            w->btnClose->click();
            EXPECT_TRUE(messages.allAnswered());
        }
        EXPECT_EQ(w->result(), TfrmPODetail::Result::None);  // the window stays open
        EXPECT_EQ(dir.orderCount(), ordersBefore);
        int holders = 0;
        for (const pofixture::StoredOrder& o : dir.orders())
            holders += o.ponum == number ? 1 : 0;
        EXPECT_EQ(holders, 1);
        if (!c.newOrder) {
            // The line commands store the header as well: the same test stops them.
            ScriptedMessages messages;
            messages.expect("That PO Number is already in use");
            w->btnDeleteClick();
            EXPECT_EQ(dir.lineCount(number), 1);
        }
        w->btnCancel->click();
        EXPECT_EQ(dir.lineCount("1003"), 1);
        if (c.newOrder) {
            EXPECT_EQ(dir.lineCount(number), 1) << "the other order keeps its line";
        }
    }
    ASSERT_EQ(dir.orders().size(), 4u);
    EXPECT_EQ(dir.orders()[1].ponum, "1003");
}

TEST_F(PODetail, SaveWaitsForTheNumberingLockOfAnotherUser) {
    open();
    TfrmPODetail* w = newOrder();
    typeNumber(w, "2000");
    {
        LockHolderProcess holder(dir.file("LASTPO.DBF"), 1);
        ScriptedMessages messages;
        messages.expect("LastPO.DBF is currently in use, try later...");
        w->btnClose->click();
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_EQ(w->result(), TfrmPODetail::Result::None);
        EXPECT_EQ(dir.orderCount(), 2);
    }
    w->btnClose->click();
    EXPECT_EQ(w->result(), TfrmPODetail::Result::OK);
    EXPECT_EQ(dir.orderCount(), 3);
}

TEST_F(PODetail, FailedAutomaticNumberLeavesTheNumberEmptyAndOtherLinesAlone) {
    dir.setConfig("PO_AUTONUM", true);
    dir.addOrders({{"0", QDate(2025, 1, 1), {}, {}, "Acme", 0, ""}});  // left by an earlier failure
    dir.addLines({{"0", "Mouse", 1, 9}});
    open();
    TfrmPODetail* w = nullptr;
    {
        LockHolderProcess holder(dir.file("LASTPO.DBF"), 1);
        ScriptedMessages messages;
        messages.expect("LastPO.DBF is currently in use, try later...");
        w = newOrder();
        EXPECT_TRUE(messages.allAnswered());
    }
    w->show();
    EXPECT_TRUE(w->editPONUM->text().isEmpty());
    EXPECT_TRUE(w->rules().CurrentNumber.isEmpty());
    EXPECT_EQ((*dm)->apPOItem->queryCount(), 0);
    EXPECT_FALSE(w->dbgPOITEMS->isVisible());
    {
        ScriptedMessages messages;
        messages.expect("PO Number is required");
        w->btnCloseClick();
    }
    w->btnCancel->click();
    EXPECT_EQ(dir.lineCount("0"), 1);
    EXPECT_EQ(dir.orderCount(), 3);
    EXPECT_EQ(dir.lastPO(), 1000);
}

TEST_F(PODetail, ReadOnlyUserLeavesTheOrderFilesByteIdentical) {
    open();
    TAccessControl::Rights rights;
    rights.fill(core::alFullAccess);
    rights[core::miPurchasing] = core::alReadOnly;
    TAccessControl access("BOB", "Bob", rights);
    const QByteArray orders = bytesOf(dir.file("PURCHASE.DBF"));
    const QByteArray lines = bytesOf(dir.file("POITEM.DBF"));
    data::TTable* purch = (*dm)->tblPurch;
    purch->setIndexName("PONUM");
    ASSERT_TRUE(purch->findKey({"1001"}));
    purch->edit();  // as the list's Edit leaves it
    auto* w = new TfrmPODetail(nullptr, &access, dm->get());
    w->show();
    ModalDriver driver;
    driver.next<purchasing::TfrmPOItemEditor>([](purchasing::TfrmPOItemEditor& e) { e.btnCancel->click(); });
    w->btnEditItemClick();
    EXPECT_TRUE(driver.done());
    w->btnCancel->click();
    EXPECT_EQ(purch->state(), data::TDataSetState::dsBrowse);
    EXPECT_EQ(bytesOf(dir.file("PURCHASE.DBF")), orders);
    EXPECT_EQ(bytesOf(dir.file("POITEM.DBF")), lines);
}

TEST_F(PODetail, AnotherUsersLinesUnderTheSameNumberStayWithTheirOrder) {
    enum class Road { SaveRefusedThenRenumber, Renumber, Cancel };
    struct Case {
        const char* name;
        bool newOrder;
        Road road;
    } cases[] = {
        {"new order: Save refused, then another number", true, Road::SaveRefusedThenRenumber},
        {"new order: another number typed", true, Road::Renumber},
        {"new order: Cancel", true, Road::Cancel},
        {"renumbered order: Save refused, then another number", false, Road::SaveRefusedThenRenumber},
        {"renumbered order: another number typed", false, Road::Renumber},
        {"renumbered order: Cancel", false, Road::Cancel},
    };
    // Each case has numbers of its own: n the order's own (an existing order), n+1 the number the
    // other user stores meanwhile, n+2 the next one typed.
    auto numberOf = [](int caseIndex, int offset) { return QString::number(2000 + 10 * caseIndex + offset); };
    for (int i = 0; i < int(std::size(cases)); ++i)
        if (!cases[i].newOrder) {
            dir.addOrders({{numberOf(i, 0), QDate(2026, 1, 3), {}, {}, "Acme", 0, ""}});
            dir.addLines({{numberOf(i, 0), "Cable", 1, 5}});
        }
    open();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString own = numberOf(i, 0), taken = numberOf(i, 1), next = numberOf(i, 2);
        TfrmPODetail* w = c.newOrder ? newOrder() : editOrder(own);
        typeNumber(w, taken);
        QStringList mine{"Cable"};
        if (c.newOrder) {
            PickedProduct picked("Keyboard");
            ModalDriver driver;
            driver.next<purchasing::TfrmPOItemEditor>([](purchasing::TfrmPOItemEditor& e) { e.btnOK->click(); });
            w->btnAddItemClick();
            ASSERT_TRUE(driver.done());
            mine = QStringList{"Keyboard"};
        }
        ASSERT_EQ(productsOf(dir, taken), mine);
        storeFromAnotherProcess(dir, taken, "Other's line");

        if (c.road == Road::SaveRefusedThenRenumber) {
            ScriptedMessages messages;
            messages.expect("That PO Number is already in use");
            w->btnClose->click();
            EXPECT_TRUE(messages.allAnswered());
        }
        if (c.road == Road::Cancel) {
            w->btnCancel->click();
            EXPECT_EQ(productsOf(dir, own), c.newOrder ? QStringList{} : mine);
        } else {
            typeNumber(w, next);
            w->btnClose->click();
            EXPECT_EQ(productsOf(dir, next), mine);
        }
        EXPECT_EQ(productsOf(dir, taken), QStringList{"Other's line"});
    }
}
