#include "purchasing/po_filter_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/busy_cursor.h"
#include "core/currency_edit.h"
#include "platform/data/apollo.h"
#include "platform/ui/button_row.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"
#include "purchasing/dm_po.h"

namespace purchasing {

TfrmFilterDlg::TfrmFilterDlg(QWidget* owner, TdmPO* module) : QDialog(owner), module_(module) {
    setObjectName(QStringLiteral("frmFilterDlg"));
    setWindowTitle(QStringLiteral("Purchase Order Filter"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    editPONUM = new QLineEdit(this);
    editPONUM->setMaxLength(15);
    connect(editPONUM, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int cursor = editPONUM->cursorPosition();
        editPONUM->setText(text.toUpper());
        editPONUM->setCursorPosition(cursor);
    });

    module_->tblStaf->setIndexName(QStringLiteral("NAME"));
    cboVendor = new ui::TDBLookupComboPlus(this);
    cboVendor->setLookupSource(module_->dsVend);
    cboVendor->setLookupField(QStringLiteral("COMPANY"));
    cboVendor->setCheckNotInList(false);  // a filter looks for values, it adds none
    cboATTN = new ui::TDBLookupComboPlus(this);
    cboATTN->setLookupSource(module_->dsStaf);
    cboATTN->setLookupField(QStringLiteral("NAME"));
    cboATTN->setCheckNotInList(false);

    cboOPER = new QComboBox(this);
    cboOPER->addItems(amountOperators());
    cboOPER->setCurrentIndex(-1);
    ceditAMOUNT = new core::TCurrencyEdit(this);
    ceditAMOUNT->setAccessibleName(QStringLiteral("Amount value"));  // "Amount" captions the comparison
    ceditAMOUNT->setDisplayFormat(QStringLiteral("0.00"));
    ceditAMOUNT->setSuppressZero(true);
    connect(ceditAMOUNT, &core::TCurrencyEdit::exited, this, &TfrmFilterDlg::ceditAMOUNTExit);

    deditFROM = new ui::TDateEdit(this);
    deditTO = new ui::TDateEdit(this);

    BtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BtnOK->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setAutoDefault(false);
    connect(BtnOK, &QPushButton::clicked, this, &TfrmFilterDlg::BtnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmFilterDlg::btnCancelClick);

    auto* grid = new QGridLayout;
    auto label = [this](const char* text) { return new QLabel(QString::fromLatin1(text), this); };
    grid->addWidget(label("P.O. #"), 0, 0);
    grid->addWidget(editPONUM, 0, 1, 1, 2);
    grid->addWidget(label("Vendor"), 1, 0);
    grid->addWidget(cboVendor, 1, 1, 1, 2);
    grid->addWidget(label("Attn:"), 2, 0);
    grid->addWidget(cboATTN, 2, 1, 1, 2);
    grid->addWidget(label("Amount"), 3, 0);
    grid->addWidget(cboOPER, 3, 1);
    grid->addWidget(ceditAMOUNT, 3, 2);
    grid->addWidget(label("From"), 4, 0);
    grid->addWidget(deditFROM, 4, 1, 1, 2);
    grid->addWidget(label("To"), 5, 0);
    grid->addWidget(deditTO, 5, 1, 1, 2);
    auto* buttons = ui::rightAlignedButtons({BtnOK, btnCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    ui::EnterAsTab::install(this);
}

TfrmFilterDlg::~TfrmFilterDlg() {
    if (paused_)  // freed while shown: the list's grid must not stay frozen
        module_->tblPurch->enableControls();
}

POFilterCriteria TfrmFilterDlg::criteria() const {
    POFilterCriteria c;
    c.poNum = editPONUM->text();
    c.vendor = cboVendor->text();
    c.attn = cboATTN->text();
    c.oper = cboOPER->currentIndex() >= 0 ? cboOPER->currentText() : QString();
    c.amount = ceditAMOUNT->value();
    c.from = deditFROM->date();
    c.to = deditTO->date();
    return c;
}

void TfrmFilterDlg::BuildFilter() {
    filter_ = buildPOFilter(base_, criteria());
}

QString TfrmFilterDlg::GetFilter() {
    BuildFilter();
    return filter_;
}

bool TfrmFilterDlg::applyFilter() {
    try {
        module_->apPurch->query(filter_);
        return true;
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
        return false;
    }
}

void TfrmFilterDlg::BtnOKClick() {
    BusyCursor busy;
    // An amount still being typed counts as entered.
    if (ceditAMOUNT->hasFocus())
        ceditAMOUNT->setValue(core::TCurrencyEdit::readValue(ceditAMOUNT->text()));
    BuildFilter();
    if (!applyFilter())
        return;
    if (module_->tblPurch->isEmpty()) {
        busy.restore();
        if (ui::askConfirmation(
                QStringLiteral("No records match the selected criteria\r\nDo you wish to continue?"),
                ui::mbYes | ui::mbNo, {}, this) != ui::mbYes)
            return;
    }
    accept();
}

void TfrmFilterDlg::btnCancelClick() {
    editPONUM->clear();
    cboVendor->setText({});
    cboATTN->setText({});
    cboOPER->setCurrentIndex(-1);
    ceditAMOUNT->setValue(0);
    deditFROM->clear();
    deditTO->clear();
    BuildFilter();
    applyFilter();
    QDialog::reject();
}

void TfrmFilterDlg::reject() {
    btnCancelClick();
}

void TfrmFilterDlg::ceditAMOUNTExit() {
    if (ceditAMOUNT->value() == 0)
        cboOPER->setCurrentIndex(-1);
}

void TfrmFilterDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!paused_) {
        module_->tblPurch->disableControls();
        paused_ = true;
    }
    editPONUM->setFocus();
}

void TfrmFilterDlg::hideEvent(QHideEvent* event) {
    if (paused_) {
        paused_ = false;
        module_->tblPurch->enableControls();
    }
    QDialog::hideEvent(event);
}

}  // namespace purchasing
