// The graph window over a real single-value and monthly table: what each chart type draws, the visible
// window and its moves, and printing to a PDF file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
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
#include "platform/chart/graph_dialogs.h"
#include "platform/chart/graph_window.h"
#include "tests/support/scripted_messages.h"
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

// Answers the next Print Graph or Graph Setup dialog once it is shown: `fill` sets its fields, then OK
// (or Cancel when `fill` returns false).
template <typename Dialog>
void answerNext(std::function<bool(Dialog&)> fill) {
    QTimer::singleShot(0, [fill] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (fill(*dialog))
            dialog->accept();
        else
            dialog->reject();
    });
}

QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class PdfFolder {
public:
    PdfFolder() : previous_(qgetenv("VK_PDF_DIR")) { qputenv("VK_PDF_DIR", dir_.path().toUtf8()); }
    ~PdfFolder() {
        if (previous_.isNull())
            qunsetenv("VK_PDF_DIR");
        else
            qputenv("VK_PDF_DIR", previous_);
    }
    QString file(const QString& name) const { return QDir(dir_.path()).filePath(name); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

TEST_F(GraphWindowTest, PrintAsksMarginsAndAllOrAsSeenAndWritesThePdfFolder) {
    PdfFolder folder;
    graph_.setDataSource(&monthlySource_);
    graph_.columnLayout();
    graph_.setTitle(QStringLiteral("Calls / month"));
    graph_.setVisibleColumns(2);
    graph_.redraw();
    const QString pdf = folder.file(QStringLiteral("Calls _ month.pdf"));
    struct Case {
        bool all;
        double margin;
        QStringList shown, hidden;
    } cases[] = {{false, 1.0, {"JAN", "FEB"}, {"MAR", "DEC"}}, {true, 0.25, {"JAN", "MAR", "DEC"}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.all);
        QFile::remove(pdf);
        answerNext<chart::PrintGraphDialog>([&](chart::PrintGraphDialog& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Print Graph"));
            EXPECT_TRUE(d.printerSetupButton()->isEnabled());
            for (QDoubleSpinBox* box : {d.leftMargin(), d.topMargin(), d.rightMargin(), d.bottomMargin()})
                box->setValue(c.margin);
            (c.all ? d.allButton() : d.asSeenButton())->setChecked(true);
            return true;
        });
        ASSERT_EQ(graph_.print(), pdf) << graph_.lastPrintError().toStdString();
        const QString text = pdfText(pdf);
        for (const QString& s : c.shown)
            EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
        for (const QString& s : c.hidden)
            EXPECT_FALSE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
        EXPECT_EQ(graph_.printSettings().left, c.margin);
        EXPECT_EQ(graph_.printSettings().all, c.all);
    }
    // The next dialog starts from what was chosen last; Cancel prints nothing and is no failure.
    QFile::remove(pdf);
    answerNext<chart::PrintGraphDialog>([](chart::PrintGraphDialog& d) {
        EXPECT_EQ(d.bottomMargin()->value(), 0.25);
        EXPECT_TRUE(d.allButton()->isChecked());
        return false;
    });
    QSignalSpy failed(&graph_, &chart::TGraphWindow::printFailed);
    EXPECT_EQ(graph_.print(), QString());
    EXPECT_EQ(graph_.lastPrintError(), QString());
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(failed.count(), 0);
}

TEST_F(GraphWindowTest, APdfFolderThatIsMissingIsNamedAndNothingIsWritten) {
    QTemporaryDir root;
    const QString missing = QDir(root.path()).filePath(QStringLiteral("no such folder"));
    const QByteArray previous = qgetenv("VK_PDF_DIR");
    qputenv("VK_PDF_DIR", missing.toUtf8());
    graph_.setDataSource(&singleSource_);
    graph_.columnLayout();
    answerNext<chart::PrintGraphDialog>([](chart::PrintGraphDialog&) { return true; });
    EXPECT_EQ(graph_.print(), QString());
    EXPECT_TRUE(graph_.lastPrintError().contains(missing + QStringLiteral(" does not exist")))
        << graph_.lastPrintError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));
    if (previous.isNull())
        qunsetenv("VK_PDF_DIR");
    else
        qputenv("VK_PDF_DIR", previous);
}

TEST_F(GraphWindowTest, GraphSetupOpensOnADoubleClickAndChangesTheGraphOnlyOnOk) {
    graph_.setDataSource(&monthlySource_);
    graph_.columnLayout();
    graph_.resize(500, 400);
    graph_.show();
    graph_.redraw();
    // Cancel keeps everything.
    answerNext<chart::GraphSetupDialog>([](chart::GraphSetupDialog& d) {
        d.titleEdit()->setText(QStringLiteral("Dropped"));
        return false;
    });
    QTest::mouseDClick(graph_.chartView()->viewport(), Qt::LeftButton);
    EXPECT_EQ(graph_.title(), QString());

    // A fixed scale whose maximum is not above its minimum is refused, and the dialog stays.
    answerNext<chart::GraphSetupDialog>([](chart::GraphSetupDialog& d) {
        EXPECT_EQ(d.pages()->count(), 6);
        d.titleEdit()->setText(QStringLiteral("Calls"));
        d.xTitleEdit()->setText(QStringLiteral("Month"));
        d.yTitleEdit()->setText(QStringLiteral("Calls"));
        d.yAutomaticBox()->setChecked(false);
        d.yMinimumBox()->setValue(10);
        d.yMaximumBox()->setValue(5);
        {
            ScriptedMessages messages;
            messages.expect(QStringLiteral("must be above its minimum"));
            d.accept();
            EXPECT_TRUE(messages.allAnswered());
        }
        EXPECT_TRUE(d.isVisible());
        d.yMinimumBox()->setValue(0);
        d.yMaximumBox()->setValue(20);
        d.visibleColumnsBox()->setValue(3);
        d.legendPlaceBox()->setCurrentIndex(int(chart::LegendPlace::Bottom));
        d.valueLabelsBox()->setChecked(true);
        return true;
    });
    QSignalSpy applied(&graph_, &chart::TGraphWindow::settingsApplied);
    EXPECT_TRUE(graph_.showGraphSetup());
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(graph_.title(), QStringLiteral("Calls"));
    EXPECT_EQ(graph_.picture().categories, (QStringList{"JAN", "FEB", "MAR"}));
    QChart* chart = graph_.chartView()->chart();
    EXPECT_EQ(chart->legend()->alignment(), Qt::AlignBottom);
    QStringList titles;
    for (QAbstractAxis* axis : chart->axes())
        titles << axis->titleText();
    EXPECT_TRUE(titles.contains(QStringLiteral("Month")));
    for (QAbstractAxis* axis : chart->axes(Qt::Vertical))
        if (auto* values = qobject_cast<QValueAxis*>(axis)) {
            EXPECT_EQ(values->min(), 0);
            EXPECT_EQ(values->max(), 20);
        }
}

TEST_F(GraphWindowTest, ABarTheMouseRestsOnShowsItsSeriesMonthAndValueBelowIt) {
    graph_.setDataSource(&monthlySource_);
    graph_.columnLayout();
    graph_.setVisibleRows(1);  // SMITH only: one bar per month, centred on it
    graph_.setVisibleColumns(3);
    graph_.resize(600, 400);
    graph_.show();
    graph_.redraw();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&graph_));
    QChart* chart = graph_.chartView()->chart();
    QAbstractSeries* bars = chart->series().value(0);
    ASSERT_NE(bars, nullptr);
    const QPointF inChart = chart->mapToPosition(QPointF(1, 1.0), bars);  // FEB, half its height of 2
    const QPoint at = graph_.chartView()->mapFromScene(chart->mapToScene(inChart));
    QTest::mouseMove(graph_.chartView()->viewport(), at);
    EXPECT_FALSE(graph_.hint()->isVisible());  // not at once
    QTRY_VERIFY_WITH_TIMEOUT(graph_.hint()->isVisible(), 3000);
    EXPECT_EQ(graph_.hint()->text(), QStringLiteral("SMITH, FEB: 2"));
    EXPECT_EQ(graph_.hint()->palette().color(QPalette::Window), QColor(255, 255, 128));
    const QPoint cursor = graph_.chartView()->viewport()->mapToGlobal(at);
    EXPECT_GT(graph_.hint()->y(), cursor.y());
    EXPECT_NEAR(graph_.hint()->geometry().center().x(), cursor.x(), 2);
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
        EXPECT_FALSE(action->icon().isNull()) << name;
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(graph_.toolBar()->toolButtonStyle(), Qt::ToolButtonIconOnly);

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
