/*
 * Makes copies of the workstation record current in dmInv->tblWorkStat, each under a number from
 * NextFreeWorkStationNumber, optionally with copies of the item rows dmInv->tblWSItem lists,
 * WS_NUM set to the new number and SER_NUM cleared. New rows are appended through the dialog's own
 * two tables on WORKSTAT.DBF and ITEM.DBF, while the shared item table's controls stay disabled
 * from the constructor to the destructor. btnOKClick takes the source values once, then calls
 * copyOnce for each copy under a progress dialog that can cancel between copies; an exception
 * stops the run but keeps the copies already posted.
 */
#include "inventory/ws_copy.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "core/progress_dlg.h"
#include "inventory/dm_inv.h"
#include "inventory/inv_callouts.h"
#include "inventory/inv_report.h"
#include "inventory/ws_numbering.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/button_row.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_dialog.h"
#include "platform/ui/spin_edit.h"

namespace inventory {

namespace {

// Builds an unopened table on dmInv's data directory, owned by `parent`, so it is freed with the
// dialog.
data::TTable* ownTable(QObject* parent, const char* name) {
    auto* table = new data::TTable(parent);
    table->setDatabaseName(dmInv->dataDirectory());
    table->setTableName(QString::fromLatin1(name));
    return table;
}

// Drops a pending append or edit and swallows any error from doing so, so the original exception
// can be rethrown unchanged.
void cancelQuietly(data::TTable* table) {
    try {
        if (table->state() == data::TDataSetState::dsEdit || table->state() == data::TDataSetState::dsInsert)
            table->cancel();
    } catch (...) {
    }
}

// Sets every stored field of the record being appended to `target` from `values` (indexed like the
// fields of `source`); fields the target does not have are left out.
void copyFields(const data::TTable& source, const QVector<QVariant>& values, data::TTable& target) {
    // The loop stops at the smaller of the field count and the value count; fields are matched by
    // name, so the two tables need not share a field order.
    for (int i = 0; i < source.fieldCount() && i < values.size(); ++i) {
        const data::TField* from = source.field(i);
        if (from->calculated())
            continue;
        if (data::TField* to = target.findField(from->fieldName()); to && !to->calculated())
            to->setValue(values[i]);
    }
}

}  // namespace

// Both own tables open here; an open failure leaves the constructor and ShowCopyWorkStationDialog
// reports it.
TfrmCopyWS::TfrmCopyWS(QWidget* owner) : QDialog(owner), owner_(owner) {
    setObjectName(QStringLiteral("frmCopyWS"));
    setWindowTitle(QStringLiteral("Work-Station Copy Utility"));

    seCopies = new ui::TSpinEdit(this);
    seCopies->setObjectName(QStringLiteral("seCopies"));
    seCopies->setMinMax(1, 9999);
    seCopies->setValue(1);
    cbCopyComponents = new QCheckBox(QStringLiteral("Copy Components"), this);
    cbCopyComponents->setObjectName(QStringLiteral("cbCopyComponents"));
    cbCopyComponents->setChecked(true);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Number of Copies"), seCopies);
    form->addRow(cbCopyComponents);
    auto* buttons = ui::rightAlignedButtons({btnOK, btnCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TfrmCopyWS::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    tblWorkStat2 = ownTable(this, "WORKSTAT.DBF");
    tblWSItem2 = ownTable(this, "ITEM.DBF");
    tblWorkStat2->open();
    tblWSItem2->open();
    // The workstation window's item controls stay as they are while copies are made from its list.
    dmInv->tblWSItem->disableControls();
}

// Pairs with disableControls in the constructor; the check lets the dialog be freed after dmInv is
// gone.
TfrmCopyWS::~TfrmCopyWS() {
    if (dmInv)
        dmInv->tblWSItem->enableControls();
}

// The workstation row is built from the snapshot with WS_NUM overwritten; count_ counts a copy
// once that row is posted, before its items are written. Each item is read again by record number
// from the shared item table, and events are processed between items so the progress dialog keeps
// painting.
void TfrmCopyWS::copyOnce(const QVector<QVariant>& source, const QVector<quint32>& items, int wsNum) {
    try {
        tblWorkStat2->append();
        copyFields(*dmInv->tblWorkStat, source, *tblWorkStat2);
        tblWorkStat2->fieldByName(QStringLiteral("WS_NUM"))->setAsInteger(wsNum);
        tblWorkStat2->post();
    } catch (...) {
        cancelQuietly(tblWorkStat2);
        throw;
    }
    ++count_;
    for (quint32 recno : items) {
        const QVector<QVariant> values = dmInv->tblWSItem->recordValues(recno);
        try {
            tblWSItem2->append();
            copyFields(*dmInv->tblWSItem, values, *tblWSItem2);
            tblWSItem2->fieldByName(QStringLiteral("WS_NUM"))->setAsInteger(wsNum);
            tblWSItem2->fieldByName(QStringLiteral("SER_NUM"))->clear();  // serial numbers are the unit's own
            tblWSItem2->post();
        } catch (...) {
            cancelQuietly(tblWSItem2);
            throw;
        }
        QCoreApplication::processEvents();
    }
}

// Both buttons are disabled first, since processEvents runs during the copies. The source record
// is read once, so every copy gets the same values even if the shared cursor moves. Cancel is
// checked only after a copy finishes; with 3 copies, cancelling during the first gives "1 copies
// made".
void TfrmCopyWS::btnOKClick() {
    btnOK->setEnabled(false);
    btnCancel->setEnabled(false);
    count_ = 0;
    const int copies = seCopies->value();

    auto progress = std::make_unique<core::TProgressDlg>(this);
    progress->SetTitle(QStringLiteral("Copy Workstation"));
    progress->ShowLine2(QStringLiteral("0 Copies Completed"));
    progress->SetProgressMax(copies);
    progress->show();

    data::TTable* source = dmInv->tblWorkStat;
    QVector<QVariant> sourceValues;
    for (int i = 0; i < source->fieldCount(); ++i)
        sourceValues << source->field(i)->value();
    const int sourceNumber = source->fieldByName(QStringLiteral("WS_NUM"))->asInteger();
    QString failure;
    try {
        // The items the window lists now, under its filter and in its order.
        const QVector<quint32> items =
            cbCopyComponents->isChecked() ? dmInv->tblWSItem->recordNumbers() : QVector<quint32>();
        for (int i = 0; i < copies; ++i) {
            // Each copy asks for a fresh number; the search shows its progress in the workstation
            // window's caption.
            const int n = NextFreeWorkStationNumber(owner_);
            copyOnce(sourceValues, items, n);
            progress->StepProgress();
            progress->ShowLine2(QStringLiteral("%1 Copies Completed").arg(count_));
            QCoreApplication::processEvents();
            if (afterCopy)
                afterCopy(*progress, count_);
            if (progress->TakeCancelled())
                break;
        }
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    // The tables are closed and the progress dialog freed before any message, so the messages are
    // not stacked over them.
    tblWorkStat2->close();
    tblWSItem2->close();
    progress.reset();
    // A failure stops the run; the copies made before it stay, and the user learns how many there are.
    if (!failure.isEmpty())
        ui::showError(failure, {}, this);
    // The count is reported after a failure too.
    ui::showInformation(QStringLiteral("%1 copies made of W.S. #%2").arg(count_).arg(sourceNumber), {}, this);
    try {
        dmInv->tblWorkStat->refresh();
    } catch (const std::exception&) {
        // The list catches up at its next refresh.
    }
    accept();
}

// Does nothing without dmInv; a construction error is reported to `owner`, otherwise showModal
// takes ownership of the dialog.
void ShowCopyWorkStationDialog(QWidget* owner) {
    if (!dmInv)
        return;
    std::unique_ptr<TfrmCopyWS> form;
    try {
        form = std::make_unique<TfrmCopyWS>(owner);
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, owner);
        return;
    }
    ui::showModal(std::move(form));
}

// Fills the two callouts so the workstation window can reach the copy utility and the printout.
void registerWorkStationCopyAndPrint() {
    setShowCopyWorkStation(ShowCopyWorkStationDialog);
    setPrintInventoryReport(printWorkStationReport);
}

}  // namespace inventory
