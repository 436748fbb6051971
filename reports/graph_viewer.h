#pragma once
// The Graph Viewer: shows one graph of the catalogue, owned by the Graph Selector. The user picks a
// date range (a preset and two dates), refreshes, filters the data set with an xBase condition, clears
// the filter, changes the chart type, retitles and prints the graph.
//
// Every viewer of a selector shares its two temporary graph tables. A viewer therefore keeps the rows
// of its own last build and writes them into the tables (opened exclusively) whenever it lays out its
// graph, so two viewers never draw each other's numbers and neither holds the files between commands.
//
// Each viewer also keeps its own records, module and catalogue title, taken from the selector when it
// opens: the selector moves on to other modules and data sets while the viewer stays open, and its
// Refresh, Filter and Clear Filter work on the graph it shows. A filter therefore restricts only the
// viewer's records; the selector's stay whole.

#include <QString>
#include <QWidget>
#include <functional>

#include "reports/graph_build.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TfrmGraphs;

namespace chart {
class TGraphWindow;
}
namespace data {
class TDataSource;
class TTable;
}  // namespace data
namespace ui {
class TDateEdit;
}

class TfrmGraphViewer : public QWidget {
    Q_OBJECT
public:
    explicit TfrmGraphViewer(TfrmGraphs* selector);
    ~TfrmGraphViewer() override;

    QWidget* Panel1;
    QComboBox* cboDates;
    ui::TDateEdit* deFrom;
    QLabel* Label3;
    ui::TDateEdit* deTo;
    QPushButton* btnApply;
    QPushButton* btnFilter;
    QPushButton* btnClrFilter;
    QPushButton* Button1;
    QPushButton* btnPrint;
    QWidget* Panel2;
    QRadioButton* optVertical;
    QRadioButton* optHorizontal;
    QRadioButton* optPie;
    QRadioButton* optLine;
    QRadioButton* optStacked;
    QPushButton* btnClose;
    chart::TGraphWindow* GraphWindow1;
    data::TTable* tblGraph1;
    data::TTable* tblGraph2;
    data::TDataSource* dsGraph1;
    data::TDataSource* dsGraph2;

    int GraphNum = 0;
    int Module = 0;          // the selector's module index when the viewer opened
    QString CatalogueTitle;  // TITLE of the graph's catalogue row
    reports::GraphDataSet Data;
    bool SingleSeries = false;
    int ChartType = 1;
    QString FilterExpr;
    QString GraphTitle;

    TfrmGraphs* selector() const { return selector_; }
    // The selector is going: the viewer goes with it and shows nothing again.
    void detachSelector() { selector_ = nullptr; }

    void ApplyDatePreset(int index);
    void cboDatesChange();
    void btnApplyClick();
    bool ValidDateRange();
    void btnFilterClick();
    // With a sender (the button) the graph is built again after the reload.
    void btnClrFilterClick(bool fromButton = true);
    void optVerticalClick();
    void optHorizontalClick();
    void optPieClick();
    void optLineClick();
    void optStackedClick();
    void Button1Click();
    // The path of the PDF file written when no printer is set up; empty when printing failed.
    QString btnPrintClick();
    void BuildGraph();
    // The rows of the last build.
    const reports::GraphTables& lastBuild() const { return built_; }

    // The filter dialog ("Filter Database") over a table: the condition chosen, or empty when
    // cancelled. Tests put their own in its place.
    using FilterDialog = std::function<QString(QWidget* parent, data::TTable* table)>;
    static FilterDialog setFilterDialog(FilterDialog dialog);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void chartCommand(int type);
    void ShowRangeMonths();
    bool openGraphTables();
    void closeGraphTables();
    using Loader = void (*)(reports::GraphDataSet&, QWidget*, const QString&);
    Loader loaderOfGraph() const;
    data::TTable* filterTable();

    TfrmGraphs* selector_;
    reports::GraphTables built_;
    data::TTable* moduleTable_ = nullptr;  // the module's own table, for the filter dialog
    bool building_ = false;
};

namespace reports {
// Opens a viewer owned by the selector for the selector's current catalogue row.
TfrmGraphViewer* ShowGraphViewer(TfrmGraphs* selector, int graphNum);
// The filter dialog of the program: the table's fields and a condition typed over them, checked
// against the table before it is accepted.
QString filterDatabaseDialog(QWidget* parent, data::TTable* table);
}  // namespace reports
