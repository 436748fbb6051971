// The graph selector over a fixture directory: its temporary tables, which data set a choice loads,
// and the one-selector rule.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "platform/data/data_source.h"
#include "platform/data/table.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/grid.h"
#include "platform/xbase/settings.h"
#include "reports/graph_selector.h"
#include "reports/graph_viewer.h"
#include "tests/reports/graph_fixture.h"
#include "tests/support/scripted_messages.h"

namespace {

void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Positions the catalogue on a graph of the selector's module.
void pick(TfrmGraphs& s, int graphNum) {
    for (s.tblGraphs->first(); !s.tblGraphs->eof(); s.tblGraphs->next())
        if (s.currentGraphNum() == graphNum)
            return;
    FAIL() << "graph " << graphNum << " is not listed";
}

class GraphSelector : public ::testing::Test {
protected:
    void SetUp() override {
        fx_.add("WORKSTAT.DBF", {{"WS_NUM", "1"}, {"BUS", "ISA"}});
        fx_.add("WORKSTAT.DBF", {{"WS_NUM", "2"}, {"BUS", "PCI"}});
        fx_.add("TASKS.DBF", {{"RESPONS", "SMITH"}});
        area_ = new QMdiArea(&main_);
        main_.setCentralWidget(area_);
    }
    void TearDown() override {
        area_->closeAllSubWindows();
        flushDeletes();
        EXPECT_EQ(reports::graphSelector(), nullptr);
    }
    TfrmGraphs& open() {
        reports::ShowGraphSelector(&main_);
        EXPECT_NE(reports::graphSelector(), nullptr);
        return *reports::graphSelector();
    }

    GraphFixture fx_;
    QMainWindow main_;
    QMdiArea* area_;
};

TEST_F(GraphSelector, TemporaryTablesTakeTheNextFreeNumbersAndGoWithTheSelector) {
    for (const char* name : {"1.dbf", "2.DBF"}) {
        QFile f(QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TfrmGraphs& s = open();
    EXPECT_TRUE(xbase::settings().century);
    EXPECT_EQ(s.TempGraph1Name, "3.dbf");
    EXPECT_EQ(s.TempGraph2Name, "4.dbf");
    EXPECT_EQ(QFile("3.dbf").size(), QFile("graph1.dbf").size());
    EXPECT_EQ(QFile("4.dbf").size(), QFile("graph2.dbf").size());
    s.btnCancelClick();
    flushDeletes();
    EXPECT_FALSE(fx_.exists("3.dbf"));
    EXPECT_FALSE(fx_.exists("4.dbf"));
    EXPECT_TRUE(fx_.exists("1.dbf"));
    EXPECT_TRUE(fx_.exists("2.DBF"));
}

TEST_F(GraphSelector, FirstOpeningGivesGridsAndDateEditsFourDigitYears) {
    xbase::setCentury(false);
    fx_.add("TASKS.DBF", {{"RESPONS", "JONES"}, {"REQDATE", "20260315"}});
    data::TTable tasks;
    tasks.setDatabaseName(QStringLiteral(".\\"));
    tasks.setTableName(QStringLiteral("TASKS.DBF"));
    tasks.open();
    tasks.last();
    data::TDataSource source(&tasks, nullptr);
    ui::TDBGrid grid;
    grid.setDataSource(&source);
    grid.setColumns({QStringLiteral("REQDATE")});
    ui::TDateEdit edit;
    edit.setDate(QDate(2026, 3, 15));
    auto gridText = [&] { return grid.model()->index(1, 0).data().toString(); };
    ASSERT_EQ(gridText(), "03/15/26");
    ASSERT_EQ(edit.text(), "03/15/26");

    open();
    EXPECT_EQ(gridText(), "03/15/2026");
    EXPECT_EQ(edit.text(), "03/15/2026");
    EXPECT_EQ(tasks.fieldByName(QStringLiteral("REQDATE"))->asString(), "03/15/2026");
}

TEST_F(GraphSelector, MissingTemplateGivesAMessageAndNoSelector) {
    QFile::remove("graph2.dbf");
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Cannot create temporary tables"));
    reports::ShowGraphSelector(&main_);
    flushDeletes();
    EXPECT_EQ(reports::graphSelector(), nullptr);
    EXPECT_TRUE(area_->subWindowList().isEmpty());
    EXPECT_FALSE(fx_.exists("1.dbf")) << "the copy of graph1.dbf that was made is removed";
}

TEST_F(GraphSelector, ModulesListTheirGraphsAndChoicesLoadOnlyWhatIsMissing) {
    TfrmGraphs& s = open();
    EXPECT_EQ(s.tblGraphs->recordCount(), 15);  // the inventory graphs
    EXPECT_EQ(s.Data.LoadedDataSet, "NONE");

    pick(s, 4);  // WORKSTAT
    s.btnOKClick(false);
    EXPECT_EQ(s.Data.LoadedDataSet, "WORKSTAT");
    EXPECT_EQ(s.Data.PrimaryRecords.size(), 2u);

    fx_.add("WORKSTAT.DBF", {{"WS_NUM", "3"}});
    pick(s, 13);  // the same data set: nothing is read again
    s.btnOKClick(false);
    EXPECT_EQ(s.Data.PrimaryRecords.size(), 2u);

    pick(s, 2);  // INVENTORY after WORKSTAT: loaded
    s.btnOKClick(false);
    EXPECT_EQ(s.Data.LoadedDataSet, "INVENTORY");
    EXPECT_EQ(s.Data.PrimaryRecords.size(), 3u);

    fx_.add("WORKSTAT.DBF", {{"WS_NUM", "4"}});
    pick(s, 13);  // INVENTORY serves every inventory graph
    s.btnOKClick(false);
    EXPECT_EQ(s.Data.LoadedDataSet, "INVENTORY");
    EXPECT_EQ(s.Data.PrimaryRecords.size(), 3u);

    s.setModuleIndex(2);
    EXPECT_EQ(s.tblGraphs->recordCount(), 8);
    EXPECT_EQ(s.Data.LoadedDataSet, "INVENTORY") << "a module change loads nothing";
    EXPECT_EQ(s.tblGen->tableName(), "Tasks.dbf");
    pick(s, 7);
    s.btnOKClick(false);
    EXPECT_EQ(s.Data.LoadedDataSet, "TASKS");
    EXPECT_EQ(s.Data.LoadedModule, 2);
}

TEST_F(GraphSelector, EnterInTheGridOpensAViewerAndASecondCommandReusesTheSelector) {
    TfrmGraphs& s = open();
    pick(s, 13);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(s.DBGrid1, &enter);
    ASSERT_EQ(s.viewers().size(), 1);
    EXPECT_EQ(s.viewers()[0]->GraphNum, 13);
    EXPECT_EQ(s.viewers()[0]->GraphTitle, "Workstations by Bus");

    reports::ShowGraphSelector(&main_);
    EXPECT_EQ(reports::graphSelector(), &s);
    int selectors = 0;
    for (auto* sub : area_->subWindowList())
        selectors += sub->widget()->inherits("TfrmGraphs");
    EXPECT_EQ(selectors, 1);
}

}  // namespace
