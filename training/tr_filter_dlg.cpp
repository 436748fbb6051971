#include "training/tr_filter_dlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/busy_cursor.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/ui/button_row.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"
#include "training/dm_training.h"
#include "training/people_filter.h"

using training::dmTraining;

namespace {

ui::TDBLookupComboPlus* lookupBox(QWidget* parent, data::TDataSource* source, const QString& field,
                                  const QString& display = {}) {
    auto* box = new ui::TDBLookupComboPlus(parent);
    box->setLookupSource(source);
    box->setLookupField(field);
    if (!display.isEmpty())
        box->setLookupDisplay(display);
    // A filter value need not be in the code table: it narrows the list, it adds nothing.
    box->setCheckNotInList(false);
    return box;
}

QString userFieldCaption(const char* field) {
    data::TTable* user = dmTraining->tblUSER;
    if (!user->active() || user->isEmpty())
        return QString::fromLatin1(field);
    user->first();
    const QString caption = user->fieldByName(QString::fromLatin1(field))->asString().trimmed();
    return caption.isEmpty() ? QString::fromLatin1(field) : caption;
}

}  // namespace

TfrmTRFilterDlg::TfrmTRFilterDlg(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmTRFilterDlg"));
    setWindowTitle(QStringLiteral("Training Filter"));
    tblDeptNum.setDatabaseName(dmTraining->dataDirectory());
    tblDeptNum.setTableName(QStringLiteral("DEPT"));
    tblDeptNum.setIndexName(QStringLiteral("DEPT_NUM"));
    tblDeptNum.setReadOnly(true);
    tblDeptNum.open();

    auto* form = new QFormLayout;
    lblDeptNum = new QLabel(QStringLiteral("Dept. #"), this);
    cboDeptNum = lookupBox(this, &dsDeptNum, QStringLiteral("DEPT_NUM"));
    form->addRow(lblDeptNum, cboDeptNum);
    lblDept = new QLabel(QStringLiteral("Dept. Name"), this);
    cboDept = lookupBox(this, dmTraining->dsDept, QStringLiteral("DEPT"));
    form->addRow(lblDept, cboDept);
    lblLocation = new QLabel(QStringLiteral("Location"), this);
    cboLocation = lookupBox(this, dmTraining->dsLocation, QStringLiteral("LOCATION"));
    form->addRow(lblLocation, cboLocation);
    lblNetwork = new QLabel(QStringLiteral("Network"), this);
    cboNetwork = lookupBox(this, dmTraining->dsNetwork, QStringLiteral("NETWORK"));
    form->addRow(lblNetwork, cboNetwork);
    lblID1 = new QLabel(userFieldCaption("WORK1"), this);
    editID1 = new QLineEdit(this);
    form->addRow(lblID1, editID1);
    lblID2 = new QLabel(userFieldCaption("WORK2"), this);
    editID2 = new QLineEdit(this);
    form->addRow(lblID2, editID2);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto* buttons = ui::rightAlignedButtons({btnOK, btnCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TfrmTRFilterDlg::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmTRFilterDlg::btnCancelClick);
    connect(cboDeptNum, &ui::TDBLookupComboPlus::valueChosen, this,
            [this](const QString& value) { mirrorDept(tblDeptNum, value, QStringLiteral("DEPT"), cboDept); });
    connect(cboDept, &ui::TDBLookupComboPlus::valueChosen, this, [this](const QString& value) {
        mirrorDept(*dmTraining->tblDept, value, QStringLiteral("DEPT_NUM"), cboDeptNum);
    });
    ui::EnterAsTab::install(this);
}

TfrmTRFilterDlg::~TfrmTRFilterDlg() {
    if (controlsDisabled_ && dmTraining)
        dmTraining->tblWorkStat->enableControls();
}

void TfrmTRFilterDlg::mirrorDept(data::TTable& table, const QString& value, const QString& otherField,
                                 ui::TDBLookupComboPlus* other) {
    if (value.trimmed().isEmpty() || !table.active())
        return;
    if (table.findKey({value.trimmed().toUpper()}))
        other->setText(table.fieldByName(otherField)->asString().trimmed());
}

QString TfrmTRFilterDlg::BuildFilterString() {
    training::PeopleCriteria criteria;
    criteria.deptNum = cboDeptNum->text();
    criteria.location = cboLocation->text();
    criteria.network = cboNetwork->text();
    criteria.id1 = editID1->text();
    criteria.id2 = editID2->text();
    filterString_ = training::buildPeopleFilter(criteria);
    return filterString_;
}

void TfrmTRFilterDlg::applyQuery(const QString& condition) {
    dmTraining->apWorkStat->query(condition);
}

void TfrmTRFilterDlg::btnOKClick() {
    BusyCursor busy;
    try {
        applyQuery(BuildFilterString());
    } catch (const std::exception& e) {
        busy.restore();
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
        return;
    }
    if (dmTraining->apWorkStat->queryCount() == 0) {
        busy.restore();
        const ui::MsgButton answer = ui::askConfirmation(
            QStringLiteral("No records match the selected criteria\r\nDo you wish to continue?"),
            ui::mbYes | ui::mbNo, {}, this);
        if (answer != ui::mbYes)
            return;  // the dialog stays open for new criteria
    }
    accept();
}

void TfrmTRFilterDlg::btnCancelClick() {
    cboDeptNum->setText(QString());
    cboDept->setText(QString());
    cboLocation->setText(QString());
    cboNetwork->setText(QString());
    editID1->clear();
    editID2->clear();
    try {
        applyQuery(BuildFilterString());
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
    QDialog::reject();
}

void TfrmTRFilterDlg::reject() {
    // Esc and the close box cancel the filter as the Cancel button does.
    btnCancelClick();
}

void TfrmTRFilterDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!controlsDisabled_) {
        // The list must not repaint while the lookups move through the tables.
        dmTraining->tblWorkStat->disableControls();
        controlsDisabled_ = true;
    }
    cboDeptNum->setFocus();
}

void TfrmTRFilterDlg::hideEvent(QHideEvent* event) {
    if (controlsDisabled_) {
        dmTraining->tblWorkStat->enableControls();
        controlsDisabled_ = false;
    }
    QDialog::hideEvent(event);
}
