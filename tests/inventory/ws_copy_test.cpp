// The workstation copy utility (copies under fresh numbers, with or without the listed items, a
// cancelled or failing run) and the inventory printout of one workstation.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <memory>

#include "core/progress_dlg.h"
#include "inventory/dm_inv.h"
#include "inventory/inv_callouts.h"
#include "inventory/inv_detail.h"
#include "inventory/inv_report.h"
#include "inventory/ws_copy.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/report/page_model.h"
#include "platform/ui/spin_edit.h"
#include "tests/inventory/inv_fixture.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scripted_messages.h"

using inventory::dmInv;

namespace {

class WsCopy : public ::testing::Test {
protected:
    void SetUp() override {
        setItem("Laser Printer 5", {{"MARKED", true}, {"PUR_PRI", 199.5}, {"VENDOR", "Acme"}});
        setItem("Monitor", {{"TYPE", "Software"}, {"PUR_PRI", 100.25}});
        setItem("Flatbed Colour Scanner Deluxe", {{"SER_NUM", "FS-1"}});
        setWorkStation(17, {{"NOTE", "Second floor\r\nby the window"},
                            {"CPU", "486DX2"},
                            {"DRIVE_C", 540},
                            {"FREE_C", 120},
                            {"DOS_VER", "6.22"},
                            {"DRIVE_A", "3.5\" 1.44MB"}});
        setLastWS(20);
        dmInv = new inventory::TdmInv(nullptr, dir_.path());
    }
    void TearDown() override {
        form_.reset();
        delete dmInv;
    }

    std::unique_ptr<data::TTable> table(const char* name, const char* tag = "") {
        auto t = std::make_unique<data::TTable>();
        t->setDatabaseName(dir_.path());
        t->setTableName(QString::fromLatin1(name));
        t->setIndexName(QString::fromLatin1(tag));
        t->open();
        return t;
    }
    using Values = std::initializer_list<std::pair<const char*, QVariant>>;
    void setItem(const char* product, Values values) {
        auto t = table("ITEM.DBF");
        for (t->first(); !t->eof(); t->next())
            if (t->fieldByName(QStringLiteral("PRODUCT"))->asString().trimmed() == QLatin1String(product)) {
                t->edit();
                for (const auto& [field, value] : values)
                    t->fieldByName(QString::fromLatin1(field))->setValue(value);
                t->post();
                return;
            }
        FAIL() << "no item " << product;
    }
    void setWorkStation(int wsNum, Values values) {
        auto t = table("WORKSTAT.DBF", "WS_NUM");
        ASSERT_TRUE(t->findKey({wsNum}));
        t->edit();
        for (const auto& [field, value] : values)
            t->fieldByName(QString::fromLatin1(field))->setValue(value);
        t->post();
    }
    void setLastWS(int n) {
        auto t = table("LASTWS.DBF");
        t->first();
        t->edit();
        t->fieldByName(QStringLiteral("LASTWS"))->setAsInteger(n);
        t->post();
    }
    QList<int> workstationNumbers() {
        QList<int> numbers;
        auto t = table("WORKSTAT.DBF", "WS_NUM");
        for (t->first(); !t->eof(); t->next())
            numbers << t->fieldByName(QStringLiteral("WS_NUM"))->asInteger();
        return numbers;
    }
    // "product|serial|marked|vendor|price" of each item of `wsNum`, in record order.
    QStringList itemsOn(int wsNum) {
        QStringList rows;
        auto t = table("ITEM.DBF");
        for (t->first(); !t->eof(); t->next())
            if (t->fieldByName(QStringLiteral("WS_NUM"))->asInteger() == wsNum)
                rows << QStringList{t->fieldByName(QStringLiteral("PRODUCT"))->asString().trimmed(),
                                    t->fieldByName(QStringLiteral("SER_NUM"))->asString().trimmed(),
                                    t->fieldByName(QStringLiteral("MARKED"))->asBoolean() ? "marked" : "",
                                    t->fieldByName(QStringLiteral("VENDOR"))->asString().trimmed(),
                                    QString::number(t->fieldByName(QStringLiteral("PUR_PRI"))->asFloat())}
                            .join(QLatin1Char('|'));
        return rows;
    }

    // The workstation window's state when Copy is pressed: its record posted and current, its items
    // listed under a filter.
    void openCopy(int wsNum, TfrmInvDetail::ItemFilter filter, int copies, bool components) {
        dmInv->tblWorkStat->setIndexName(QStringLiteral("WS_NUM"));
        ASSERT_TRUE(dmInv->tblWorkStat->findKey({wsNum}));
        dmInv->tblWSItem->setQuery(TfrmInvDetail::itemsQuery(wsNum, filter));
        dmInv->tblWSItem->first();
        form_ = std::make_unique<inventory::TfrmCopyWS>(nullptr);
        form_->seCopies->setValue(copies);
        form_->cbCopyComponents->setChecked(components);
    }

    invfixture::InventoryDirectory dir_;
    std::unique_ptr<inventory::TfrmCopyWS> form_;
};

TEST_F(WsCopy, CopiesTakeFreeNumbersAllFieldsAndTheListedItemsWithoutSerials) {
    setWorkStation(20, {{"WS_NUM", 23}});  // numbers in use are skipped
    setLastWS(21);
    openCopy(17, TfrmInvDetail::ifHardware, 3, true);
    EXPECT_EQ(form_->seCopies->minimum(), 1);
    EXPECT_EQ(form_->seCopies->maximum(), 9999);
    ScriptedMessages messages;
    messages.expect(QStringLiteral("3 copies made of W.S. #17"));
    form_->btnOKClick();
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ(form_->result(), QDialog::Accepted);
    EXPECT_EQ(form_->copiesMade(), 3);

    EXPECT_EQ(workstationNumbers(), (QList<int>{17, 18, 19, 21, 22, 23, 24, 25, 999999}));
    auto ws = table("WORKSTAT.DBF", "WS_NUM");
    for (int n : {22, 24, 25}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(ws->findKey({n}));
        for (const char* field : {"NAME", "DEPT", "DEPT_NUM", "ID_1", "NOTE", "CPU", "DRIVE_C", "DRIVE_A"})
            EXPECT_EQ(ws->fieldByName(QString::fromLatin1(field))->asString(),
                      dmInv->tblWorkStat->fieldByName(QString::fromLatin1(field))->asString())
                << field;
        // Hardware only, appended in the window's (product) order; the mark and everything else but
        // the serial number copied.
        EXPECT_EQ(itemsOn(n),
                  (QStringList{"Flatbed Colour Scanner Deluxe||||0", "Laser Printer 5||marked|Acme|199.5"}));
    }
    EXPECT_EQ(itemsOn(17).size(), 3);  // the source keeps its own, serials included
    auto last = table("LASTWS.DBF");
    last->first();
    EXPECT_EQ(last->fieldByName(QStringLiteral("LASTWS"))->asInteger(), 26);
}

TEST_F(WsCopy, WithoutComponentsTheCopiesHaveNoItems) {
    openCopy(17, TfrmInvDetail::ifAll, 2, false);
    ScriptedMessages messages;
    messages.expect(QStringLiteral("2 copies made of W.S. #17"));
    form_->btnOKClick();
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_TRUE(itemsOn(22).isEmpty());
    EXPECT_TRUE(itemsOn(23).isEmpty());
    EXPECT_EQ(workstationNumbers().size(), 8);
}

TEST_F(WsCopy, CancelKeepsTheCopiesMadeAndAFailureStopsWithItsError) {
    openCopy(17, TfrmInvDetail::ifAll, 5, true);
    form_->afterCopy = [](core::TProgressDlg& progress, int made) {
        EXPECT_EQ(progress.Line2()->text(), QStringLiteral("%1 Copies Completed").arg(made));
        EXPECT_EQ(progress.progressPosition(), made);
        EXPECT_EQ(progress.progressMax(), 5);
        if (made == 2)
            progress.reject();  // the Cancel button
    };
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("2 copies made of W.S. #17"));
        form_->btnOKClick();
        EXPECT_TRUE(messages.allAnswered());
    }
    EXPECT_EQ(itemsOn(22).size(), 3);
    EXPECT_EQ(itemsOn(23).size(), 3);
    EXPECT_FALSE(workstationNumbers().contains(24));

    // The item table goes away after the first copy: the second stops after its workstation record,
    // what was made stays, and the user is told both the error and how many copies there are.
    openCopy(17, TfrmInvDetail::ifAll, 5, true);
    form_->afterCopy = [this](core::TProgressDlg&, int) { form_->tblWSItem2->close(); };
    ScriptedMessages messages;
    messages.expect(QString());  // the engine's own error text
    messages.expect(QStringLiteral("2 copies made of W.S. #17"));
    form_->btnOKClick();
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ(form_->result(), QDialog::Accepted);
    EXPECT_EQ(itemsOn(24).size(), 3);
    EXPECT_TRUE(workstationNumbers().contains(25));  // the workstation came before its items failed
    EXPECT_TRUE(itemsOn(25).isEmpty());
}

TEST_F(WsCopy, ItemCursorControlsStayStillWhileTheDialogExists) {
    openCopy(17, TfrmInvDetail::ifAll, 1, true);
    EXPECT_TRUE(dmInv->tblWSItem->controlsDisabled());
    form_.reset();
    EXPECT_FALSE(dmInv->tblWSItem->controlsDisabled());
}

TEST_F(WsCopy, PrintoutShowsTheConfigurationItemsAndTotal) {
    const std::optional<report::ListReport> r = inventory::buildInventoryReport(dir_.path(), 17);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->title, QStringLiteral("Work-Station Configuration"));
    QStringList header;
    for (const QString& line : r->headerLines)
        header << line.simplified();
    EXPECT_EQ(header.first(), QStringLiteral("Workstation # 17 Name: Robin Baker 10 Accounting"));
    EXPECT_TRUE(header.contains(QStringLiteral("CPU 486DX2 DOS Version 6.22")))
        << header.join('\n').toStdString();
    EXPECT_TRUE(header.contains(QStringLiteral("Exp. Memory")));
    EXPECT_TRUE(header.contains(QStringLiteral("Drive Size (MB) Free (MB)")));
    EXPECT_TRUE(header.contains(QStringLiteral("A 3.5\" 1.44MB")));
    EXPECT_TRUE(header.contains(QStringLiteral("C 540.00 120.00")));
    EXPECT_TRUE(header.contains(QStringLiteral("E 0.00 0.00")));
    ASSERT_EQ(r->rows.size(), 3u);
    EXPECT_EQ(r->rows[0], (QStringList{"Laser Printer 5", "SN: X12", "199.50"}));
    EXPECT_EQ(r->rows[2], (QStringList{"Flatbed Colour Scanner Deluxe", "SN: FS-1", "0.00"}));
    EXPECT_EQ(r->summaryLines, QStringList{"Total Workstation Cost: 299.75"});
    // The widest header line (two captions, a 20-character value padded to its column, a 30-character
    // drive type) still fits across the page.
    const double across = r->page.pointSize().width() - r->page.marginLeft - r->page.marginRight;
    EXPECT_LE(report::textWidth(r->font, QString(15 + 26 + 16 + 30, QLatin1Char('W'))), across);
    QTemporaryDir out;
    QString error;
    EXPECT_TRUE(report::writeListReportPdf(*r, out.filePath(QStringLiteral("ws.pdf")), &error))
        << error.toStdString();

    const std::optional<report::ListReport> empty = inventory::buildInventoryReport(dir_.path(), 21);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->headerLines.first().simplified(), QStringLiteral("Workstation # 21 Name: Aaron Ames"));
    EXPECT_TRUE(empty->rows.empty());
    EXPECT_EQ(empty->summaryLines, QStringList{"Total Workstation Cost: 0.00"});
}

TEST_F(WsCopy, PrintCalloutPrintsKnownNumbersOnlyAndKeepsTheCurrentDirectory) {
    inventory::registerWorkStationCopyAndPrint();
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    QStringList printed;
    auto previous = inventory::setInventoryReportSink([&](const report::ListReport& r, QWidget*) {
        printed << r.headerLines.first().simplified();
        QDir::setCurrent(elsewhere.path());  // what a printer driver may do
    });
    ScriptedMessages messages;  // no box either way
    inventory::PrintInventoryReport(nullptr, 18);
    inventory::PrintInventoryReport(nullptr, 4711);
    inventory::setInventoryReportSink(previous);
    EXPECT_EQ(printed, QStringList{"Workstation # 18 Name: Alice Abbot 20 Sales"});
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_TRUE(messages.seen().empty());
}

}  // namespace
