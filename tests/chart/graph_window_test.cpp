// The graph window over a real single-value and monthly table: what each chart type draws, the visible
// window and its moves, and printing to a PDF file.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QChart>
#include <QChartView>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QToolBar>
#include <QValueAxis>
#include <cmath>

#include "core/data_dictionary.h"
#include "core/new_data_directory.h"
#include "platform/chart/graph_window.h"
#include "platform/data/data_source.h"
#include "platform/xbase/table.h"
#include "tests/support/qt_printers.h"

namespace {

class GraphWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const std::filesystem::path dir = dir_.path().toStdString();
        core::createTable(dir, core::tableSpec("graph1.dbf"));
        core::createTable(dir, core::tableSpec("graph2.dbf"));
        {
            auto monthly = xbase::Table::open((dir / "graph1.dbf").string());
            core::appendRecord(*monthly, {{"TITLE", "SMITH"}, {"JAN", "1"}, {"FEB", "2"}, {"MAR", "3"}});
            core::appendRecord(*monthly, {{"TITLE", "JONES"}, {"JAN", "4"}, {"FEB", "5"}, {"MAR", "6"}});
            auto single = xbase::Table::open((dir / "graph2.dbf").string());
            core::appendRecord(*single, {{"TITLE", "ISA"}, {"VALUE", "2"}});
            core::appendRecord(*single, {{"TITLE", "PCI"}, {"VALUE", "1.5"}});
        }
        for (auto [table, name] : {std::pair{&monthly_, "graph1.dbf"}, std::pair{&single_, "graph2.dbf"}}) {
            table->setTableName(dir_.filePath(QString::fromLatin1(name)));
            table->open();
        }
    }

    QTemporaryDir dir_;
    data::TTable monthly_, single_;
    data::TDataSource monthlySource_{&monthly_, nullptr}, singleSource_{&single_, nullptr};
    chart::TGraphWindow graph_;
};

TEST_F(GraphWindowTest, RecordsAreSeriesOrCategoriesByTheAccessSetting) {
    graph_.setDataSource(&monthlySource_);
    graph_.columnLayout();
    auto p = graph_.picture();
    EXPECT_EQ(p.seriesNames, (QStringList{"SMITH", "JONES"}));
    ASSERT_EQ(p.categories.size(), 12);
    EXPECT_EQ(p.categories.mid(0, 3), (QStringList{"JAN", "FEB", "MAR"}));
    EXPECT_EQ(p.values[1][2], 6.0);

    graph_.setDataSource(&singleSource_);
    graph_.setRowColumnAccess(true);
    graph_.columnLayout();
    p = graph_.picture();
    EXPECT_EQ(p.seriesNames, (QStringList{"VALUE"}));
    EXPECT_EQ(p.categories, (QStringList{"ISA", "PCI"}));
    EXPECT_EQ(p.values[0], (QVector<double>{2.0, 1.5}));
}

TEST_F(GraphWindowTest, VisibleColumnsAndMovesChooseTheMonthsDrawn) {
    graph_.setDataSource(&monthlySource_);
    graph_.columnLayout();
    graph_.setVisibleColumns(2);
    graph_.nextColumn();
    auto p = graph_.picture();
    EXPECT_EQ(p.categories, (QStringList{"FEB", "MAR"}));
    EXPECT_EQ(p.values[0], (QVector<double>{2.0, 3.0}));
    graph_.setVisibleRows(1);
    graph_.nextRecord();
    EXPECT_EQ(graph_.picture().seriesNames, (QStringList{"JONES"}));
}

TEST_F(GraphWindowTest, PieShowsOneSlicePerRecordAndEveryTypeDraws) {
    graph_.setDataSource(&singleSource_);
    graph_.columnLayout();
    graph_.setChartType(chart::ChartType::Pie);
    graph_.setVisibleColumns(1);
    const auto p = graph_.picture();
    EXPECT_EQ(p.categories, (QStringList{"ISA", "PCI"}));
    EXPECT_EQ(p.values[0], (QVector<double>{2.0, 1.5}));
    for (auto type : {chart::ChartType::Bar, chart::ChartType::HorizontalBar, chart::ChartType::Pie,
                      chart::ChartType::Line, chart::ChartType::Stacked}) {
        graph_.setChartType(type);
        graph_.redraw(true);
    }
}

TEST_F(GraphWindowTest, PrintsToAPdfFileWithoutAPrinter) {
    graph_.setDataSource(&monthlySource_);
    graph_.columnLayout();
    graph_.setTitle(QStringLiteral("Calls / month"));
    const QString path = graph_.print();
    ASSERT_FALSE(path.isEmpty());
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    EXPECT_FALSE(QFileInfo(path).fileName().contains(QLatin1Char('/')));
    pdf.remove();
}

TEST_F(GraphWindowTest, ToolbarOffersItsButtonsWithHintsAndEachActsOnTheGraph) {
    const char* const names[] = {"Copy To Clipboard",
                                 "Print Graph",
                                 "Move To First Record",
                                 "Move To Previous Record",
                                 "Move To Next Record",
                                 "Move To Last Record",
                                 "Move To First Column",
                                 "Move To Previous Column",
                                 "Move To Next Column",
                                 "Move To Last Column",
                                 "Display Less Rows",
                                 "Display More Rows",
                                 "Effect 3D For All Columns",
                                 "Effect Filled For All Columns",
                                 "Invert Row/Column Access Methods"};
    QStringList shown;
    for (QAction* action : graph_.toolBar()->actions())
        if (!action->isSeparator())
            shown << action->objectName();
    QStringList expected;
    for (const char* name : names) {
        expected << QString::fromLatin1(name);
        QAction* action = graph_.toolBarAction(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_EQ(action->toolTip(), QString::fromLatin1(name));
    }
    EXPECT_EQ(shown, expected);

    graph_.setDataSource(&monthlySource_);
    graph_.columnLayout();
    graph_.setVisibleColumns(2);
    auto press = [this](const char* name) { graph_.toolBarAction(QString::fromLatin1(name))->trigger(); };
    press("Move To Next Column");
    EXPECT_EQ(graph_.picture().categories, (QStringList{"FEB", "MAR"}));
    press("Move To Last Column");
    EXPECT_EQ(graph_.picture().categories, (QStringList{"NOV", "DEC"}));
    press("Move To Previous Column");
    EXPECT_EQ(graph_.picture().categories, (QStringList{"OCT", "NOV"}));
    press("Move To First Column");
    EXPECT_EQ(graph_.picture().categories, (QStringList{"JAN", "FEB"}));

    press("Display Less Rows");
    EXPECT_EQ(graph_.picture().seriesNames, (QStringList{"SMITH"}));
    press("Move To Next Record");
    EXPECT_EQ(graph_.picture().seriesNames, (QStringList{"JONES"}));
    press("Move To Previous Record");
    EXPECT_EQ(graph_.picture().seriesNames, (QStringList{"SMITH"}));
    press("Move To Last Record");
    EXPECT_EQ(graph_.picture().seriesNames, (QStringList{"JONES"}));
    press("Display More Rows");
    press("Move To First Record");
    EXPECT_EQ(graph_.picture().seriesNames, (QStringList{"SMITH", "JONES"}));

    press("Invert Row/Column Access Methods");
    EXPECT_TRUE(graph_.rowColumnAccess());
    EXPECT_EQ(graph_.picture().categories, (QStringList{"SMITH", "JONES"}));
    EXPECT_EQ(graph_.picture().seriesNames, (QStringList{"JAN", "FEB"}));

    press("Effect 3D For All Columns");
    EXPECT_TRUE(graph_.effect3D());
    press("Effect Filled For All Columns");
    EXPECT_FALSE(graph_.filled());

    QGuiApplication::clipboard()->clear();
    graph_.resize(400, 300);
    press("Copy To Clipboard");
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
}

}  // namespace

TEST_F(GraphWindowTest, CountsAreScaledInWholeNumbersAndFractionsAreNot) {
    auto valueAxis = [this]() -> QValueAxis* {
        auto* view = graph_.findChild<QChartView*>();
        if (!view || !view->chart())
            return nullptr;
        const auto axes = view->chart()->axes(Qt::Vertical);
        return axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.first());
    };
    graph_.setDataSource(&monthlySource_);  // counts from 1 to 6
    graph_.columnLayout();
    for (auto type : {chart::ChartType::Bar, chart::ChartType::Line, chart::ChartType::Stacked}) {
        graph_.setChartType(type);
        graph_.redraw(true);
        QValueAxis* axis = valueAxis();
        ASSERT_NE(axis, nullptr);
        EXPECT_EQ(axis->labelFormat(), QStringLiteral("%d"));
        EXPECT_EQ(axis->tickType(), QValueAxis::TicksDynamic);
        EXPECT_GE(axis->tickInterval(), 1.0);
        EXPECT_EQ(axis->tickInterval(), std::floor(axis->tickInterval()));
        EXPECT_EQ(axis->min(), std::floor(axis->min()));
        EXPECT_EQ(axis->max(), std::floor(axis->max()));
        EXPECT_GE(axis->max(), 6.0);
    }
    graph_.setDataSource(&singleSource_);  // 2 and 1.5: not counts
    graph_.setRowColumnAccess(true);
    graph_.columnLayout();
    graph_.setChartType(chart::ChartType::Bar);
    graph_.redraw(true);
    ASSERT_NE(valueAxis(), nullptr);
    EXPECT_NE(valueAxis()->labelFormat(), QStringLiteral("%d"));
}
