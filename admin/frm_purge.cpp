/*
 * Builds an engine condition for each purge mode and the dialog that applies it. purge() opens the
 * mode's table (and POITEM.DBF for purchase orders), requires it to be modifiable, takes the
 * matching record numbers once through selectRecords, then locks and marks each record deleted,
 * turning the event loop every kPurgeSlice records. For purchase orders, lockLines locks every
 * line of an order before the order is deleted; if one line is in use, the order and all its lines
 * stay. The Show entry points open the table once to report an unmodifiable table before the
 * dialog appears, and each exit path of purge() closes both tables.
 */
#include "admin/frm_purge.h"
#include "admin/record_selection.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "platform/data/apollo.h"
#include "platform/data/errors.h"
#include "platform/data/table.h"
#include "platform/ui/button_row.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/gauge.h"
#include "platform/ui/message_box.h"
#include "platform/xbase/quoting.h"

namespace admin {

namespace {

// What sets one mode apart: the table file, the base condition (null for audit, whose condition
// comes from the workstation number), and the date field the range is tested on.
struct ModeShape {
    const char* table;
    const char* base;
    const char* dateField;
};

// workOrders breaks to the final return, which also answers any value outside the three listed, so
// every input yields a shape.
ModeShape shapeOf(PurgeMode mode) {
    switch (mode) {
        case PurgeMode::audit:
            return {"AUDIT.DBF", nullptr, "AUDIT_DATE"};
        case PurgeMode::poHistory:
            // Only orders whose RECEIVED date is filled in are candidates; COMPLETED plays the
            // same part for work orders.
            return {"PURCHASE.DBF", R"((.NOT.(RECEIVED = CTOD(""))))", "RECEIVED"};
        case PurgeMode::workOrders:
            break;
    }
    return {"TASKS.DBF", R"((.NOT.(COMPLETED = CTOD(""))))", "COMPLETED"};
}

// Dereferences the optional from fromYmd unchecked, so it must be given a valid date;
// purgeCondition calls it only after isValid().
QString dateLiteral(const QDate& d) {
    return QString::fromStdString(xbase::dateLiteral(*xbase::Date::fromYmd(d.year(), d.month(), d.day())));
}

}  // namespace

// Example: audit mode, workstation " 12 ", only a From date set gives "(WS_NUM = 12) .AND.
// (AUDIT_DATE >= literal)"; an empty date edit adds nothing, and "12a" yields nullopt.
std::optional<QString> purgeCondition(PurgeMode mode, const QString& workstation, const QDate& from,
                                      const QDate& to) {
    const ModeShape shape = shapeOf(mode);
    QString condition;
    if (mode == PurgeMode::audit) {
        bool ok = false;
        const qlonglong n = workstation.trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        // The number is written back from its parsed value, so only the digits of a whole number,
        // never the typed text, reach the condition.
        condition = QStringLiteral("(WS_NUM = %1)").arg(n);
    } else {
        condition = QString::fromLatin1(shape.base);
    }
    // Four-digit years: a two-digit year would be read under the engine's century setting.
    if (from.isValid())
        condition += QStringLiteral(" .AND. (%1 >= %2)").arg(shape.dateField, dateLiteral(from));
    if (to.isValid())
        condition += QStringLiteral(" .AND. (%1 <= %2)").arg(shape.dateField, dateLiteral(to));
    return condition;
}

TfrmPurge::TfrmPurge(QWidget* owner) : QDialog(owner) {
    env_ = new data::TApolloEnv({/*deleted*/ true, /*exact*/ false, /*century*/ false}, this);
    Table1 = new data::TTable(this);
    tblPOItem = new data::TTable(this);
    tblPOItem->setTableName(QStringLiteral("POITEM.DBF"));
    Apollo1 = new data::TApollo(Table1, this);
    ApolloItems = new data::TApollo(tblPOItem, this);

    lblWorkStation = new QLabel(QStringLiteral("Enter WorkStation #:"), this);
    edWorkStation = new QLineEdit(this);
    // setText moves the cursor to the end, so the position is saved and restored to keep typing in
    // the middle of the text working.
    connect(edWorkStation, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int at = edWorkStation->cursorPosition();
        edWorkStation->setText(text.toUpper());
        edWorkStation->setCursorPosition(at);
    });
    edFromDate = new ui::TDateEdit(this);
    edToDate = new ui::TDateEdit(this);
    pnlProgress = new QWidget(this);
    Gauge1 = new ui::TGauge(pnlProgress);
    lblProgress = new QLabel(pnlProgress);
    auto* progress = new QVBoxLayout(pnlProgress);
    progress->addWidget(lblProgress);
    progress->addWidget(Gauge1);
    pnlProgress->hide();
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);

    auto* form = new QFormLayout;
    form->addRow(lblWorkStation, edWorkStation);
    form->addRow(QStringLiteral("From Date"), edFromDate);
    form->addRow(QStringLiteral("To Date"), edToDate);
    auto* buttons = ui::rightAlignedButtons({btnOK, btnCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(pnlProgress);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TfrmPurge::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Starts in audit mode so the workstation row shows; showPurge switches to the requested mode
    // before exec().
    setMode(PurgeMode::audit);
}

TfrmPurge::~TfrmPurge() {
    closeTables();
}

void TfrmPurge::setMode(PurgeMode mode) {
    mode_ = mode;
    lblWorkStation->setVisible(mode == PurgeMode::audit);
    edWorkStation->setVisible(mode == PurgeMode::audit);
}

void TfrmPurge::closeTables() {
    Table1->close();
    tblPOItem->close();
}

// The dialog is accepted whatever purge() returns, including -1 after an error or a lock failure.
void TfrmPurge::btnOKClick() {
    purge();
    accept();
}

int TfrmPurge::purge() {
    btnOK->setFocus();
    pnlProgress->show();
    const auto condition = purgeCondition(mode_, edWorkStation->text(), edFromDate->date(), edToDate->date());
    // Reported before any table is opened, so there is nothing to close here.
    if (!condition) {
        ui::showError(QStringLiteral("'%1' is not a valid WorkStation #").arg(edWorkStation->text()), {},
                      this);
        pnlProgress->hide();
        return -1;
    }
    int deleted = 0;
    int keptOrders = 0;
    try {
        Table1->setTableName(QString::fromLatin1(shapeOf(mode_).table));
        Table1->open();
        Table1->requireModifiable();  // said before anything is selected
        if (mode_ == PurgeMode::poHistory) {
            tblPOItem->open();
            tblPOItem->setIndexName(QStringLiteral("PONUM"));
            tblPOItem->requireModifiable();
        }
        const QVector<quint32> selected = selectRecords(*Table1, *condition);
        if (selected.isEmpty()) {
            ui::showInformation(QStringLiteral("No records found for specified filter"), {}, this);
            closeTables();
            return 0;
        }
        lblProgress->setText(QString::number(selected.size()) + QStringLiteral(" records to purge"));
        // Lets the count label paint before the loop begins; inside the loop only non-input events
        // are processed.
        QApplication::processEvents();
        Gauge1->setMaximum(int(selected.size()));
        Gauge1->setProgress(0);
        // The selection is taken once, and purged in slices: between two, the dialog repaints and the
        // program's timers run (the user's input waits).
        int inSlice = 0;
        for (quint32 recno : selected) {
            // Example with 256 per slice: records 1 to 256 go straight through, and the events are
            // turned just before record 257, 513, and so on.
            if (++inSlice > kPurgeSlice) {
                inSlice = 1;
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
            if (!Table1->gotoRecord(recno))
                continue;  // removed by another user meanwhile
            // A locked order stops the whole purge: records already deleted in this run stay
            // marked, and -1 is returned instead of their count.
            if (!Apollo1->rlock(recno)) {
                ui::showWarning(
                    QStringLiteral("Record(s) specified in Date Range are being used, try later..."), {},
                    this);
                closeTables();
                return -1;
            }
            // An order goes with all its lines or not at all: every line is locked before anything of
            // the order is deleted, and a line in use keeps the whole order.
            std::optional<QVector<quint32>> lines;
            if (mode_ == PurgeMode::poHistory) {
                // The lines are looked up by the order number read while the order's record is
                // locked.
                lines = lockLines(Table1->fieldByName("PONUM")->asString());
                if (!lines) {
                    Apollo1->unlock(recno);
                    ++keptOrders;
                    Gauge1->addProgress(1);
                    continue;
                }
            }
            // Only the order, not its lines, is counted in deleted; a line whose record can no
            // longer be reached is skipped.
            Table1->deleteRecord();
            ++deleted;
            if (lines)
                for (quint32 line : *lines)
                    if (tblPOItem->gotoRecord(line))
                        tblPOItem->deleteRecord();
            Gauge1->addProgress(1);
        }
    } catch (const data::Abort&) {
        closeTables();
        return -1;
    } catch (const xbase::Error& e) {
        ui::showError(QString::fromStdString(e.what()), {}, this);
        closeTables();
        pnlProgress->hide();
        return -1;
    }
    // The return value counts orders or records deleted, never lines.
    Gauge1->setProgress(0);
    QString complete = QStringLiteral("Purge Complete");
    if (keptOrders)
        complete += QStringLiteral("\n\n%1 order(s) were kept with all their lines because a line is in use.")
                        .arg(keptOrders);
    ui::showInformation(complete, {}, this);
    closeTables();
    pnlProgress->hide();
    return deleted;
}

// An order with no lines returns an empty list rather than nullopt, so the order itself is still
// purged. On failure only the lines this call locked are released; the caller unlocks the order.
std::optional<QVector<quint32>> TfrmPurge::lockLines(const QString& poNum) {
    const QString key = poNum.trimmed().toUpper();
    // The order number enters only as a literal; string comparison is not exact, so the query also
    // yields longer numbers that begin with it ("10" for "1"), which the exact test below skips.
    ApolloItems->query(
        QString::fromStdString(xbase::stringCondition("UPPER(PONUM)", "=", key.toStdString())));
    QVector<quint32> locked;
    for (quint32 recno : tblPOItem->recordNumbers()) {
        if (!tblPOItem->gotoRecord(recno))
            continue;
        if (tblPOItem->fieldByName("PONUM")->asString().trimmed().toUpper() != key)
            continue;
        if (!ApolloItems->rlock(recno)) {
            for (quint32 done : locked)
                ApolloItems->unlock(done);
            return std::nullopt;
        }
        locked << recno;
    }
    return locked;
}

namespace {

// A DataError, such as a table that cannot be modified, is shown and no dialog opens; any other
// exception is swallowed and the dialog opens, so purge() meets and reports that failure itself.
// The probe table is closed before the dialog opens its own.
void showPurge(QWidget* owner, PurgeMode mode, const QString& caption) {
    // A table that cannot be changed here is said before anything is asked.
    data::TTable table;
    table.setTableName(QString::fromLatin1(shapeOf(mode).table));
    try {
        table.open();
        table.requireModifiable();
    } catch (const data::DataError& e) {
        ui::showError(QString::fromUtf8(e.what()), {}, owner);
        return;
    } catch (const std::exception&) {
        // any other failure to open is the purge's own to report
    }
    table.close();
    TfrmPurge dialog(owner);
    dialog.setWindowTitle(caption);
    dialog.setMode(mode);
    dialog.exec();
}

}  // namespace

void ShowAuditPurge(QWidget* owner) {
    showPurge(owner, PurgeMode::audit, QStringLiteral("Audit Purge"));
}

void ShowPOHistoryPurge(QWidget* owner) {
    showPurge(owner, PurgeMode::poHistory, QStringLiteral("PO History Purge"));
}

void ShowWorkOrderPurge(QWidget* owner) {
    showPurge(owner, PurgeMode::workOrders, QStringLiteral("Work Order Purge"));
}

}  // namespace admin
