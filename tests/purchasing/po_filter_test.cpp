// The purchase-order filter: the expression built from the criteria, what it selects from real
// orders, and the dialog's OK and Cancel.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "core/currency_edit.h"
#include "platform/data/apollo.h"
#include "platform/data/table.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/lookup_combo.h"
#include "purchasing/dm_po.h"
#include "purchasing/po_filter.h"
#include "purchasing/po_filter_dlg.h"
#include "purchasing/po_match.h"
#include "tests/purchasing/po_fixture.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scripted_messages.h"

using purchasing::buildPOFilter;
using purchasing::POFilterCriteria;

namespace {

POFilterCriteria vendor(const QString& v) {
    POFilterCriteria c;
    c.vendor = v;
    return c;
}

POFilterCriteria amount(const QString& op, double value) {
    POFilterCriteria c;
    c.oper = op;
    c.amount = value;
    return c;
}

POFilterCriteria dates(const QDate& from, const QDate& to) {
    POFilterCriteria c;
    c.from = from;
    c.to = to;
    return c;
}

}  // namespace

TEST(POFilterExpression, BuiltFromTheCriteria) {
    const QString open = purchasing::openOrdersCondition();
    POFilterCriteria all;
    all.poNum = "12";
    all.vendor = "Acme";
    all.attn = "Bob Smith";
    all.oper = "<>";
    all.amount = 99.5;
    all.from = QDate(2026, 3, 1);
    all.to = QDate(2026, 3, 31);
    struct Case {
        const char* name;
        QString base;
        POFilterCriteria criteria;
        QString expected;
    } cases[] = {
        {"no criteria, open view", open, {}, R"((RECEIVED = CTOD("")))"},
        {"no criteria, all view", {}, {}, ""},
        {"vendor in the open view", open, vendor("ACME"),
         R"((RECEIVED = CTOD("")).AND. (UPPER(VENDOR) = UPPER("ACME ")))"},
        {"amount in the all view", {}, amount(">", 250), "(TOTAL> 250)"},
        {"amount with decimals", {}, amount("<", 99.5), "(TOTAL< 99.5)"},
        {"operator without amount", {}, amount(">", 0), ""},
        {"amount without operator", {}, amount("", 10), ""},
        {"an operator not offered", {}, amount(">0 .OR. .T. .OR. TOTAL>", 10), ""},
        {"blank text is no criterion", {}, vendor("   "), ""},
        {"from date only, four-digit year", purchasing::receivedOrdersCondition(),
         dates(QDate(1999, 12, 31), {}),
         R"((.not. (RECEIVED = CTOD(""))).AND. (PODATE >= CTOD("12/31/1999")))"},
        {"to date only", {}, dates({}, QDate(2031, 1, 2)), R"((PODATE <= CTOD("01/02/2031")))"},
        {"every criterion in order",
         {},
         all,
         R"((UPPER(PONUM) = UPPER("12 ")).AND. (UPPER(VENDOR) = UPPER("Acme ")).AND. )"
         R"((UPPER(RESPONS) = UPPER("Bob Smith ")).AND. (TOTAL<> 99.5).AND. )"
         R"((PODATE >= CTOD("03/01/2026")).AND. (PODATE <= CTOD("03/31/2026")))"},
        {"double quote in a value",
         {},
         vendor(R"(Bob "The Box" Co)"),
         R"((UPPER(VENDOR) = UPPER('Bob "The Box" Co ')))"},
        {"both quotes", {}, vendor(R"(Joe's "Best")"), R"((UPPER(VENDOR) = UPPER([Joe's "Best" ])))"},
        {"all three quote marks", {}, vendor(R"(a"b'c])"), "(.F.)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildPOFilter(c.base, c.criteria), c.expected) << c.name;
}

TEST(POFilterExpression, SelectsWholeValuesInAnyCase) {
    pofixture::PurchasingDirectory dir;
    dir.addOrders({{"12", QDate(2026, 1, 5), {}, {}, "Acme", 100, ""},
                   {"123", QDate(2026, 2, 5), {}, {}, "ACME Labs", 300, ""},
                   {"x1", QDate(2026, 3, 5), {}, QDate(2026, 3, 9), "O'Neil \"Best\"", 250, ""},
                   {"x2", QDate(2026, 4, 5), {}, {}, "acme", 250.01, ""}});
    pofixture::ModuleOnDirectory dm(dir);
    auto countWith = [&](const QString& base, const POFilterCriteria& c) {
        dm->apPurch->query(buildPOFilter(base, c));
        return dm->tblPurch->recordCount();
    };
    POFilterCriteria number;
    number.poNum = "12";
    POFilterCriteria lowerNumber;
    lowerNumber.poNum = "X1";
    EXPECT_EQ(countWith({}, number), 1);
    EXPECT_EQ(countWith({}, lowerNumber), 1);
    EXPECT_EQ(countWith({}, vendor("acme")), 2);
    EXPECT_EQ(countWith({}, vendor("O'Neil \"Best\"")), 1);
    EXPECT_EQ(countWith(purchasing::openOrdersCondition(), vendor("O'Neil \"Best\"")), 0);
    EXPECT_EQ(countWith({}, amount(">", 250)), 2);
    EXPECT_EQ(countWith(purchasing::openOrdersCondition(), dates(QDate(2026, 2, 5), {})), 2);
    EXPECT_EQ(countWith({}, dates(QDate(2026, 2, 1), QDate(2026, 3, 31))), 2);
}

class POFilterDialog : public ::testing::Test {
protected:
    void SetUp() override {
        dir.addOrders({{"1", QDate(2026, 1, 5), {}, {}, "Acme", 100, ""},
                       {"2", QDate(2026, 1, 6), {}, QDate(2026, 1, 9), "Acme", 100, ""}});
        dir.addVendors({"Acme", "Zenith"});
        dm = std::make_unique<pofixture::ModuleOnDirectory>(dir);
        dialog = std::make_unique<purchasing::TfrmFilterDlg>(nullptr, dm->get());
        dialog->SetBase(purchasing::openOrdersCondition());
    }

    pofixture::PurchasingDirectory dir;
    std::unique_ptr<pofixture::ModuleOnDirectory> dm;
    std::unique_ptr<purchasing::TfrmFilterDlg> dialog;
};

TEST_F(POFilterDialog, NoMatchAnsweredNoStaysOpenYesCloses) {
    ScriptedMessages messages;
    dialog->show();
    dialog->cboVendor->setText("Zenith");
    messages.expect("No records match the selected criteria\r\nDo you wish to continue?", ui::mbNo);
    dialog->BtnOKClick();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE((*dm)->tblPurch->isEmpty());

    messages.expect("No records match", ui::mbYes);
    dialog->BtnOKClick();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_FALSE((*dm)->tblPurch->controlsDisabled());  // grid updates resumed
}

TEST_F(POFilterDialog, CancelClearsTheCriteriaAndLeavesTheBase) {
    dialog->show();
    dialog->editPONUM->setText("1");
    dialog->cboOPER->setCurrentIndex(0);
    dialog->ceditAMOUNT->setValue(5);
    dialog->deditFROM->setDate(QDate(2026, 1, 1));
    dialog->BtnOKClick();
    EXPECT_EQ((*dm)->tblPurch->recordCount(), 1);

    dialog->show();
    dialog->btnCancelClick();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->editPONUM->text().isEmpty());
    EXPECT_EQ(dialog->cboOPER->currentIndex(), -1);
    EXPECT_EQ(dialog->ceditAMOUNT->value(), 0);
    EXPECT_TRUE(dialog->deditFROM->isEmpty());
    EXPECT_EQ((*dm)->tblPurch->query(), purchasing::openOrdersCondition());
    EXPECT_EQ((*dm)->tblPurch->recordCount(), 1);
}

TEST_F(POFilterDialog, AZeroAmountDropsTheOperator) {
    dialog->cboOPER->setCurrentIndex(2);
    dialog->ceditAMOUNT->setValue(0);
    dialog->ceditAMOUNTExit();
    EXPECT_EQ(dialog->cboOPER->currentIndex(), -1);
    dialog->cboOPER->setCurrentIndex(2);
    dialog->ceditAMOUNT->setValue(3);
    dialog->ceditAMOUNTExit();
    EXPECT_EQ(dialog->cboOPER->currentText(), "=");
    EXPECT_EQ(dialog->GetFilter(), purchasing::openOrdersCondition() + ".AND. (TOTAL= 3)");
}
