#include "helpdesk/hd_filter_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "core/busy_cursor.h"
#include "core/ws_selector.h"
#include "helpdesk/dm_hd.h"
#include "platform/data/apollo.h"
#include "platform/data/table.h"
#include "platform/ui/button_row.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/tab_order.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"

using helpdesk::dmHD;

namespace {

ui::TDBLookupComboPlus* lookupBox(QWidget* parent, const char* name, data::TDataSource* source,
                                  const char* field, const char* display = nullptr) {
    auto* box = new ui::TDBLookupComboPlus(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setLookupSource(source);
    box->setLookupField(QString::fromLatin1(field));
    if (display)
        box->setLookupDisplay(QString::fromLatin1(display));
    box->setCheckNotInList(false);  // a criterion, not a value to keep
    return box;
}

}  // namespace

TfrmHDFilterDlg::TfrmHDFilterDlg(QWidget* owner, bool assigneeFixed) : QDialog(owner) {
    setObjectName(QStringLiteral("frmHDFilterDlg"));
    setWindowTitle(QStringLiteral("Work Order Filter"));
    editName = new QLineEdit(this);
    editName->setObjectName(QStringLiteral("editName"));
    SpeedButton1 = new QPushButton(QStringLiteral("&Requested"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    cboRespons = lookupBox(this, "cboRespons", dmHD->dsStaf, "NAME");
    cboPriority = lookupBox(this, "cboPriority", dmHD->dsPriority, "PRIORITY");
    cboType = lookupBox(this, "cboType", dmHD->dsTaskType, "TYPE");
    cboDept_num = lookupBox(this, "cboDept_num", dmHD->dsDept, "DEPT_NUM", "DEPT_NUM;DEPT");
    deditFrom = new ui::TDateEdit(this);
    deditFrom->setObjectName(QStringLiteral("deditFrom"));
    deditTo = new ui::TDateEdit(this);
    deditTo->setObjectName(QStringLiteral("deditTo"));
    BtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    BtnOK->setAutoDefault(false);
    btnCancel->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(SpeedButton1, 0, 0);
    grid->addWidget(editName, 0, 1, 1, 3);
    auto row = [&](int r, int c, const char* label, QWidget* control) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), this), r, c);
        grid->addWidget(control, r, c + 1);
    };
    row(1, 0, "Responsible", cboRespons);
    row(1, 2, "Priority", cboPriority);
    row(2, 0, "Type", cboType);
    row(2, 2, "Dept. #", cboDept_num);
    row(3, 0, "From", deditFrom);
    row(3, 2, "To", deditTo);
    auto* buttons = ui::rightAlignedButtons({BtnOK, btnCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // FormCreate: a user who sees only his own orders cannot choose another assignee.
    cboRespons->setEnabled(!assigneeFixed);
    ui::EnterAsTab::install(this);
    ui::tabInLayoutOrder(this);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmHDFilterDlg::SpeedButton1Click);
    connect(BtnOK, &QPushButton::clicked, this, &TfrmHDFilterDlg::BtnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmHDFilterDlg::btnCancelClick);
}

helpdesk::WorkOrderCriteria TfrmHDFilterDlg::criteria() const {
    helpdesk::WorkOrderCriteria c;
    c.respons = cboRespons->isEnabled() ? cboRespons->text() : QString();
    c.requestor = editName->text();
    c.priority = cboPriority->text();
    c.type = cboType->text();
    c.deptNum = cboDept_num->text();
    c.from = deditFrom->date();
    c.to = deditTo->date();
    return c;
}

void TfrmHDFilterDlg::BuildFilter() {
    Filter = helpdesk::buildWorkOrderFilter(Base, criteria());
}

QString TfrmHDFilterDlg::GetFilter() {
    BuildFilter();
    return Filter;
}

void TfrmHDFilterDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!updatesOff_ && dmHD) {
        dmHD->tblTasks->disableControls();  // the list does not follow each query while the dialog is open
        updatesOff_ = true;
    }
    editName->setFocus();
}

void TfrmHDFilterDlg::hideEvent(QHideEvent* event) {
    if (updatesOff_ && dmHD)
        dmHD->tblTasks->enableControls();
    updatesOff_ = false;
    QDialog::hideEvent(event);
}

void TfrmHDFilterDlg::SpeedButton1Click() {
    QString name;
    if (SelectWorkStation(this, name) >= 0)
        editName->setText(name);
}

void TfrmHDFilterDlg::BtnOKClick() {
    BusyCursor busy;
    BuildFilter();
    try {
        if (Filter.isEmpty()) {
            dmHD->queryTasks(Base);
        } else {
            dmHD->queryTasks(Filter);
            if (dmHD->apTasks->queryCount() == 0) {
                busy.restore();
                const auto answer = ui::askConfirmation(
                    QStringLiteral("No records match the selected criteria\nDo you wish to continue?"),
                    ui::mbYes | ui::mbNo, {}, this);
                if (answer != ui::mbYes)
                    return;  // the dialog stays open; the empty result stays until the criteria change
            }
        }
    } catch (const std::exception& error) {
        busy.restore();
        ui::showError(QString::fromUtf8(error.what()), {}, this);
        return;
    }
    accept();
}

void TfrmHDFilterDlg::btnCancelClick() {
    {
        BusyCursor busy;
        editName->clear();
        for (ui::TDBLookupComboPlus* box : {cboRespons, cboPriority, cboType, cboDept_num})
            box->setText(QString());
        deditFrom->clear();
        deditTo->clear();
        BuildFilter();
        try {
            dmHD->queryTasks(Base);
        } catch (const std::exception& error) {
            busy.restore();
            ui::showError(QString::fromUtf8(error.what()), {}, this);
        }
    }
    QDialog::reject();
}

void TfrmHDFilterDlg::reject() {
    btnCancelClick();  // Escape presses Cancel
}
