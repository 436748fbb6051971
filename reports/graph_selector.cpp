/*
 * Lets the user pick one graph from the GRAPHS.DBF catalogue, one module at a time, and opens a
 * Graph Viewer for it. Choosing a module radio button filters the catalogue grid on the TYPE field
 * and opens the module's tables. OK, a double-click or Enter on a row runs btnOKClick, which loads
 * the row's data set into Data unless that set is already loaded, then opens a viewer. The form
 * owns the two temporary graph tables and the module tables that its viewers read. The file-level
 * pointer frmGraphs keeps at most one selector alive, and ShowGraphSelector brings that one
 * forward instead of making another.
 */
#include "reports/graph_selector.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/data/data_source.h"
#include "platform/data/table.h"
#include "platform/ui/grid.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/option_buttons.h"
#include "platform/xbase/settings.h"
#include "reports/child_forms.h"
#include "reports/graph_loaders.h"
#include "reports/graph_viewer.h"
#include "reports/temp_graph_tables.h"

using reports::frameOf;

namespace {

// The one selector that exists. QPointer becomes null by itself when the form is deleted, and the
// destructor also clears it if it still points at that form.
QPointer<TfrmGraphs> frmGraphs;

// Both arrays are indexed by module number 0 to 3, the button order. grpModulesClick filters the
// catalogue's TYPE field on the letter, and moduleTableName returns the table name. Index 0 has an
// empty name, and Inventory never opens tblGen.
const char* const kModuleLetters[4] = {"I", "P", "H", "T"};
const char* const kModuleTables[4] = {"", "purchase.dbf", "Tasks.dbf", "TraiHist.dbf"};

// Opening a module table may fail on a damaged or missing file; the selector still works without it
// (only the filter dialog needs it), so the failure is shown and the table stays closed.
void openQuietly(data::TTable* table, QWidget* parent) {
    try {
        table->open();
    } catch (const std::exception& e) {
        ui::showError(
            QStringLiteral("Cannot open %1: %2").arg(table->tableName(), QString::fromUtf8(e.what())), {},
            parent);
    }
}

}  // namespace

TfrmGraphs::TfrmGraphs(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmGraphs"));
    setWindowTitle(QStringLiteral("Graph Selector"));
    // The form deletes itself once it is closed. frmGraphs then turns null, and the destructor
    // releases the viewers and the temporary tables.
    setAttribute(Qt::WA_DeleteOnClose);

    grpModules = new QGroupBox(this);
    moduleButtons = new QButtonGroup(this);
    auto* moduleLayout = new QVBoxLayout(grpModules);
    const char* const items[4] = {"Inventory", "Purchasing", "HelpDesk", "Training"};
    // Each button's id is its module number, so checkedId() can index kModuleLetters and
    // kModuleTables directly.
    for (int i = 0; i < 4; ++i) {
        auto* button = new QRadioButton(QString::fromLatin1(items[i]), grpModules);
        moduleButtons->addButton(button, i);
        moduleLayout->addWidget(button);
    }
    moduleLayout->addStretch();
    // Inventory is checked before grpModulesClick first runs, so the first filter is built from a
    // checked button.
    moduleButtons->button(0)->setChecked(true);

    DBGrid1 = new ui::TDBGrid(this);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Enter on the grid is handled in eventFilter as OK; a double-click is connected at the end of
    // the constructor.
    DBGrid1->installEventFilter(this);

    Panel1 = new QWidget(this);
    btnOK = new QPushButton(QStringLiteral("&OK"), Panel1);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), Panel1);
    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->addStretch();
    panelLayout->addWidget(btnOK);
    panelLayout->addWidget(btnCancel);

    auto* top = new QHBoxLayout;
    top->addWidget(grpModules);
    top->addWidget(DBGrid1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(Panel1);

    // The catalogue and the module tables are opened read-only from the current directory. tblGen
    // gets its table name only in grpModulesClick, once a module other than Inventory is chosen.
    tblGraphs = new data::TTable(this);
    tblGraphs->setDatabaseName(QStringLiteral(".\\"));
    tblGraphs->setTableName(QStringLiteral("GRAPHS.DBF"));
    tblGraphs->setReadOnly(true);
    dsGraphs = new data::TDataSource(tblGraphs, this);
    tblWorkstat = new data::TTable(this);
    tblWorkstat->setDatabaseName(QStringLiteral(".\\"));
    tblWorkstat->setTableName(QStringLiteral("WORKSTAT.DBF"));
    tblWorkstat->setReadOnly(true);
    tblItem = new data::TTable(this);
    tblItem->setDatabaseName(QStringLiteral(".\\"));
    tblItem->setTableName(QStringLiteral("ITEM.DBF"));
    tblItem->setReadOnly(true);
    tblGen = new data::TTable(this);
    tblGen->setDatabaseName(QStringLiteral(".\\"));
    tblGen->setReadOnly(true);

    // The temporary tables: the second is made only when the first was. A data directory that cannot
    // be written here is only read: the tables go to a folder of the selector's own.
    QString where;
    if (!reports::currentDirectoryWritable()) {
        privateFolder_ = std::make_unique<QTemporaryDir>();
        if (privateFolder_->isValid())
            where = privateFolder_->path();
    }
    // An empty name means the copy failed, and then the second template is not tried.
    TempGraph1Name = reports::copyGraphTemplate(QStringLiteral("graph1.dbf"), where);
    if (!TempGraph1Name.isEmpty())
        TempGraph2Name = reports::copyGraphTemplate(QStringLiteral("graph2.dbf"), where);
    if (TempGraph1Name.isEmpty() || TempGraph2Name.isEmpty()) {
        created_ = false;
        ui::showError(QStringLiteral("Cannot create temporary tables"), {}, this);
        // The close is queued, not run here, so the constructor can finish first. If
        // ShowGraphSelector deletes the form at once, Qt drops the queued call with it, because
        // the context object is gone.
        QTimer::singleShot(0, this, [this] { closeForm(); });
    }

    try {
        tblGraphs->open();
        // These fields stay in the table for the current... methods but are hidden from the grid;
        // the grid shows only TITLE and DATABASE.
        for (const char* hidden : {"GRAPH_NUM", "DISPLAY", "TYPE"})
            if (auto* f = tblGraphs->findField(QString::fromLatin1(hidden)))
                f->setVisible(false);
        if (auto* f = tblGraphs->findField(QStringLiteral("TITLE")))
            f->setDisplayLabel(QStringLiteral("Title"));
    } catch (const std::exception& e) {
        ui::showError(QStringLiteral("Cannot open GRAPHS.DBF: %1").arg(QString::fromUtf8(e.what())), {},
                      this);
    }
    DBGrid1->setDataSource(dsGraphs);
    DBGrid1->setColumns({QStringLiteral("TITLE"), QStringLiteral("DATABASE")});
    // Applies the starting module's filter and opens its tables before the handlers are connected,
    // so nothing runs twice.
    grpModulesClick();

    ui::onChecked(moduleButtons, this, [this](int) { grpModulesClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    ui::pressOnEscape(this, btnCancel);
    connect(DBGrid1, &ui::TDBGrid::doubleClicked, this, [this] { btnOKClick(); });
}

// Viewers are deleted first, while the records they read still exist. A viewer inside an MDI frame
// is deleted by deleting its frame; a viewer without a frame is deleted itself.
TfrmGraphs::~TfrmGraphs() {
    // Viewers belong to the selector: they go first, while the records they read still exist.
    for (const auto& viewer : viewers_)
        if (viewer) {
            viewer->detachSelector();
            QWidget* window = frameOf(viewer) ? static_cast<QWidget*>(frameOf(viewer)) : viewer.data();
            delete window;
        }
    // Clears the global only when it points at this form, so it never wipes out a different
    // selector.
    if (frmGraphs == this)
        frmGraphs = nullptr;
    tblGraphs->close();
    // The temporary files are removed only after the catalogue is closed and every viewer, which
    // used these files, has been deleted.
    reports::removeTempTable(TempGraph1Name);
    reports::removeTempTable(TempGraph2Name);
}

int TfrmGraphs::moduleIndex() const {
    // checkedId() returns -1 when no button is checked. Clamping that to 0 (Inventory) keeps the
    // result a valid index into the four-entry arrays.
    return std::max(moduleButtons->checkedId(), 0);
}

void TfrmGraphs::setModuleIndex(int index) {
    if (auto* button = moduleButtons->button(index)) {
        // The group's signals are blocked, so the handler connected in the constructor does not
        // also fire. The module change is applied once, by the explicit grpModulesClick call.
        const QSignalBlocker quiet(moduleButtons);
        button->setChecked(true);
        grpModulesClick();
    }
}

void TfrmGraphs::grpModulesClick() {
    DBGrid1->setFocus();
    const int m = moduleIndex();
    // The query is set only on an open catalogue. For example, module 2 filters on TYPE = "H",
    // taken from kModuleLetters[2].
    if (tblGraphs->active())
        tblGraphs->setQuery(QStringLiteral("TYPE = \"%1\"").arg(QString::fromLatin1(kModuleLetters[m])));
    // Inventory keeps its workstation and item tables open across module changes, opening only the
    // ones not already active. Any other module closes tblGen, renames it (module 2 gives
    // Tasks.dbf), and opens it again under the new name.
    if (m == 0) {
        if (!tblWorkstat->active())
            openQuietly(tblWorkstat, this);
        if (!tblItem->active())
            openQuietly(tblItem, this);
        return;
    }
    tblGen->close();
    tblGen->setTableName(reports::moduleTableName(m));
    openQuietly(tblGen, this);
}

void TfrmGraphs::btnOKClick(bool fromControl) {
    DBGrid1->setFocus();
    // With no catalogue row there is nothing to load or show.
    if (!tblGraphs->active() || tblGraphs->isEmpty())
        return;
    const int m = moduleIndex();
    const QString d = tblGraphs->fieldByName(QStringLiteral("DATABASE"))->asString().trimmed();
    // A loader runs only when the loaded module or data set differs from the chosen row's. The
    // row's trimmed DATABASE field names the set.
    if (!(Data.LoadedModule == m && Data.LoadedDataSet == d)) {
        switch (m) {
            case 0:
                // While module 0's INVENTORY set is loaded, no Inventory loader runs, whatever the
                // chosen row's DATABASE is.
                if (Data.LoadedModule == 0 && Data.LoadedDataSet == QStringLiteral("INVENTORY"))
                    break;
                // For Inventory, the DATABASE text picks the loader. Any value other than these
                // three loads nothing.
                if (d == QStringLiteral("INVENTORY"))
                    reports::LoadInventoryData(Data, this);
                else if (d == QStringLiteral("WORKSTAT"))
                    reports::LoadWorkstatData(Data, this);
                else if (d == QStringLiteral("ITEM"))
                    reports::LoadItemData(Data, this);
                break;
            case 1:
                reports::LoadPurchaseData(Data, this);
                break;
            case 2:
                reports::LoadTasksData(Data, this);
                break;
            case 3:
                reports::LoadTraihistData(Data, this);
                break;
        }
    }
    // With fromControl false, the call only makes sure the data is loaded and opens no viewer.
    if (fromControl)
        reports::ShowGraphViewer(this, currentGraphNum());
}

void TfrmGraphs::btnCancelClick() {
    closeForm();
}

int TfrmGraphs::currentGraphNum() const {
    // Each current... method returns a default when there is no row: 0 here, an empty title, or
    // display 1.
    return tblGraphs->active() && !tblGraphs->isEmpty()
               ? tblGraphs->fieldByName(QStringLiteral("GRAPH_NUM"))->asInteger()
               : 0;
}

QString TfrmGraphs::currentTitle() const {
    return tblGraphs->active() && !tblGraphs->isEmpty()
               ? tblGraphs->fieldByName(QStringLiteral("TITLE"))->asString().trimmed()
               : QString();
}

int TfrmGraphs::currentDisplay() const {
    return tblGraphs->active() && !tblGraphs->isEmpty()
               ? tblGraphs->fieldByName(QStringLiteral("DISPLAY"))->asInteger()
               : 1;
}

QList<TfrmGraphViewer*> TfrmGraphs::viewers() const {
    QList<TfrmGraphViewer*> list;
    for (const auto& v : viewers_)
        if (v)
            list.append(v.data());
    return list;
}

void TfrmGraphs::addViewer(TfrmGraphViewer* viewer) {
    viewers_.append(viewer);
}

void TfrmGraphs::closeForm() {
    // Inside an MDI frame, the frame is closed, which also closes and deletes the form it holds.
    if (QMdiSubWindow* frame = frameOf(this))
        frame->close();
    else
        close();
}

void TfrmGraphs::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every time the form is shown, its frame goes back to the area's top left corner at 400 by
    // 300 pixels.
    if (QMdiSubWindow* frame = frameOf(this))
        frame->setGeometry(0, 0, 400, 300);
}

void TfrmGraphs::closeEvent(QCloseEvent* event) {
    tblGraphs->close();
    // The records are released when the selector closes. Each viewer made by ShowGraphViewer works
    // on its own copy of Data.
    Data.PrimaryRecords.clear();
    Data.ItemRecords.clear();
    Data.WorkOrders.clear();
    QWidget::closeEvent(event);
}

bool TfrmGraphs::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The key press is consumed, so the grid does not also act on Enter.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            btnOKClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace reports {

TfrmGraphs* graphSelector() {
    return frmGraphs.data();
}

QString moduleTableName(int module) {
    // An out-of-range module gives an empty name, as module 0 does.
    return module >= 0 && module < 4 ? QString::fromLatin1(kModuleTables[module]) : QString();
}

void ShowGraphSelector(QWidget* owner) {
    // At most one selector exists. An existing one is shown and activated, inside its MDI area
    // when it has one.
    if (frmGraphs) {
        if (QMdiSubWindow* frame = frameOf(frmGraphs)) {
            frame->show();
            if (frame->mdiArea())
                frame->mdiArea()->setActiveSubWindow(frame);
        } else {
            frmGraphs->show();
            frmGraphs->raise();
            frmGraphs->activateWindow();
        }
        return;
    }
    // Four-digit years in every date expression and text from here on, as the selector needs.
    xbase::setCentury(true);
    auto* form = new TfrmGraphs;
    // A form whose temporary tables failed is deleted before it is ever shown, and frmGraphs stays
    // unset.
    if (!form->created()) {
        delete form;
        return;
    }
    frmGraphs = form;
    showChildForm(owner, form);
}

}  // namespace reports
