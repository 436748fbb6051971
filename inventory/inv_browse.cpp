#include "inventory/inv_browse.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/access_control.h"
#include "core/access_level.h"
#include "core/busy_cursor.h"
#include "inventory/dm_inv.h"
#include "inventory/inv_callouts.h"
#include "inventory/inv_filter.h"
#include "inventory/inv_find.h"
#include "platform/data/errors.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/grid.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/tab_order.h"
#include "platform/ui/mdi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/navigator.h"
#include "platform/xbase/file_names.h"

using inventory::dmInv;

namespace {

const char* const kNotFound = "That record does not exist";

// A workstation the list does not show: hidden by the filter, or not there at all. Looked up on the
// second cursor, which no filter restricts.
QString missingWorkStation(int number) {
    data::TTable* unique = dmInv->tblUniqueWS;
    unique->refresh();
    return unique->findKey({number}) ? QStringLiteral("That Work-Station is not in the current list")
                                     : QString::fromLatin1(kNotFound);
}

data::TTable* workStat() {
    return dmInv->tblWorkStat;
}

// Suspends the list's updates and puts the workstation table back on its name order afterwards.
class ByNumberScope {
public:
    ByNumberScope() {
        workStat()->disableControls();
        workStat()->setIndexName(QStringLiteral("WS_NUM"));
    }
    ~ByNumberScope() {
        try {
            workStat()->setIndexName(QStringLiteral("NAME"));
        } catch (...) {
        }
        workStat()->enableControls();
    }
    ByNumberScope(const ByNumberScope&) = delete;
    ByNumberScope& operator=(const ByNumberScope&) = delete;
};

void showFailure(const std::exception& e, QWidget* parent) {
    ui::showError(QString::fromLocal8Bit(e.what()), {}, parent);
}

// Releases a lock or drops an appended record the list took for a window that did not open.
void settleBack(data::TTable* table) {
    try {
        if (table->state() == data::TDataSetState::dsEdit || table->state() == data::TDataSetState::dsInsert)
            table->cancel();
    } catch (...) {
    }
}

}  // namespace

TfrmInvBrowse::TfrmInvBrowse(const TAccessControl* access, QWidget* parent)
    : QWidget(parent), access_(access) {
    BusyCursor busy;
    setObjectName(QStringLiteral("frmInvBrowse"));
    setWindowTitle(QStringLiteral("Work-Stations"));
    setMinimumWidth(200);

    auto makeButton = [this](const char* caption, const char* name) {
        auto* button = new QPushButton(QString::fromLatin1(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        return button;
    };
    btnPrint = makeButton("&Print", "btnPrint");
    btnFilter = makeButton("Fi&lter", "btnFilter");
    btnFind = makeButton("Fi&nd", "btnFind");
    btnEdit = makeButton("Ed&it", "btnEdit");
    btnAdd = makeButton("&Add", "btnAdd");
    btnClose = makeButton("&Close", "btnClose");
    btnDelete = makeButton("&Delete", "btnDelete");

    DBNavigator1 = new ui::TDBNavigator(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setVisibleButtons({ui::TNavigateBtn::nbFirst, ui::TNavigateBtn::nbPrior,
                                     ui::TNavigateBtn::nbNext, ui::TNavigateBtn::nbLast});
    DBNavigator1->setDataSource(dmInv->dsWorkStat);

    DBGrid1 = new ui::TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setColumns(inventory::TdmInv::workStatColumns());
    DBGrid1->setDataSource(dmInv->dsWorkStat);
    DBGrid1->search()->setInterval(700);

    auto* top = new QHBoxLayout;
    top->addWidget(DBNavigator1);
    top->addStretch();
    top->addWidget(btnPrint);
    top->addWidget(btnFilter);
    top->addWidget(btnFind);
    // The lower buttons stay centred whatever the width.
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    for (QPushButton* button : {btnEdit, btnAdd, btnClose, btnDelete})
        bottom->addWidget(button);
    bottom->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(bottom);

    connect(btnEdit, &QPushButton::clicked, this, &TfrmInvBrowse::btnEditClick);
    connect(DBGrid1, &ui::TDBGrid::recordActivated, this, &TfrmInvBrowse::btnEditClick);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmInvBrowse::btnAddClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmInvBrowse::btnDeleteClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmInvBrowse::btnPrintClick);
    connect(btnFind, &QPushButton::clicked, this, &TfrmInvBrowse::btnFindClick);
    connect(btnFilter, &QPushButton::clicked, this, &TfrmInvBrowse::btnFilterClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    ui::AltOnlyLetters::install(this);
    ui::tabInLayoutOrder(this);

    try {
        workStat()->first();
    } catch (const std::exception&) {
        // An unreadable record shows as an empty row; the list still opens.
    }
    FilterDlg = new TfrmInvFilterDlg(this, dmInv->apWorkStat, dmInv->dataDirectory());
}

TfrmInvBrowse::~TfrmInvBrowse() = default;  // the filter dialog is a child and goes with the window

void TfrmInvBrowse::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!placed_) {
        placed_ = true;
        if (qobject_cast<QMdiSubWindow*>(parentWidget()))
            ui::placeFrame(this, QSize(590, 400));
    }
    const bool readOnly = !access_ || access_->ModuleRight(core::miInventory) == core::alReadOnly;
    btnAdd->setEnabled(!readOnly);
    btnDelete->setEnabled(!readOnly);
}

void TfrmInvBrowse::btnEditClick() {
    data::TTable* table = workStat();
    if (!inventory::workStationWindowRegistered() || table->isEmpty())
        return;
    BusyCursor busy;
    DBGrid1->setFocus();
    try {
        if (!table->tryEdit()) {
            busy.restore();
            ui::showWarning(QString::fromLatin1(data::kRecordInUse), {}, this);
            return;
        }
        inventory::ShowWorkStation(this, 0);
    } catch (const std::exception& e) {
        settleBack(table);
        busy.restore();
        showFailure(e, this);
    }
}

void TfrmInvBrowse::btnAddClick() {
    data::TTable* table = workStat();
    if (!inventory::workStationWindowRegistered())
        return;
    BusyCursor busy;
    DBGrid1->setFocus();
    try {
        table->append();
        inventory::ShowWorkStation(this, 0);
    } catch (const std::exception& e) {
        settleBack(table);
        busy.restore();
        showFailure(e, this);
    }
}

void TfrmInvBrowse::btnDeleteClick() {
    data::TTable* table = workStat();
    DBGrid1->setFocus();
    if (table->isEmpty())
        return;
    try {
        if (!table->tryEdit()) {
            ui::showWarning(QString::fromLatin1(data::kRecordInUse), {}, this);
            return;
        }
    } catch (const std::exception& e) {
        showFailure(e, this);
        return;
    }
    if (ui::askConfirmation(QStringLiteral("Delete record?"), ui::mbOK | ui::mbCancel, {}, this) !=
        ui::mbOK) {
        settleBack(table);  // a declined delete leaves no lock behind
        return;
    }
    // Taken before the delete moves the list on to the next workstation.
    const int wsNum = table->fieldByName(QStringLiteral("WS_NUM"))->asInteger();
    try {
        table->deleteRecord();
    } catch (const data::Abort&) {
        settleBack(table);
        return;
    } catch (const std::exception& e) {
        settleBack(table);
        showFailure(e, this);
        return;
    }
    removeCapturedFiles(wsNum);
}

void TfrmInvBrowse::removeCapturedFiles(int wsNum) {
    const QString base =
        dmInv->dataDirectory() + QStringLiteral("/data/") + QString::number(wsNum) + QStringLiteral(".F");
    for (int k = 1; k <= 10; ++k) {
        const std::string path = xbase::normalizeSeparators((base + QString::number(k)).toStdString());
        QFile::remove(QString::fromStdString(xbase::resolvePath(path).string()));  // missing: skipped
    }
}

void TfrmInvBrowse::btnPrintClick() {
    DBGrid1->setFocus();
    if (workStat()->isEmpty())
        return;
    inventory::PrintInventoryReport(this, workStat()->fieldByName(QStringLiteral("WS_NUM"))->asInteger());
}

void TfrmInvBrowse::btnFindClick() {
    DBGrid1->setFocus();
    bool byNumber = false;
    QString fieldName;
    QString value;
    if (!ShowInvFind(this, byNumber, fieldName, value))
        return;
    if (fieldName.isEmpty())
        return;  // every box was empty: nothing to search
    BusyCursor busy;
    QApplication::processEvents();
    try {
        if (byNumber) {
            bool isNumber = false;
            const int number = value.toInt(&isNumber);
            bool found = false;
            {
                ByNumberScope scope;
                found = isNumber && workStat()->findKey({number});
            }
            if (!found) {
                const QString message =
                    isNumber ? missingWorkStation(number) : QString::fromLatin1(kNotFound);
                busy.restore();
                ui::showInformation(message, {}, this);
                return;
            }
            busy.restore();
            inventory::ShowWorkStation(this, 0);
            return;
        }
        data::TTable* items = dmInv->tblFindItem;
        items->setIndexName(fieldName);
        if (!items->findKey({value.toUpper()})) {
            busy.restore();
            ui::showInformation(QString::fromLatin1(kNotFound), {}, this);
            return;
        }
        const int owner = items->fieldByName(QStringLiteral("WS_NUM"))->asInteger();
        const quint32 itemRecNo = items->recNo();
        bool found = false;
        {
            ByNumberScope scope;
            found = workStat()->findKey({owner});
        }
        if (!found) {
            const QString message = missingWorkStation(owner);
            busy.restore();
            ui::showInformation(message, {}, this);
            return;
        }
        busy.restore();
        inventory::ShowWorkStation(this, itemRecNo);
    } catch (const std::exception& e) {
        busy.restore();
        showFailure(e, this);
    }
}

void TfrmInvBrowse::btnFilterClick() {
    DBGrid1->setFocus();
    workStat()->disableControls();
    FilterDlg->exec();
    workStat()->enableControls();
}
