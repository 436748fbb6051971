/*
 * Shows one catalogue graph chosen in the selector and lets the user change its date range,
 * filter, chart type and title, or print it. ShowGraphViewer copies the selector's records and
 * settings into a new viewer and runs BuildGraph. BuildGraph computes the graph off the window's
 * thread into built_. openGraphTables writes built_ into the two temporary tables, and
 * chartCommand or the default layout points the chart window at one of them. The tables are open
 * only while a chart is being set up. The Filter button reloads this viewer's own Data through the
 * graph's loader with an expression from a dialog that can be swapped out.
 */
#include "reports/graph_viewer.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QThreadPool>
#include <QVBoxLayout>
#include <memory>

#include "core/busy_cursor.h"
#include "core/off_thread.h"
#include "platform/chart/graph_window.h"
#include "platform/data/data_source.h"
#include "platform/data/table.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/mdi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/option_buttons.h"
#include "platform/ui/tab_order.h"
#include "platform/xbase/table.h"
#include "reports/child_forms.h"
#include "reports/graph_dates.h"
#include "reports/graph_loaders.h"
#include "reports/graph_selector.h"

using reports::frameOf;

namespace {

// A function-local static holds the filter dialog, which starts as filterDatabaseDialog and is
// shared by every viewer until setFilterDialog changes it.
TfrmGraphViewer::FilterDialog& filterDialogHook() {
    static TfrmGraphViewer::FilterDialog dialog = reports::filterDatabaseDialog;
    return dialog;
}

// The selector's window (its MDI frame when it has one).
QWidget* selectorWindow(TfrmGraphs* selector) {
    if (!selector)
        return nullptr;
    if (QMdiSubWindow* frame = frameOf(selector))
        return frame;
    return selector;
}

// An invalid QDate, or a date the engine rejects, becomes a default-constructed engine date.
xbase::Date engineDate(const QDate& d) {
    if (!d.isValid())
        return {};
    const auto date = xbase::Date::fromYmd(d.year(), d.month(), d.day());
    return date ? *date : xbase::Date();
}

const QString kPrintFailed = QStringLiteral("The graph could not be printed");

// Repaints after a hide without acting on clicks or keys typed in the meantime, so no handler runs
// in the middle of a build.
void letMessagesThrough() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

TfrmGraphViewer::FilterDialog TfrmGraphViewer::setFilterDialog(FilterDialog dialog) {
    FilterDialog previous = filterDialogHook();
    // An empty function puts the default dialog back. The previous hook is returned, so a caller
    // can restore it.
    filterDialogHook() = dialog ? std::move(dialog) : FilterDialog(reports::filterDatabaseDialog);
    return previous;
}

TfrmGraphViewer::TfrmGraphViewer(TfrmGraphs* selector) : QWidget(nullptr), selector_(selector) {
    setObjectName(QStringLiteral("frmGraphViewer"));
    setWindowTitle(QStringLiteral("Graph Viewer"));
    setAttribute(Qt::WA_DeleteOnClose);

    Panel1 = new QWidget(this);
    // As tall as its two rows need (a fixed 61 pixels squeezed the list and the date fields).
    Panel1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    cboDates = new QComboBox(Panel1);
    cboDates->addItems({QStringLiteral("All"), QStringLiteral("Today"), QStringLiteral("Year to Date"),
                        QStringLiteral("Month to Date"), QStringLiteral("Previous Year"),
                        QStringLiteral("Previous Month")});
    cboDates->setAccessibleName(QStringLiteral("Dates"));
    deFrom = new ui::TDateEdit(Panel1);
    deFrom->setAccessibleName(QStringLiteral("From"));
    Label3 = new QLabel(QStringLiteral("To"), Panel1);
    deTo = new ui::TDateEdit(Panel1);
    btnApply = new QPushButton(QStringLiteral("&Refresh"), Panel1);
    btnFilter = new QPushButton(QStringLiteral("F&ilter"), Panel1);
    btnClrFilter = new QPushButton(QStringLiteral("C&lear Filter"), Panel1);
    Button1 = new QPushButton(QStringLiteral("&Title"), Panel1);
    btnPrint = new QPushButton(QStringLiteral("&Print"), Panel1);
    auto* dates = new QGridLayout;
    dates->addWidget(cboDates, 0, 0, 1, 3);
    dates->addWidget(deFrom, 1, 0);
    dates->addWidget(Label3, 1, 1);
    dates->addWidget(deTo, 1, 2);
    auto* top = new QHBoxLayout(Panel1);
    top->addLayout(dates);
    for (QPushButton* b : {btnApply, btnFilter, btnPrint, Button1, btnClrFilter})
        top->addWidget(b);
    top->addStretch();
    setTabOrder(cboDates, deFrom);
    setTabOrder(deFrom, deTo);
    setTabOrder(deTo, btnApply);
    setTabOrder(btnApply, btnFilter);
    setTabOrder(btnFilter, btnPrint);
    setTabOrder(btnPrint, Button1);
    setTabOrder(Button1, btnClrFilter);

    Panel2 = new QWidget(this);
    Panel2->setFixedHeight(41);
    optVertical = new QRadioButton(QStringLiteral("Vertical"), Panel2);
    optHorizontal = new QRadioButton(QStringLiteral("Horizontal"), Panel2);
    optPie = new QRadioButton(QStringLiteral("Pie"), Panel2);
    optLine = new QRadioButton(QStringLiteral("Line"), Panel2);
    optStacked = new QRadioButton(QStringLiteral("Stacked"), Panel2);
    optVertical->setChecked(true);
    btnClose = new QPushButton(QStringLiteral("Close"), Panel2);
    auto* bottom = new QHBoxLayout(Panel2);
    for (QRadioButton* r : {optVertical, optHorizontal, optPie, optLine, optStacked})
        bottom->addWidget(r);
    bottom->addStretch();
    bottom->addWidget(btnClose);
    bottom->setContentsMargins(6, 0, 10, 0);  // the close button stays 10 pixels from the right edge

    GraphWindow1 = new chart::TGraphWindow(this);
    connect(GraphWindow1, &chart::TGraphWindow::printFailed, this, [this] {
        ui::showError(kPrintFailed + QStringLiteral(":\n") + GraphWindow1->lastPrintError(), {}, this);
    });
    // A title typed in Graph Setup is the graph's title from then on, as one typed with Title.
    connect(GraphWindow1, &chart::TGraphWindow::settingsApplied, this,
            [this] { GraphTitle = GraphWindow1->title(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1);
    layout->addWidget(GraphWindow1, 1);
    layout->addWidget(Panel2);

    tblGraph1 = new data::TTable(this);
    tblGraph2 = new data::TTable(this);
    // Both graph tables are opened exclusively and resolved against the current directory. They
    // get the selector's temporary file names below.
    for (data::TTable* t : {tblGraph1, tblGraph2}) {
        t->setDatabaseName(QStringLiteral(".\\"));
        t->setExclusive(true);
    }
    dsGraph1 = new data::TDataSource(tblGraph1, this);
    dsGraph2 = new data::TDataSource(tblGraph2, this);
    // dsGraph1 is the starting source. BuildGraph and chartCommand switch between the two tables.
    GraphWindow1->setDataSource(dsGraph1);

    // FormCreate
    GraphWindow1->hide();
    FilterExpr.clear();
    ApplyDatePreset(reports::dpYearToDate);
    tblGraph1->setTableName(selector_->TempGraph1Name);
    tblGraph2->setTableName(selector_->TempGraph2Name);

    // activated fires only on a user choice, not on setCurrentIndex, so ApplyDatePreset does not
    // trigger a rebuild itself.
    connect(cboDates, &QComboBox::activated, this, [this] { cboDatesChange(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnFilter, &QPushButton::clicked, this, [this] { btnFilterClick(); });
    // Only the button rebuilds after the filter is cleared.
    connect(btnClrFilter, &QPushButton::clicked, this, [this] { btnClrFilterClick(true); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] {
        if (QMdiSubWindow* frame = frameOf(this))
            frame->close();
        else
            close();
    });
    ui::pressOnEscape(this, btnClose);
    ui::tabInLayoutOrder(this);
    ui::onChecked(optVertical, this, [this] { optVerticalClick(); });
    ui::onChecked(optHorizontal, this, [this] { optHorizontalClick(); });
    ui::onChecked(optPie, this, [this] { optPieClick(); });
    ui::onChecked(optLine, this, [this] { optLineClick(); });
    ui::onChecked(optStacked, this, [this] { optStackedClick(); });
}

// This selector window is hidden while the viewer is active (see ShowGraphViewer) and is shown
// again when the viewer goes away.
TfrmGraphViewer::~TfrmGraphViewer() {
    // FormDestroy: the selector comes back.
    if (QWidget* w = selectorWindow(selector_))
        w->show();
}

void TfrmGraphViewer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // At the corner of the main window, at least as large as its controls need: the toolbar's buttons
    // all shown, the dates whole, the legend's month names uncut.
    if (QMdiSubWindow* frame = frameOf(this)) {
        // For example, a size hint of 800 by 450 in a 720 by 480 window gives missing = 80 by 0,
        // because expandedTo keeps negative parts at zero. The frame then grows 80 pixels wide
        // only.
        ui::placeFrame(this, QSize(720, 480));
        const QSize missing = (sizeHint() - size()).expandedTo(QSize(0, 0));
        if (!missing.isNull())
            frame->resize(frame->size() + missing);
    }
}

void TfrmGraphViewer::closeEvent(QCloseEvent* event) {
    closeGraphTables();
    // A filter restricted only this viewer's records: the selector's are whole, nothing to reload.
    // The records go with the window, freed on a worker: a large site's hundred thousand items take
    // longer to free than a window may stay frozen. The application waits for the worker as it ends.
    auto held = std::make_shared<reports::GraphDataSet>(std::move(Data));
    Data = {};
    built_ = {};
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
    QWidget::closeEvent(event);
}

// --- dates ---

void TfrmGraphViewer::ApplyDatePreset(int index) {
    // dpAll disables both date fields, but they still receive the range that presetRange returns.
    const auto [from, to] = reports::presetRange(index, QDate::currentDate());
    cboDates->setCurrentIndex(index);
    deFrom->setEnabled(index != reports::dpAll);
    deTo->setEnabled(index != reports::dpAll);
    deFrom->setDate(from);
    deTo->setDate(to);
}

void TfrmGraphViewer::cboDatesChange() {
    ApplyDatePreset(cboDates->currentIndex());
    btnApplyClick();
}

void TfrmGraphViewer::btnApplyClick() {
    if (ValidDateRange())
        BuildGraph();
}

bool TfrmGraphViewer::ValidDateRange() {
    // An empty problem text means the range is valid. Otherwise the warning is shown and the build
    // is skipped.
    const QString problem = reports::dateRangeProblem(cboDates->currentIndex(), deFrom->date(), deTo->date());
    if (problem.isEmpty())
        return true;
    ui::showWarning(problem, {}, this);
    return false;
}

// --- filter ---

TfrmGraphViewer::Loader TfrmGraphViewer::loaderOfGraph() const {
    // The graph number is checked first. Unlisted numbers fall back to the module's loader, and
    // Inventory graphs outside these lists get none, which makes them unfilterable.
    switch (GraphNum) {
        case 1:
        case 18:
            return reports::LoadItemData;
        case 2:
        case 3:
        case 19:
        case 20:
        case 21:
        case 22:
            return reports::LoadInventoryData;
        case 4:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
            return reports::LoadWorkstatData;
        default:
            break;
    }
    switch (Module) {
        case 1:
            return reports::LoadPurchaseData;
        case 2:
            return reports::LoadTasksData;
        case 3:
            return reports::LoadTraihistData;
        default:
            return nullptr;
    }
}

// This uses the same graph groups as loaderOfGraph. Item and Inventory graphs filter on the
// selector's item table, and workstation graphs on its workstation table.
data::TTable* TfrmGraphViewer::filterTable() {
    switch (GraphNum) {
        case 1:
        case 18:
        case 2:
        case 3:
        case 19:
        case 20:
        case 21:
        case 22:
            return selector_->tblItem;
        case 4:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
            return selector_->tblWorkstat;
        default:
            break;
    }
    // An unlisted Inventory graph has no table, so btnFilterClick reports it as unfilterable.
    if (Module == 0)
        return nullptr;
    // The viewer's own cursor: the selector's module table follows whatever module it shows now.
    if (!moduleTable_) {
        moduleTable_ = new data::TTable(this);
        moduleTable_->setDatabaseName(QStringLiteral(".\\"));
        moduleTable_->setTableName(reports::moduleTableName(Module));
        moduleTable_->setReadOnly(true);
    }
    // The table is opened on first use and stays open after that. A failed open returns null,
    // which btnFilterClick reports as unfilterable.
    if (!moduleTable_->active()) {
        try {
            moduleTable_->open();
        } catch (const std::exception&) {
            return nullptr;  // "This graph cannot be filtered"
        }
    }
    return moduleTable_;
}

void TfrmGraphViewer::btnFilterClick() {
    BusyCursor cursor;
    data::TTable* table = filterTable();
    const Loader loader = loaderOfGraph();
    // The busy cursor is restored before any message or dialog, so the user gets a normal cursor
    // for both.
    if (!table || !loader || !table->active()) {
        cursor.restore();
        ui::showInformation(QStringLiteral("This graph cannot be filtered"), {}, this);
        return;
    }
    cursor.restore();
    const QString expression = filterDialogHook()(this, table);
    // A cancelled dialog, or a blank condition, leaves the data and FilterExpr as they were.
    if (expression.trimmed().isEmpty())
        return;
    BusyCursor busy;
    FilterExpr = expression;
    // The loader fills this viewer's Data, not the selector's, narrowed by the expression. The
    // selector is passed in for the loader to read.
    loader(Data, selector_, FilterExpr);
    BuildGraph();
}

void TfrmGraphViewer::btnClrFilterClick(bool fromButton) {
    // Nothing is reloaded when no filter was applied, or when the selector is gone.
    if (FilterExpr.isEmpty() || !selector_)
        return;
    if (const Loader loader = loaderOfGraph())
        loader(Data, selector_, QString());
    if (fromButton)
        BuildGraph();
}

// --- the graph ---

bool TfrmGraphViewer::openGraphTables() {
    try {
        if (!tblGraph1->active())
            tblGraph1->open();
        if (!tblGraph2->active())
            tblGraph2->open();
        // Both tables are rewritten from built_ on every open and then refreshed, so the chart
        // reads what was just computed. If anything throws, both tables are closed again and false
        // is returned after the error is shown.
        reports::writeGraphTables(built_, *tblGraph1->engine(), *tblGraph2->engine());
        tblGraph1->refresh();
        tblGraph2->refresh();
        return true;
    } catch (const std::exception& e) {
        closeGraphTables();
        ui::showError(QStringLiteral("Cannot write the graph tables: %1").arg(QString::fromUtf8(e.what())),
                      {}, this);
        return false;
    }
}

void TfrmGraphViewer::closeGraphTables() {
    tblGraph1->close();
    tblGraph2->close();
}

void TfrmGraphViewer::BuildGraph() {
    GraphWindow1->hide();
    letMessagesThrough();
    GraphWindow1->setTitle(CatalogueTitle);
    // The combo index and both dates go to computeGraph. An invalid date field becomes a default
    // engine date.
    reports::GraphDates dates{cboDates->currentIndex(), engineDate(deFrom->date()), engineDate(deTo->date())};
    // Every loaded record is gone through: on a million work orders, a second the window would freeze.
    core::runOffTheWindowsThread([&] { built_ = reports::computeGraph(GraphNum, Data, dates); });
    // Some graphs cannot be limited by date. The range is then forced to All and the combo is
    // locked, which stops later date choices from applying.
    if (built_.resetToAll) {
        ApplyDatePreset(reports::dpAll);
        cboDates->setEnabled(false);
    }
    // A graph without a monthly source is a single series, which is always drawn from dsGraph2.
    SingleSeries = !built_.monthlySource;
    GraphWindow1->setDataSource(SingleSeries ? dsGraph2 : dsGraph1);
    // building_ makes chartCommand treat the hidden chart as visible. ChartType outside 1 to 5
    // skips chartCommand and uses the chart window's own column layout.
    building_ = true;
    if (ChartType >= 1 && ChartType <= 5) {
        chartCommand(ChartType);
    } else if (openGraphTables()) {
        GraphWindow1->columnLayout();
        GraphWindow1->redraw(true);
        closeGraphTables();
    }
    building_ = false;
    GraphWindow1->show();
}

void TfrmGraphViewer::optVerticalClick() {
    chartCommand(1);
}
void TfrmGraphViewer::optHorizontalClick() {
    chartCommand(2);
}
void TfrmGraphViewer::optPieClick() {
    chartCommand(3);
}
void TfrmGraphViewer::optLineClick() {
    chartCommand(4);
}
void TfrmGraphViewer::optStackedClick() {
    chartCommand(5);
}

void TfrmGraphViewer::chartCommand(int type) {
    // type must be 1 to 5, because it indexes the five buttons. The checked button is set with its
    // signals blocked, so the matching opt...Click handler does not call this method again.
    const bool wasVisible = GraphWindow1->isVisible() || building_;
    GraphWindow1->hide();
    letMessagesThrough();
    QRadioButton* buttons[5] = {optVertical, optHorizontal, optPie, optLine, optStacked};
    {
        const QSignalBlocker quiet(buttons[type - 1]);
        buttons[type - 1]->setChecked(true);
    }
    ChartType = type;
    // If the tables cannot be written, the error has already been shown by openGraphTables, and
    // the method stops here.
    if (!openGraphTables())
        return;
    // Pie always reads dsGraph2, and so does a single series. Other charts read the monthly table,
    // dsGraph1.
    data::TDataSource* source = type == 3 || SingleSeries ? dsGraph2 : dsGraph1;
    GraphWindow1->setDataSource(source);
    // The row count is taken while the tables are open, then becomes the number of visible rows.
    const int records = source->dataSet()->recordCount();
    switch (type) {
        case 1:
            GraphWindow1->setChartType(chart::ChartType::Bar);
            GraphWindow1->setRowColumnAccess(SingleSeries);
            break;
        case 2:
            GraphWindow1->setChartType(chart::ChartType::HorizontalBar);
            GraphWindow1->setRowColumnAccess(false);
            break;
        case 3:
            GraphWindow1->setLegendVisible(true);
            GraphWindow1->setChartType(chart::ChartType::Pie);
            GraphWindow1->setVisibleColumns(1);
            break;
        case 4:
            GraphWindow1->setChartType(chart::ChartType::Line);
            GraphWindow1->setRowColumnAccess(SingleSeries);
            GraphWindow1->setFilled(false);
            break;
        case 5:
            GraphWindow1->setChartType(chart::ChartType::Stacked);
            GraphWindow1->setRowColumnAccess(true);
            break;
    }
    GraphWindow1->setVisibleRows(records);
    GraphWindow1->setTitle(GraphTitle);
    GraphWindow1->columnLayout();
    // Pie shows one column and is redrawn as it is. The other chart types get their month columns
    // from ShowRangeMonths.
    if (type == 3)
        GraphWindow1->redraw(true);
    else
        ShowRangeMonths();
    closeGraphTables();
    if (wasVisible)
        GraphWindow1->show();
}

void TfrmGraphViewer::ShowRangeMonths() {
    const QDate from = deFrom->date(), to = deTo->date();
    const std::vector<int> months = from.isValid() && to.isValid()
                                        ? reports::rangeMonths(engineDate(from), engineDate(to))
                                        : std::vector<int>();
    // For example, if rangeMonths gives 3,4,5,6, then f is 3 and n is 4, and 3+4-1 = 6 is within
    // 12. Four columns show, and the cursor steps twice to skip months 1 and 2. A list 11,12,1
    // gives 13, so all columns show.
    const int f = months.empty() ? 1 : months.front();
    const int n = int(months.size());
    // A yearly range across the turn of a year, or one touching every month, has no run of month
    // columns in calendar order to show: all months show.
    const bool all = months.empty() || f + n - 1 > 12;
    GraphWindow1->setVisibleColumns(SingleSeries ? 1 : (all ? 0 : n));
    // The cursor moves by record when the chart reads rows as columns, and by column otherwise.
    if (!SingleSeries && !all)
        for (int i = 1; i < f; ++i)
            GraphWindow1->rowColumnAccess() ? GraphWindow1->nextRecord() : GraphWindow1->nextColumn();
    const int preset = cboDates->currentIndex();
    // A single series on Year to Date or Previous Year shows only the n months of the range,
    // starting at month f.
    if (SingleSeries && (preset == reports::dpYearToDate || preset == reports::dpPreviousYear) && !all) {
        GraphWindow1->setVisibleRows(n);
        for (int i = 1; i < f; ++i)
            GraphWindow1->nextColumn();
    }
    GraphWindow1->redraw(true);
}

void TfrmGraphViewer::Button1Click() {
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, QStringLiteral("Graph Title"), QStringLiteral("Enter new title"),
                              QLineEdit::Normal, GraphTitle, &ok);
    // A cancelled dialog keeps the title.
    if (!ok)
        return;
    GraphWindow1->setTitle(text);
    if (text != GraphTitle)
        GraphWindow1->redraw(true);
    // The title is read back from the chart window, so GraphTitle holds what the window accepted.
    GraphTitle = GraphWindow1->title();
}

QString TfrmGraphViewer::btnPrintClick() {
    const QString written = GraphWindow1->print();
    // An empty result with an error text is reported. An empty result with no error text shows
    // nothing. Either way, the caller receives what print returned.
    if (written.isEmpty() && !GraphWindow1->lastPrintError().isEmpty())
        ui::showError(kPrintFailed + QStringLiteral(":\n") + GraphWindow1->lastPrintError(), {}, this);
    return written;
}

namespace reports {

TfrmGraphViewer* ShowGraphViewer(TfrmGraphs* selector, int graphNum) {
    auto* viewer = new TfrmGraphViewer(selector);
    // Title, module, data, display and graph number are set before showChildForm and BuildGraph,
    // which read them.
    viewer->CatalogueTitle = selector->currentTitle();
    viewer->GraphTitle = viewer->CatalogueTitle;
    viewer->Module = selector->moduleIndex();
    // The viewer's own copy of the records (its filter narrows them): a second on a million work orders.
    core::runOffTheWindowsThread([viewer, selector] { viewer->Data = selector->Data; });
    viewer->ChartType = selector->currentDisplay();
    viewer->GraphNum = graphNum;
    selector->addViewer(viewer);
    // The owner's MDI area is the selector's.
    QWidget* owner = selector->parentWidget();
    if (auto* frame = qobject_cast<QMdiSubWindow*>(owner))
        owner = frame->mdiArea();
    showChildForm(owner, viewer);
    // FormActivate: while the viewer is the active window its selector is hidden.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(viewer->parentWidget())) {
        if (QMdiArea* area = frame->mdiArea())
            QObject::connect(area, &QMdiArea::subWindowActivated, viewer,
                             [viewer, frame](QMdiSubWindow* active) {
                                 if (active == frame)
                                     if (QWidget* w = selectorWindow(viewer->selector()))
                                         w->hide();
                             });
        if (QWidget* w = selectorWindow(selector))
            w->hide();
    }
    // The graph is built last, after the viewer is shown and placed.
    viewer->BuildGraph();
    return viewer;
}

QString filterDatabaseDialog(QWidget* parent, data::TTable* table) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Filter Database"));
    auto* fields = new QListWidget(&dialog);
    fields->addItems(table->fieldNames());
    auto* edit = new QLineEdit(&dialog);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Fields"), &dialog));
    layout->addWidget(fields);
    layout->addWidget(new QLabel(QStringLiteral("Condition"), &dialog));
    layout->addWidget(edit);
    layout->addWidget(buttons);
    QObject::connect(fields, &QListWidget::itemDoubleClicked, &dialog,
                     [edit](QListWidgetItem* item) { edit->insert(item->text()); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // The condition is checked against the table before it is handed on.
        try {
            // A blank condition is accepted as is, and btnFilterClick treats it as no filter. Any
            // other text must compile on the table to a Logical expression. A wrong type or a
            // compile error shows a warning and keeps the dialog open.
            if (!edit->text().trimmed().isEmpty() &&
                table->engine()->compile(edit->text().toLatin1().toStdString()).type() !=
                    xbase::Type::Logical) {
                ui::showWarning(QStringLiteral("The expression is not a condition"), {}, &dialog);
                return;
            }
        } catch (const std::exception& e) {
            ui::showWarning(QString::fromUtf8(e.what()), {}, &dialog);
            return;
        }
        dialog.accept();
    });
    // Only an accepted dialog returns its trimmed text. Cancel returns an empty string.
    return dialog.exec() == QDialog::Accepted ? edit->text().trimmed() : QString();
}

}  // namespace reports
