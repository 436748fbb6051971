#pragma once
// TGraphWindow: a graph drawn from the records of a data set. The first field of each record is its
// label; every later field is a graph column (automatic column layout). Normally each record is a
// series and the columns are the categories along the axis; with row/column access inverted each
// column is a series and the records are the categories. A window of visible rows and columns,
// moved one step at a time, chooses what is drawn. Changes take effect at the next redraw.
//
// The window's toolbar gives the user the same operations, each button with its name as its hint:
// "Copy To Clipboard", "Print Graph", the eight record and column moves, "Display Less Rows",
// "Display More Rows", "Effect 3D For All Columns", "Effect Filled For All Columns" and
// "Invert Row/Column Access Methods". A button acts and redraws at once. The buttons show glyphs;
// their names are their hints.
//
// Printing asks through the Print Graph dialog (margins, all or as seen, printer setup). The Graph
// Setup dialog (the context menu, or a double click on the graph) changes the graph's settings. Resting
// the mouse on a bar, a slice or a point shows its series, category and value in a fly-over hint.

#include <QString>
#include <QStringList>
#include <QVector>
#include <QTimer>
#include <QWidget>

#include "platform/chart/graph_settings.h"

class QAction;
class QLabel;
class QPainter;
class QPrinter;
class QToolBar;

namespace data {
class TDataSource;
}

class QChart;
class QChartView;

namespace chart {

enum class ChartType { Bar, HorizontalBar, Pie, Line, Stacked };

// The data(0) of the category labels the window draws itself beside horizontal bars.
inline constexpr char kCategoryLabel[] = "categoryLabel";

// What the window draws, as plain values (for printing and for tests).
struct GraphPicture {
    ChartType type = ChartType::Bar;
    QString title;
    bool legendVisible = false;
    QStringList categories;           // along the axis (pie: the slices)
    QStringList seriesNames;          // one per series (pie: one)
    QVector<QVector<double>> values;  // values[series][category]
};

class TGraphWindow : public QWidget {
    Q_OBJECT
public:
    explicit TGraphWindow(QWidget* parent = nullptr);

    void setDataSource(data::TDataSource* source);
    data::TDataSource* dataSource() const { return source_; }
    void setChartType(ChartType type) { type_ = type; }
    ChartType chartType() const { return type_; }
    void setTitle(const QString& title) { title_ = title; }
    QString title() const { return title_; }
    void setVisibleColumns(int n) { visibleColumns_ = n; }
    int visibleColumns() const { return visibleColumns_; }
    void setVisibleRows(int n) { visibleRows_ = n; }
    int visibleRows() const { return visibleRows_; }
    void setLegendVisible(bool on) { legend_ = on; }
    bool legendVisible() const { return legend_; }
    void setFilled(bool on) { filled_ = on; }
    bool filled() const { return filled_; }
    // Inverted: columns are series and records are categories.
    void setRowColumnAccess(bool inverted) { inverted_ = inverted; }
    bool rowColumnAccess() const { return inverted_; }

    // Shaded bars and slices.
    void setEffect3D(bool on) { effect3D_ = on; }
    bool effect3D() const { return effect3D_; }

    // Reads the data set's fields and records again and starts at the first row and column.
    void columnLayout();
    void nextColumn();
    void nextRecord();
    // Where a move goes: the first, one back, one on, or the last step that still shows a full window.
    enum class Move { First, Prior, Next, Last };
    void moveRecord(Move move);
    void moveColumn(Move move);
    // One visible row (record) fewer, or one more; never fewer than one nor more than there are.
    void displayLessRows();
    void displayMoreRows();

    // The toolbar and its buttons by their names ("Copy To Clipboard" ...).
    QToolBar* toolBar() const { return toolBar_; }
    QAction* toolBarAction(const QString& name) const;
    // Puts the graph as drawn now on the clipboard as an image.
    void copyToClipboard();
    int firstColumn() const { return firstColumn_; }
    int firstRow() const { return firstRow_; }
    int recordCount() const { return int(labels_.size()); }

    // Draws the graph again from what was read at the last column layout.
    void redraw(bool erase = true);
    // The visible window of rows and columns, or (`all`) every row and column.
    GraphPicture picture(bool all = false) const;

    // Every setting the Graph Setup dialog shows; applying them redraws.
    GraphSettings settings() const;
    void applySettings(const GraphSettings& settings);
    const GraphLook& look() const { return look_; }
    // Shows the Graph Setup dialog; true when it ended with OK (the graph then redrawn).
    bool showGraphSetup();

    // Asks through the Print Graph dialog, then prints; without a printer set up the graph is written
    // as a PDF file (into VK_PDF_DIR when set, else the documents directory). Returns the PDF's path,
    // or the printer's name; empty when cancelled or failed (lastPrintError() then says why, and is
    // empty for a cancel).
    QString print();
    const QString& lastPrintError() const { return printError_; }
    PrintGraphSettings& printSettings() { return printSettings_; }
    bool printTo(QPrinter& printer, const PrintGraphSettings& settings = {}) const;
    // Draws the graph filling `target` (all rows and columns, or as seen), as printing does.
    void paintGraph(QPainter& painter, const QRect& target, bool all) const;

    // The fly-over hint: shown a second after the mouse comes to rest on a bar, a slice or a point,
    // for three seconds, centred below it.
    QLabel* hint() const { return hint_; }
    QChartView* chartView() const { return view_; }

signals:
    // The toolbar's "Print Graph" could not print: the window that shows the graph tells the user.
    void printFailed();
    // The Graph Setup dialog ended with OK.
    void settingsApplied();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    data::TDataSource* source_ = nullptr;
    ChartType type_ = ChartType::Bar;
    QString title_;
    int visibleColumns_ = 0;  // 0 or less: all
    int visibleRows_ = 0;
    bool legend_ = false;
    bool filled_ = true;
    bool inverted_ = false;
    bool effect3D_ = false;
    int firstColumn_ = 0;
    int firstRow_ = 0;
    QStringList columnNames_;
    QStringList labels_;
    QVector<QVector<double>> cells_;  // cells_[record][column]
    GraphLook look_;
    PrintGraphSettings printSettings_;
    QString printError_;
    QChartView* view_;
    QToolBar* toolBar_;
    QLabel* hint_;
    QTimer hintDelay_, hintDuration_;
    QString pendingHint_;
    QPoint pendingPlace_;

    void connectHints(QChart* chart);
    void hover(bool entered, const QString& text);
    void showHint();
};

}  // namespace chart
