/*
 * Builds the audit-history query and the two windows that use it. ExamineAuditHistory runs the
 * modal range dialog, which lists workstations from WORKSTAT.DBF. On OK the dialog turns the dates
 * and the workstation text into an xBase filter through auditHistoryFilter. ShowAuditHistory then
 * applies that filter to AUDIT.DBF in a read-only grid. Each grid row's Name is computed by
 * seeking the row's WS_NUM in WORKSTAT.DBF on its WS_NUM tag.
 */
#include "inventory/audit_history.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "core/busy_cursor.h"
#include "core/main_form.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/ui/button_row.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/grid.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/mdi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_dialog.h"
#include "platform/xbase/date.h"
#include "platform/xbase/quoting.h"

namespace inventory {

namespace {

// The engine environment lasts only for this call. The table is opened read-only, and the index
// tag, when given, is set after the open.
void openTable(data::TTable& table, const QString& directory, const char* name, const char* tag = nullptr) {
    data::TApolloEnv env(data::TApolloEnv::Settings{true, false, false});
    table.setDatabaseName(directory);
    table.setTableName(QString::fromLatin1(name));
    table.setReadOnly(true);
    table.open();
    if (tag)
        table.setIndexName(QString::fromLatin1(tag));
}

// Both an invalid QDate and a date that fromYmd rejects fall back to the literal of a default
// xbase::Date.
QString dateLiteral(const QDate& date) {
    const std::optional<xbase::Date> d =
        date.isValid() ? xbase::Date::fromYmd(date.year(), date.month(), date.day()) : std::nullopt;
    return QString::fromStdString(xbase::dateLiteral(d.value_or(xbase::Date())));
}

}  // namespace

// Example: 1 to 31 March with " 12 " gives the date range followed by ".and. (ws_num = 12)". With
// "12a" the result is empty, and the dialog then warns.
std::optional<QString> auditHistoryFilter(const QDate& from, const QDate& to, const QString& wsNumText) {
    // The dates go in with four-digit years, so the range means the same whatever the century setting.
    QString filter =
        QStringLiteral("(audit_date >= %1).and.(audit_date <= %2)").arg(dateLiteral(from), dateLiteral(to));
    const QString number = wsNumText.trimmed();
    if (!number.isEmpty()) {
        // Only a number enters the query: whatever else was typed cannot change what it does.
        bool ok = false;
        const qint64 n = number.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        // The number is written from the parsed value, so "007" goes in as 7.
        filter += QStringLiteral(".and. (ws_num = %1)").arg(n);
    }
    return filter;
}

TfrmAuditHistOpt::TfrmAuditHistOpt(QWidget* owner, const QString& dataDirectory) : QDialog(owner) {
    setObjectName(QStringLiteral("frmAuditHistOpt"));
    setWindowTitle(QStringLiteral("Audit History Range"));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    // A failed open throws out of the constructor, and ExamineAuditHistory reports it.
    openTable(tblWorkStat, dataDirectory, "WORKSTAT.DBF", "WS_NUM");
    // findField may return null, so a missing column just keeps its own label.
    if (data::TField* number = tblWorkStat.findField(QStringLiteral("WS_NUM")))
        number->setDisplayLabel(QStringLiteral("W.S. #"));
    if (data::TField* name = tblWorkStat.findField(QStringLiteral("NAME")))
        name->setDisplayLabel(QStringLiteral("Name"));

    lblWSNum = new QLabel(QStringLiteral("WorkStation #"), this);
    cboWSNum = new ui::TDBLookupComboPlus(this);
    cboWSNum->setObjectName(QStringLiteral("cboWSNum"));
    cboWSNum->setCheckNotInList(false);  // a range never adds workstations
    cboWSNum->setLookupSource(&dsWorkStat);
    cboWSNum->setLookupField(QStringLiteral("WS_NUM"));
    cboWSNum->setLookupDisplay(QStringLiteral("WS_NUM;NAME"));
    // Empty text means every workstation, until the user picks one.
    cboWSNum->setText(QString());
    lblWSNum->setBuddy(cboWSNum);

    lblFrom = new QLabel(QStringLiteral("From"), this);
    deFrom = new ui::TDateEdit(this);
    deFrom->setObjectName(QStringLiteral("deFrom"));
    // Both dates start at today, so an immediate OK shows only today's changes.
    deFrom->setDate(QDate::currentDate());
    lblTo = new QLabel(QStringLiteral("To"), this);
    deTo = new ui::TDateEdit(this);
    deTo->setObjectName(QStringLiteral("deTo"));
    deTo->setDate(QDate::currentDate());

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &TfrmAuditHistOpt::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(lblWSNum, 0, 0);
    grid->addWidget(cboWSNum, 0, 1);
    grid->addWidget(lblFrom, 1, 0);
    grid->addWidget(deFrom, 1, 1);
    grid->addWidget(lblTo, 2, 0);
    grid->addWidget(deTo, 2, 1);
    auto* buttons = ui::rightAlignedButtons({btnOK, btnCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

TfrmAuditHistOpt::~TfrmAuditHistOpt() = default;

// A workstation text that is not a number is the only thing refused. The dates are used as they
// stand, so a From after To gives an empty list rather than a warning.
void TfrmAuditHistOpt::btnOKClick() {
    const std::optional<QString> filter = auditHistoryFilter(deFrom->date(), deTo->date(), cboWSNum->text());
    if (!filter) {
        ui::showWarning(QStringLiteral("Please select a valid Work-Station"), {}, this);
        cboWSNum->setFocus();
        return;
    }
    filter_ = *filter;
    accept();
}

TfrmAuditHistory::TfrmAuditHistory(QWidget* parent, const QString& dataDirectory) : QWidget(parent) {
    setObjectName(QStringLiteral("frmAuditHistory"));
    setWindowTitle(QStringLiteral("Audit History (Press Escape to Exit)"));
    openTable(tblWorkStat, dataDirectory, "WORKSTAT.DBF", "WS_NUM");
    // Name is not stored in AUDIT.DBF. Each row fills it by seeking its WS_NUM in WORKSTAT.DBF,
    // which is why that table is opened first on its WS_NUM tag. A number with no workstation
    // shows a blank name.
    tblAudit.addCalcField(QStringLiteral("Name"), data::TFieldType::ftString, 50);
    tblAudit.OnCalcFields = [this](data::TTable& audit) {
        const int n = audit.fieldByName(QStringLiteral("WS_NUM"))->asInteger();
        const bool found = tblWorkStat.findKey({n});
        audit.fieldByName(QStringLiteral("Name"))
            ->setAsString(found ? tblWorkStat.fieldByName(QStringLiteral("NAME"))->asString().trimmed()
                                : QString());
    };
    openTable(tblAudit, dataDirectory, "AUDIT.DBF");
    // Labels for six of the seven grid columns; OLD_VALUE keeps the label the table gives it.
    const struct {
        const char* field;
        const char* label;
    } columns[] = {{"Name", "Name"},   {"FIELD", "Field"},     {"NEW_VALUE", "New Value"},
                   {"WS_NUM", "WS #"}, {"AUDIT_DATE", "Date"}, {"AUDIT_TIME", "Time"}};
    for (const auto& c : columns)
        tblAudit.fieldByName(QString::fromLatin1(c.field))->setDisplayLabel(QString::fromLatin1(c.label));

    grdAudit = new ui::TDBGrid(this);
    grdAudit->setObjectName(QStringLiteral("grdAudit"));
    grdAudit->setDataSource(&dsAudit);
    grdAudit->setEditable(false);
    grdAudit->setColumns({QStringLiteral("Name"), QStringLiteral("FIELD"), QStringLiteral("OLD_VALUE"),
                          QStringLiteral("NEW_VALUE"), QStringLiteral("WS_NUM"), QStringLiteral("AUDIT_DATE"),
                          QStringLiteral("AUDIT_TIME")});
    // The filter sits on the grid itself, so Escape is caught while the grid has the focus.
    grdAudit->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grdAudit);
    resize(590, 400);
}

// The audit table is closed before the workstation table that its calculated field reads.
TfrmAuditHistory::~TfrmAuditHistory() {
    tblAudit.close();
    tblWorkStat.close();
}

// Only Escape in the grid is consumed; every other event goes on to the base class.
bool TfrmAuditHistory::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grdAudit && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        closeWindow();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Inside an MDI frame, closing the frame takes this widget with it. A free-standing window closes
// itself.
void TfrmAuditHistory::closeWindow() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

// The form is built with no parent and held by a unique_ptr until its filter is set. A failure in
// either step deletes the form and returns null after the message.
TfrmAuditHistory* ShowAuditHistory(QWidget* owner, const QString& filter, const QString& dataDirectory) {
    BusyCursor busy;
    std::unique_ptr<TfrmAuditHistory> form;
    try {
        form = std::make_unique<TfrmAuditHistory>(nullptr, dataDirectory);
        form->tblAudit.setQuery(filter);
    } catch (const std::exception& e) {
        busy.restore();
        ui::showError(QString::fromLocal8Bit(e.what()), {}, owner);
        return nullptr;
    }
    TfrmAuditHistory* shown = form.release();
    // Walks up from owner to the first main form. The form is handed to it as an MDI child, placed
    // at 590x400 only when addChild accepts it, and returned either way.
    for (QWidget* w = owner; w; w = w->parentWidget())
        if (auto* main = dynamic_cast<TfrmMainForm*>(w)) {
            if (main->addChild(shown))
                ui::placeFrame(shown, QSize(590, 400));
            return shown;
        }
    // Without a main form, it becomes a top-level window over owner that deletes itself when
    // closed.
    shown->setParent(owner, Qt::Window);
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->show();
    return shown;
}

void ExamineAuditHistory(QWidget* owner, const QString& dataDirectory) {
    std::unique_ptr<TfrmAuditHistOpt> dialog;
    try {
        // The constructor opens WORKSTAT.DBF, so its failure is reported here and no dialog is
        // shown.
        dialog = std::make_unique<TfrmAuditHistOpt>(owner, dataDirectory);
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, owner);
        return;
    }
    QString filter;
    // The filter is copied out in showModal's callback, and the history is opened only when the
    // dialog ends with OK.
    if (ui::showModal(std::move(dialog), {}, [&](TfrmAuditHistOpt& d) { filter = d.filter(); }) ==
        QDialog::Accepted)
        ShowAuditHistory(owner, filter, dataDirectory);
}

}  // namespace inventory
