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
#include <QGraphicsTextItem>
#include <QPainter>
#include <QPrinter>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsScene>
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


namespace {

// A monthly table of its own with the given rows (title, then January onwards), as a data source.
class MonthlyRows {
public:
    explicit MonthlyRows(const std::vector<std::pair<std::string, std::vector<double>>>& rows) {
        const std::filesystem::path dir = dir_.path().toStdString();
        core::createTable(dir, core::tableSpec("graph1.dbf"));
        {
            static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUNE",
                                                 "JULY", "AUG", "SEPT", "OCT", "NOV", "DEC"};
            auto t = xbase::Table::open((dir / "graph1.dbf").string());
            for (const auto& [title, values] : rows) {
                std::vector<std::pair<std::string, std::string>> record{{"TITLE", title}};
                for (std::size_t m = 0; m < values.size(); ++m)
                    record.emplace_back(months[m], QString::number(values[m], 'f', 2).toStdString());
                core::appendRecord(*t, record);
            }
        }
        table_.setTableName(dir_.filePath(QStringLiteral("graph1.dbf")));
        table_.open();
    }
    data::TDataSource* source() { return &source_; }

private:
    QTemporaryDir dir_;
    data::TTable table_;
    data::TDataSource source_{&table_, nullptr};
};

QValueAxis* valueAxisOf(chart::TGraphWindow& graph) {
    QChart* chart = graph.chartView()->chart();
    for (QAbstractAxis* axis : chart ? chart->axes() : QList<QAbstractAxis*>())
        if (auto* values = qobject_cast<QValueAxis*>(axis); values && values->isVisible())
            return values;
    return nullptr;
}

// The ticks of a value axis, from its model: where they stand, and the label each is written with.
std::vector<std::pair<double, QString>> ticksOf(const QValueAxis& axis) {
    std::vector<double> at;
    if (axis.tickType() == QValueAxis::TicksDynamic) {
        const double step = axis.tickInterval();
        double v = axis.tickAnchor() + std::ceil((axis.min() - axis.tickAnchor()) / step - 1e-9) * step;
        for (; v <= axis.max() + step * 1e-9; v += step)
            at.push_back(v);
    } else {
        for (int i = 0; i < axis.tickCount(); ++i)
            at.push_back(axis.min() + i * (axis.max() - axis.min()) / (axis.tickCount() - 1));
    }
    const QByteArray format = axis.labelFormat().toLatin1();
    std::vector<std::pair<double, QString>> ticks;
    for (double v : at)
        ticks.emplace_back(v, format.endsWith('d') ? QString::asprintf(format.constData(), qint64(v))
                                                   : QString::asprintf(format.constData(), v));
    return ticks;
}

}  // namespace

// The value axis reaches every bar as drawn (a stacked bar as high as its whole stack, and as low as
// its negative parts), and each tick is labelled with its own value, decimals and all.
TEST_F(GraphWindowTest, TheValueAxisCoversEveryStackAndLabelsEachTickWithItsValue) {
    using Rows = std::vector<std::pair<std::string, std::vector<double>>>;
    struct Case {
        const char* name;
        chart::ChartType type;
        Rows rows;
        double low, high;  // the axis reaches at least these
        QStringList labels;  // among its tick labels
        bool fixed = false;  // the user's scale of 0 to 6
    };
    const Case cases[] = {
        {"stacked counts", chart::ChartType::Stacked, {{"PAT JONES", {2, 3}}, {"LEE", {1, 1}}}, 0, 5, {}},
        {"stacked charges", chart::ChartType::Stacked, {{"PAT JONES", {105, 104.80}}, {"LEE", {50}}}, 0, 209.8, {}},
        {"stacked below nought", chart::ChartType::Stacked, {{"REFUNDS", {-3.5, -4}}, {"LEE", {2}}}, -7.5, 2, {}},
        {"amounts", chart::ChartType::Bar, {{"LEE", {0.25, 0.5, 0.75}}}, 0, 0.75, {}},
        {"a fixed scale", chart::ChartType::Bar, {{"LEE", {1, 2}}}, 0, 6, {"1.5", "4.5"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonthlyRows table(c.rows);
        graph_.setDataSource(table.source());
        graph_.setRowColumnAccess(c.type == chart::ChartType::Stacked);  // people along the axis
        graph_.columnLayout();
        graph_.setChartType(c.type);
        chart::GraphSettings settings = graph_.settings();
        settings.look.yAutomatic = !c.fixed;
        settings.look.yMinimum = 0;
        settings.look.yMaximum = 6;
        graph_.applySettings(settings);
        QValueAxis* axis = valueAxisOf(graph_);
        ASSERT_NE(axis, nullptr);
        EXPECT_LE(axis->min(), c.low + 1e-9);
        EXPECT_GE(axis->max(), c.high - 1e-9);
        QStringList labels;
        for (const auto& [value, label] : ticksOf(*axis)) {
            labels << label;
            EXPECT_NEAR(label.toDouble(), value, 1e-9) << label.toStdString();
        }
        for (const QString& label : c.labels)
            EXPECT_TRUE(labels.contains(label)) << labels.join(' ').toStdString();
    }
}

// Horizontal bars of a monthly graph: every month is named beside its bars, none drawn as "...", at
// the size the viewer opens with.
TEST_F(GraphWindowTest, HorizontalBarsOfAMonthlyGraphNameEveryMonth) {
    graph_.setDataSource(&monthlySource_);
    graph_.columnLayout();
    graph_.setChartType(chart::ChartType::HorizontalBar);
    graph_.resize(720, 400);
    graph_.show();
    graph_.redraw(true);
    QStringList named, cut;
    // The labels follow the plot area, laid out once the window has been shown.
    for (int wait = 0; wait < 40 && named.size() != 12; ++wait) {
        QTest::qWait(50);
        named.clear();
        cut.clear();
        for (QGraphicsItem* item : graph_.chartView()->scene()->items()) {
            if (auto* label = dynamic_cast<QGraphicsSimpleTextItem*>(item);
                label && label->data(0).toString() == QLatin1String(chart::kCategoryLabel) && label->isVisible())
                named.prepend(label->text());
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item);
                text && text->defaultTextColor().alpha() > 0 && text->toPlainText().contains(QStringLiteral("...")))
                cut << text->toPlainText();
        }
    }
    EXPECT_EQ(named, (QStringList{"JAN", "FEB", "MAR", "APR", "MAY", "JUNE", "JULY", "AUG", "SEPT", "OCT", "NOV",
                                  "DEC"}));
    EXPECT_TRUE(cut.isEmpty()) << cut.join(' ').toStdString();
}

// Printed, the graph fills the printable area inside Print Graph's margins, and a legend of twelve
// months shows every name whole.
TEST_F(GraphWindowTest, ThePrintedGraphFillsThePageAndItsLegendShowsWholeNames) {
    graph_.setDataSource(&monthlySource_);
    graph_.setRowColumnAccess(true);  // the months are the series: twelve names in the legend
    graph_.columnLayout();
    graph_.setChartType(chart::ChartType::Stacked);
    graph_.setLegendVisible(true);
    QImage page(1000, 750, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        graph_.paintGraph(painter, page.rect(), true);
    }
    QRect inked;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixel(x, y) != qRgb(255, 255, 255))
                inked |= QRect(x, y, 1, 1);
    EXPECT_GE(inked.width(), page.width() * 9 / 10);
    EXPECT_GE(inked.height(), page.height() * 9 / 10);

    QTemporaryDir out;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setOutputFileName(out.filePath(QStringLiteral("graph.pdf")));
    ASSERT_TRUE(graph_.printTo(printer, {}));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {out.filePath(QStringLiteral("graph.pdf")), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* month : {"JAN", "MAY", "JUNE", "JULY", "SEPT", "DEC"})
        EXPECT_TRUE(printed.contains(QLatin1String(month))) << month << "\n" << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("..."))) << printed.toStdString();
}
