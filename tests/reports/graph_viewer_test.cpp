// The graph viewer: date presets and their limits, the graph built into the temporary tables, the
// filter and its clearing, chart types, printing.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolBar>
#include <functional>

#include "platform/chart/graph_dialogs.h"
#include "platform/chart/graph_window.h"
#include "platform/data/table.h"
#include "platform/ui/date_edit.h"
#include "platform/xbase/table.h"
#include "reports/graph_dates.h"
#include "reports/graph_selector.h"
#include "reports/graph_viewer.h"
#include "tests/reports/graph_fixture.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scripted_messages.h"

using namespace reports;

namespace {

TEST(GraphDatePresets, RangesOnAGivenDay) {
    struct Case {
        int preset;
        QDate today, from, to;
    };
    const std::vector<Case> cases{
        {dpAll, QDate(2026, 3, 15), QDate(), QDate()},
        {dpToday, QDate(2026, 3, 15), QDate(2026, 3, 15), QDate(2026, 3, 15)},
        {dpYearToDate, QDate(2026, 3, 15), QDate(2026, 1, 1), QDate(2026, 3, 15)},
        {dpMonthToDate, QDate(2026, 3, 15), QDate(2026, 3, 1), QDate(2026, 3, 15)},
        {dpPreviousYear, QDate(2026, 3, 15), QDate(2025, 1, 1), QDate(2025, 12, 31)},
        {dpPreviousMonth, QDate(2026, 1, 10), QDate(2025, 12, 1), QDate(2025, 12, 31)},
        {dpPreviousMonth, QDate(2024, 3, 10), QDate(2024, 2, 1), QDate(2024, 2, 29)},
    };
    for (const auto& c : cases) {
        const auto [from, to] = presetRange(c.preset, c.today);
        EXPECT_EQ(from, c.from) << c.preset;
        EXPECT_EQ(to, c.to) << c.preset;
    }
}

TEST(GraphDatePresets, LimitsOfAnEditedRange) {
    struct Case {
        int preset;
        QDate from, to;
        const char* problem;
    };
    const QDate d(2026, 3, 15);
    const std::vector<Case> cases{
        {dpToday, d, d.addDays(1), ""},
        {dpToday, d, d.addDays(2), "Date range may not exceed 1 day"},
        {dpYearToDate, d, d.addDays(365), ""},
        {dpYearToDate, d, d.addDays(366), "Date range may not exceed 1 year"},
        {dpPreviousYear, d, d.addDays(400), "Date range may not exceed 1 year"},
        {dpMonthToDate, QDate(2026, 2, 28), d, "Date range may not exceed 1 Month"},
        {dpPreviousMonth, QDate(2025, 3, 1), QDate(2026, 3, 2), "Date range may not exceed 1 Month"},
        {dpToday, d, d.addDays(-5), ""},  // To before From passes; the graph then counts nothing
        {dpAll, QDate(), QDate(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dateRangeProblem(c.preset, c.from, c.to), QString::fromLatin1(c.problem))
            << c.preset << " " << c.from.toString().toStdString() << " " << c.to.toString().toStdString();
}

class GraphViewer : public ::testing::Test {
protected:
    void SetUp() override {
        fx_.add("WORKSTAT.DBF", {{"WS_NUM", "1"}, {"BUS", "ISA"}});
        fx_.add("WORKSTAT.DBF", {{"WS_NUM", "2"}, {"BUS", "PCI"}});
        fx_.add("WORKSTAT.DBF", {{"WS_NUM", "3"}, {"BUS", "isa"}});
        fx_.add("WORKSTAT.DBF", {{"WS_NUM", "4"}});
        const std::string today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString();
        fx_.add("TASKS.DBF", {{"COMPLETED", today}, {"RESPONS", "SMITH"}, {"CHARGE", "10"}});
        fx_.add("TASKS.DBF", {{"RESPONS", "JONES"}});  // open
        area_ = new QMdiArea(&main_);
        main_.setCentralWidget(area_);
        ShowGraphSelector(&main_);
        selector_ = graphSelector();
        ASSERT_NE(selector_, nullptr);
    }
    void TearDown() override {
        TfrmGraphViewer::setFilterDialog({});
        area_->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TfrmGraphViewer* choose(int module, int graphNum) {
        selector_->setModuleIndex(module);
        for (selector_->tblGraphs->first(); !selector_->tblGraphs->eof(); selector_->tblGraphs->next())
            if (selector_->currentGraphNum() == graphNum) {
                selector_->btnOKClick();
                return selector_->viewers().last();
            }
        ADD_FAILURE() << "no graph " << graphNum;
        return nullptr;
    }
    // The rows of the selector's single-value table as written by the last build.
    std::vector<std::pair<std::string, double>> singleTable() {
        std::vector<std::pair<std::string, double>> rows;
        auto t = xbase::Table::open(selector_->TempGraph2Name.toStdString(), {true, false});
        for (t->top(); !t->eof(); t->skip())
            rows.emplace_back(t->getString(t->fieldIndex("TITLE")), t->getNumber(t->fieldIndex("VALUE")));
        return rows;
    }

    GraphFixture fx_;
    QMainWindow main_;
    QMdiArea* area_;
    TfrmGraphs* selector_ = nullptr;
};

TEST_F(GraphViewer, CountGraphFillsTheSingleValueTableAndGoesToAll) {
    TfrmGraphViewer* v = choose(0, 13);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ((singleTable()),
              (std::vector<std::pair<std::string, double>>{{"ISA", 2}, {"PCI", 1}, {"UNKNOWN", 1}}));
    EXPECT_TRUE(v->SingleSeries);
    EXPECT_EQ(v->cboDates->currentIndex(), dpAll);
    EXPECT_FALSE(v->cboDates->isEnabled());
    EXPECT_FALSE(v->deFrom->isEnabled());
    EXPECT_EQ(v->ChartType, 3) << "the catalogue row's chart type";
    EXPECT_EQ(v->GraphWindow1->chartType(), chart::ChartType::Pie);
    EXPECT_EQ(v->GraphWindow1->picture().categories, (QStringList{"ISA", "PCI", "UNKNOWN"}));
}

// The graph is computed off the window's thread, opening and after a change of dates alike: the
// window's thread goes through none of the loaded records (a second's freeze on a million work orders).
TEST_F(GraphViewer, TheWindowsThreadComputesNoGraph) {
    const uint64_t before = reports::recordsComputedOnThisThread();
    TfrmGraphViewer* v = choose(0, 13);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ((singleTable()),
              (std::vector<std::pair<std::string, double>>{{"ISA", 2}, {"PCI", 1}, {"UNKNOWN", 1}}));
    TfrmGraphViewer* orders = choose(2, 33);
    ASSERT_NE(orders, nullptr);
    orders->ApplyDatePreset(dpAll);
    orders->btnApplyClick();
    EXPECT_EQ(reports::recordsComputedOnThisThread(), before);
}

// What a viewer holds for its graph goes when the viewer is closed, not when the selector goes: the
// work orders' tallies, and the workstations' records of an inventory graph.
TEST_F(GraphViewer, AClosedViewerHoldsNoRecords) {
    for (auto [module, graph] : {std::pair{2, 7}, std::pair{0, 13}}) {
        SCOPED_TRACE(graph);
        QPointer<TfrmGraphViewer> v = choose(module, graph);
        ASSERT_TRUE(v);
        EXPECT_GT(v->Data.retainedRecords(), 0u);
        QTest::keyClick(v->btnClose, Qt::Key_Space);
        ASSERT_TRUE(v) << "deleted only once events are handled";
        EXPECT_EQ(v->Data.retainedRecords(), 0u);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(v);
    }
}

TEST_F(GraphViewer, NewViewerStartsAtYearToDateAndRejectsAnOverlongRange) {
    TfrmGraphViewer* v = choose(2, 33);
    ASSERT_NE(v, nullptr);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(v->cboDates->currentIndex(), dpYearToDate);
    EXPECT_EQ(v->deFrom->date(), QDate(today.year(), 1, 1));
    EXPECT_EQ(v->deTo->date(), today);
    ASSERT_EQ(v->lastBuild().single.size(), 12u);
    EXPECT_EQ(v->lastBuild().single[std::size_t(today.month() - 1)].value, 1);

    v->ApplyDatePreset(dpToday);
    v->btnApplyClick();
    EXPECT_EQ((singleTable()), (std::vector<std::pair<std::string, double>>{{"CALLS", 1}}));
    v->deTo->setDate(today.addDays(2));
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Date range may not exceed 1 day"));
    v->btnApplyClick();
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ((singleTable()), (std::vector<std::pair<std::string, double>>{{"CALLS", 1}}));

    v->ApplyDatePreset(dpAll);
    v->btnApplyClick();
    EXPECT_EQ((singleTable()), (std::vector<std::pair<std::string, double>>{{"CALLS", 2}}));
}

TEST_F(GraphViewer, FilterRestrictsTheViewersOwnRecordsAndClearFilterReloadsThem) {
    TfrmGraphViewer* v = choose(0, 13);
    ASSERT_NE(v, nullptr);
    TfrmGraphViewer::setFilterDialog([](QWidget*, data::TTable* table) {
        EXPECT_EQ(table->tableName(), "WORKSTAT.DBF");
        return QStringLiteral("BUS = \"ISA\"");
    });
    v->btnFilterClick();
    EXPECT_EQ(v->FilterExpr, "BUS = \"ISA\"");
    EXPECT_EQ((singleTable()), (std::vector<std::pair<std::string, double>>{{"ISA", 1}}));
    EXPECT_EQ(selector_->Data.PrimaryRecords.size(), 4u) << "the selector's records stay whole";

    // A cancelled dialog changes nothing, the remembered filter included.
    TfrmGraphViewer::setFilterDialog([](QWidget*, data::TTable*) { return QString(); });
    v->btnFilterClick();
    EXPECT_EQ(v->FilterExpr, "BUS = \"ISA\"");
    EXPECT_EQ(v->Data.PrimaryRecords.size(), 1u);

    v->btnClrFilterClick(true);
    EXPECT_EQ(v->Data.PrimaryRecords.size(), 4u);
    EXPECT_EQ(singleTable().size(), 3u);

    TfrmGraphViewer::setFilterDialog([](QWidget*, data::TTable*) { return QStringLiteral("BUS = \"PCI\""); });
    v->btnFilterClick();
    v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(selector_->viewers().isEmpty());
    TfrmGraphViewer* again = choose(0, 13);  // the same data set: nothing to load, nothing filtered
    EXPECT_EQ(again->lastBuild().single.size(), 3u);
}

TEST_F(GraphViewer, RefusedFilterGivesTheLoaderMessageAndAnEmptyGraph) {
    TfrmGraphViewer* v = choose(0, 13);
    TfrmGraphViewer::setFilterDialog([](QWidget*, data::TTable*) { return QStringLiteral("BUS ="); });
    ScriptedMessages messages;
    messages.expect(QStringLiteral("No Records were Selected for this Filter"));
    v->btnFilterClick();
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_TRUE(singleTable().empty());
}

TEST_F(GraphViewer, ChartTypesKeepTheTitleAndTwoViewersKeepTheirOwnNumbers) {
    TfrmGraphViewer* bus = choose(0, 13);
    bus->GraphTitle = QStringLiteral("Buses");
    bus->optVerticalClick();
    EXPECT_EQ(bus->GraphWindow1->chartType(), chart::ChartType::Bar);
    EXPECT_EQ(bus->GraphWindow1->title(), "Buses");
    TfrmGraphViewer* calls = choose(2, 7);
    ASSERT_NE(calls, nullptr);
    // The second viewer rewrote the shared tables; the first still draws its own rows.
    bus->optHorizontalClick();
    EXPECT_EQ(bus->GraphWindow1->title(), "Buses");
    EXPECT_TRUE(bus->optHorizontal->isChecked());
    EXPECT_EQ(bus->ChartType, 2);
    EXPECT_EQ(bus->GraphWindow1->recordCount(), 3);
}

TEST_F(GraphViewer, FilterDialogAcceptsOnlyAConditionOverTheTable) {
    ScriptedMessages messages;
    messages.expect(QStringLiteral("BUS ="), ui::mbOK).expect(QStringLiteral("not a condition"), ui::mbOK);
    ModalDriver driver;
    driver.next<QDialog>([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Filter Database");
        auto* edit = d.findChild<QLineEdit*>();
        auto* ok = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        edit->setText(QStringLiteral("BUS ="));
        ok->click();
        edit->setText(QStringLiteral("BUS"));
        ok->click();
        EXPECT_TRUE(d.isVisible());
        edit->setText(QStringLiteral(" UPPER(BUS) = \"ISA\" "));
        ok->click();
    });
    EXPECT_EQ(filterDatabaseDialog(nullptr, selector_->tblWorkstat), "UPPER(BUS) = \"ISA\"");
    EXPECT_TRUE(driver.done());
    EXPECT_TRUE(messages.allAnswered());
}

TEST_F(GraphViewer, MonthlyGraphShowsTheMonthsOfTheEditedRange) {
    TfrmGraphViewer* v = choose(2, 7);  // calls by assignee, stacked
    ASSERT_NE(v, nullptr);
    const QDate today = QDate::currentDate();
    v->deFrom->setDate(QDate(today.year(), today.month(), 1));
    v->btnApplyClick();
    EXPECT_FALSE(v->SingleSeries);
    ASSERT_EQ(v->lastBuild().monthly.size(), 1u);
    EXPECT_EQ(v->lastBuild().monthly[0].title.substr(0, 5), "SMITH");
    const char* const months[] = {"JAN",  "FEB", "MAR",  "APR", "MAY", "JUNE",
                                  "JULY", "AUG", "SEPT", "OCT", "NOV", "DEC"};
    const auto picture = v->GraphWindow1->picture();
    EXPECT_EQ(picture.type, chart::ChartType::Stacked);
    EXPECT_EQ(picture.seriesNames, QStringList{QString::fromLatin1(months[today.month() - 1])});
    EXPECT_EQ(picture.categories, QStringList{QStringLiteral("SMITH")});
    v->optVerticalClick();
    EXPECT_EQ(v->GraphWindow1->picture().categories,
              QStringList{QString::fromLatin1(months[today.month() - 1])});
    EXPECT_EQ(v->GraphWindow1->picture().values, (QVector<QVector<double>>{{1.0}}));
}

TEST_F(GraphViewer, SelectorIsHiddenWhileItsViewerExists) {
    QWidget* frame = selector_->parentWidget();
    ASSERT_TRUE(frame->inherits("QMdiSubWindow"));
    TfrmGraphViewer* v = choose(0, 13);
    EXPECT_TRUE(frame->isHidden());
    v->btnClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frame->isHidden());
}

// Answers the graph's Print Graph dialog with OK once it shows.
void acceptPrintGraph() {
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<chart::PrintGraphDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->accept();
    });
}

TEST_F(GraphViewer, PrintAsksThroughThePrintGraphDialogAndWritesAPdfFile) {
    TfrmGraphViewer* v = choose(0, 13);
    QTemporaryDir folder;
    const QByteArray previous = qgetenv("VK_PDF_DIR");
    qputenv("VK_PDF_DIR", folder.path().toUtf8());
    acceptPrintGraph();
    const QString path = v->btnPrintClick();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(folder.path()).absolutePath());
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    // Cancelled, nothing is printed and nothing is said.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<chart::PrintGraphDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
    });
    EXPECT_EQ(v->btnPrintClick(), QString());
    if (previous.isNull())
        qunsetenv("VK_PDF_DIR");
    else
        qputenv("VK_PDF_DIR", previous);
}

TEST_F(GraphViewer, AtItsOpeningSizeEveryControlShowsWhole) {
    main_.resize(1024, 768);
    main_.show();
    TfrmGraphViewer* v = choose(2, 7);  // calls by assignee, stacked: twelve months in the legend
    ASSERT_NE(v, nullptr);
    QCoreApplication::processEvents();
    QToolBar* bar = v->GraphWindow1->toolBar();
    int buttons = 0;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator())
            continue;
        ++buttons;
        QWidget* button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr) << action->objectName().toStdString();
        EXPECT_TRUE(button->isVisible()) << action->objectName().toStdString() << " is behind the arrow";
        EXPECT_FALSE(action->icon().isNull()) << action->objectName().toStdString();
        EXPECT_EQ(action->toolTip(), action->objectName());
    }
    EXPECT_EQ(buttons, 15);
    for (ui::TDateEdit* date : {v->deFrom, v->deTo}) {
        QLineEdit* edit = date->lineEdit();
        ASSERT_FALSE(edit->text().isEmpty());
        const int room =
            edit->contentsRect().width() - edit->textMargins().left() - edit->textMargins().right();
        EXPECT_GE(room, edit->fontMetrics().horizontalAdvance(edit->text()))
            << edit->text().toStdString() << " in " << room << " pixels";
    }
    EXPECT_GE(v->width(), v->sizeHint().width());

    // Stacked, the months are the series: the legend names each of them in full.
    v->optStacked->click();
    QCoreApplication::processEvents();
    QStringList legend;
    std::function<void(QGraphicsItem*)> collect = [&](QGraphicsItem* item) {
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item))
            legend << text->toPlainText();
        for (QGraphicsItem* child : item->childItems())
            collect(child);
    };
    collect(v->GraphWindow1->chartView()->chart()->legend());
    EXPECT_GE(legend.size(), 12) << legend.join(",").toStdString();
    for (const QString& name : legend)
        EXPECT_FALSE(name.contains(QStringLiteral("...")) || name.contains(QChar(0x2026)))
            << name.toStdString();
}

// A cleared date is no range: the graph is not built from it.
TEST_F(GraphViewer, AClearedFromOrToDateIsRefusedAndBuildsNothing) {
    TfrmGraphViewer* v = choose(2, 33);
    ASSERT_NE(v, nullptr);
    struct Case {
        int preset;
        bool clearFrom;
        const char* message;
    } cases[] = {
        {dpToday, true, "Date range may not exceed 1 day"},
        {dpYearToDate, true, "Date range may not exceed 1 year"},
        {dpYearToDate, false, "Date range may not exceed 1 year"},
        {dpPreviousYear, true, "Date range may not exceed 1 year"},
        {dpMonthToDate, false, "Date range may not exceed 1 Month"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.preset) + (c.clearFrom ? " From" : " To"));
        v->ApplyDatePreset(c.preset);
        v->btnApplyClick();
        const auto before = singleTable();
        (c.clearFrom ? v->deFrom : v->deTo)->setDate(QDate());
        ScriptedMessages messages;
        messages.expect(QString::fromLatin1(c.message));
        v->btnApplyClick();
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_EQ(singleTable(), before);
    }
}

TEST_F(GraphViewer, ARangeIntoTheNextYearHasAColumnForEveryMonthAndCountsEachRecordOnce) {
    for (const auto& [date, dept] :
         std::vector<std::pair<std::string, std::string>>{{"19970320", "10"},
                                                          {"19970701", "10"},
                                                          {"19980110", "20"},
                                                          {"19980310", "10"},
                                                          {"19970310", "10"} /* before From */,
                                                          {"19980320", "10"} /* after To */})
        fx_.add("TRAIHIST.DBF", {{"DATE", date}, {"DEPT_NUM", dept}, {"NAME", "Safety"}});
    TfrmGraphViewer* v = choose(3, 23);  // classes by department
    ASSERT_NE(v, nullptr);
    v->ApplyDatePreset(dpPreviousYear);
    v->deFrom->setDate(QDate(1997, 3, 15));
    v->deTo->setDate(QDate(1998, 3, 15));
    v->btnApplyClick();
    const reports::GraphTables& t = v->lastBuild();
    ASSERT_EQ(t.monthly.size(), 2u);
    EXPECT_EQ(t.monthly[0].title.substr(0, 2), "10");
    EXPECT_EQ(t.monthly[0].months[2].value_or(0), 2.0) << "March of both years, each once";
    EXPECT_EQ(t.monthly[0].months[6].value_or(0), 1.0);
    EXPECT_EQ(t.monthly[1].months[0].value_or(0), 1.0);
    ASSERT_EQ(t.single.size(), 2u);
    EXPECT_EQ(t.single[0].value, 3.0);
    EXPECT_EQ(t.single[1].value, 1.0);
    v->optVerticalClick();
    EXPECT_EQ(v->GraphWindow1->picture().categories.size(), 12) << "every month the range covers";
}

TEST_F(GraphViewer, ABlankKeyAndAStoredUnknownMakeOneRow) {
    fx_.add("TRAIHIST.DBF", {{"DEPT_NUM", "UNKNOWN"}, {"NAME", "Safety"}});
    fx_.add("TRAIHIST.DBF", {{"NAME", "Safety"}});
    fx_.add("TRAIHIST.DBF", {{"DEPT_NUM", "10"}, {"NAME", "Safety"}});
    TfrmGraphViewer* v = choose(3, 23);
    ASSERT_NE(v, nullptr);
    v->ApplyDatePreset(dpAll);
    v->btnApplyClick();
    EXPECT_EQ((singleTable()), (std::vector<std::pair<std::string, double>>{{"UNKNOWN", 2}, {"10", 1}}));
}

// The selector moves on to another module's data set; an open viewer keeps its own.
TEST_F(GraphViewer, EachViewerRefreshesAndFiltersItsOwnGraphsRecords) {
    const std::string today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString();
    fx_.add("PURCHASE.DBF", {{"PONUM", "1"}, {"PODATE", today}, {"TOTAL", "100"}});
    fx_.add("PURCHASE.DBF", {{"PONUM", "2"}, {"PODATE", today}, {"TOTAL", "50.5"}});
    fx_.add("PURCHASE.DBF", {{"PONUM", "3"}, {"PODATE", today}, {"TOTAL", "10"}});
    TfrmGraphViewer* orders = choose(1, 5);  // purchase orders counted
    ASSERT_NE(orders, nullptr);
    orders->ApplyDatePreset(dpAll);
    orders->btnApplyClick();
    EXPECT_EQ(orders->lastBuild().single[0].value, 3.0);
    TfrmGraphViewer* calls = choose(2, 33);
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(selector_->Data.LoadedDataSet, "TASKS");

    orders->btnApplyClick();
    ASSERT_EQ(orders->lastBuild().single.size(), 1u);
    EXPECT_EQ(orders->lastBuild().single[0].value, 3.0) << "its three orders, not the two work orders";
    TfrmGraphViewer::setFilterDialog([](QWidget*, data::TTable* table) {
        EXPECT_EQ(table->tableName().toUpper(), "PURCHASE.DBF");
        return QStringLiteral("TOTAL > 60");
    });
    orders->btnFilterClick();
    EXPECT_EQ(orders->lastBuild().single[0].value, 1.0);
    orders->btnClrFilterClick(true);
    EXPECT_EQ(orders->lastBuild().single[0].value, 3.0);
    EXPECT_EQ(selector_->Data.LoadedDataSet, "TASKS") << "the selector's records are not touched";
    calls->ApplyDatePreset(dpAll);
    calls->btnApplyClick();
    EXPECT_EQ(calls->lastBuild().single[0].value, 2.0);
}

TEST_F(GraphViewer, ThePrintButtonOfTheGraphsToolbarSaysWhenItCannotPrint) {
    TfrmGraphViewer* v = choose(0, 13);
    ASSERT_NE(v, nullptr);
    // Where the PDF would go is a file, not a folder: nothing can be written.
    QTemporaryFile notAFolder;
    ASSERT_TRUE(notAFolder.open());
    const QByteArray previous = qgetenv("VK_PDF_DIR");
    qputenv("VK_PDF_DIR", notAFolder.fileName().toLocal8Bit());
    ScriptedMessages messages;
    messages.expect(notAFolder.fileName() + QStringLiteral(" is not a folder"));
    acceptPrintGraph();
    v->GraphWindow1->toolBarAction(QStringLiteral("Print Graph"))->trigger();
    EXPECT_TRUE(messages.allAnswered());
    if (previous.isNull())
        qunsetenv("VK_PDF_DIR");
    else
        qputenv("VK_PDF_DIR", previous);
}

}  // namespace
