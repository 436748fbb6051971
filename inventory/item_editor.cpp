#include "inventory/item_editor.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/access_control.h"
#include "core/access_level.h"
#include "core/busy_cursor.h"
#include "inventory/dm_inv.h"
#include "inventory/history_text.h"
#include "inventory/inv_detail.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_dialog.h"

using inventory::dmInv;

namespace {

const char* const kAddToFile = "Do you wish to add this item to your file?";

data::TTable* items() {
    return dmInv->tblWSItem;
}

QString text(const char* field) {
    return items()->fieldByName(QString::fromLatin1(field))->asString();
}

bool editing(data::TTable* table) {
    return table->state() == data::TDataSetState::dsEdit || table->state() == data::TDataSetState::dsInsert;
}

void showFailure(const std::exception& e, QWidget* parent) {
    ui::showError(QString::fromLocal8Bit(e.what()), {}, parent);
}

template <class Control>
Control* bound(QWidget* parent, const char* field) {
    auto* control = new Control(parent);
    control->setObjectName(QStringLiteral("db") + QString::fromLatin1(field));
    control->setDataSource(dmInv->dsWSItem);
    control->setDataField(QString::fromLatin1(field));
    return control;
}

ui::TDBLookupComboPlus* codeCombo(QWidget* parent, const char* field, data::TDataSource* lookup,
                                  const char* lookupField) {
    auto* combo = new ui::TDBLookupComboPlus(parent);
    combo->setObjectName(QStringLiteral("cbo") + QString::fromLatin1(field));
    combo->setDataSource(dmInv->dsWSItem);
    combo->setDataField(QString::fromLatin1(field));
    combo->setLookupSource(lookup);
    combo->setLookupField(QString::fromLatin1(lookupField));
    combo->setNotInListPrompt(QString::fromLatin1(kAddToFile));
    return combo;
}

QString userCaption(int i) {
    try {
        dmInv->tblUSER->refresh();
        if (!dmInv->tblUSER->isEmpty())
            return dmInv->tblUSER->fieldByName(QStringLiteral("ITEM%1").arg(i))->asString().trimmed();
    } catch (const std::exception&) {
    }
    return {};
}

inventory::PickProductFunction& pickProduct() {
    static inventory::PickProductFunction f;
    return f;
}

const TAccessControl* accessOf(QWidget* owner) {
    auto* window = qobject_cast<TfrmInvDetail*>(owner);
    return window ? window->accessControl() : nullptr;
}

}  // namespace

TfrmInvItemEditor::TfrmInvItemEditor(const TAccessControl* access, QWidget* owner)
    : QDialog(owner), access_(access) {
    setObjectName(QStringLiteral("frmInvItemEditor"));
    setWindowTitle(QStringLiteral("Item Information"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QGridLayout;
    int column = 0;
    for (const auto& [field, caption] : {std::pair{"PRODUCT", "Product"}, std::pair{"MANUFACT", "Manufact."},
                                         std::pair{"TYPE", "Type"}, std::pair{"PART_NUM", "Part #"}}) {
        top->addWidget(new QLabel(QString::fromLatin1(caption), this), column, 0);
        top->addWidget(bound<ui::TDBText>(this, field), column++, 1);
    }
    editSerNum = bound<ui::TDBEdit>(this, "SER_NUM");
    editSerNum->setObjectName(QStringLiteral("editSerNum"));
    connect(editSerNum, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const int caret = editSerNum->cursorPosition();
        editSerNum->setText(typed.toUpper());
        editSerNum->setCursorPosition(caret);
    });
    top->addWidget(new QLabel(QStringLiteral("Serial #"), this), column, 0);
    top->addWidget(editSerNum, column, 1);
    layout->addLayout(top);

    pnlFields = new QWidget(this);
    auto* fields = new QGridLayout(pnlFields);
    cboVendor = codeCombo(pnlFields, "VENDOR", dmInv->dsVendor, "COMPANY");
    cboInstaller = codeCombo(pnlFields, "INSTALL_BY", dmInv->dsStaf, "NAME");
    cboMaint = codeCombo(pnlFields, "MAIN_WITH", dmInv->dsVendor, "COMPANY");
    cboLeasor = codeCombo(pnlFields, "LEASOR", dmInv->dsVendor, "COMPANY");
    auto place = [fields, this](int row, int col, const QString& caption, QWidget* control) {
        fields->addWidget(new QLabel(caption, pnlFields), row, col * 2);
        fields->addWidget(control, row, col * 2 + 1);
    };
    place(0, 0, QStringLiteral("Vendor"), cboVendor);
    place(1, 0, QStringLiteral("Installer"), cboInstaller);
    place(2, 0, QStringLiteral("Maint."), cboMaint);
    place(3, 0, QStringLiteral("Leasor"), cboLeasor);
    place(4, 0, QStringLiteral("Price"), bound<ui::TDBEdit>(pnlFields, "PUR_PRI"));
    place(0, 1, QStringLiteral("P.O. Date"), bound<ui::TDBDateEdit>(pnlFields, "PUR_DAT"));
    place(1, 1, QStringLiteral("Install Date"), bound<ui::TDBDateEdit>(pnlFields, "INSTALL_DT"));
    place(2, 1, QStringLiteral("Maint. to Date"), bound<ui::TDBDateEdit>(pnlFields, "MAIN_TO"));
    place(3, 1, QStringLiteral("Lease to Date"), bound<ui::TDBDateEdit>(pnlFields, "LEASE_TO"));
    place(4, 1, QStringLiteral("Maint. Cost"), bound<ui::TDBEdit>(pnlFields, "MAIN_COST"));
    place(0, 2, QStringLiteral("P.O. #"), bound<ui::TDBEdit>(pnlFields, "PO_NUM"));
    place(1, 2, QStringLiteral("Warranty to"), bound<ui::TDBDateEdit>(pnlFields, "WARR_TO"));
    place(2, 2, QStringLiteral("Maint. #"), bound<ui::TDBEdit>(pnlFields, "MAIN_NUM"));
    place(3, 2, QStringLiteral("Lease #"), bound<ui::TDBEdit>(pnlFields, "LEASE_NUM"));
    place(4, 2, QStringLiteral("Lease Cost"), bound<ui::TDBEdit>(pnlFields, "LEASE_COST"));
    // User fields: ITEM1, ITEM3, ITEM5 on the first row, ITEM2, ITEM4, ITEM6 on the second.
    place(5, 0, userCaption(1), bound<ui::TDBEdit>(pnlFields, "MISCTEXT1"));
    place(6, 0, userCaption(2), bound<ui::TDBEdit>(pnlFields, "MISCTEXT2"));
    place(5, 1, userCaption(3), bound<ui::TDBDateEdit>(pnlFields, "MISCDATE1"));
    place(6, 1, userCaption(4), bound<ui::TDBDateEdit>(pnlFields, "MISCDATE2"));
    place(5, 2, userCaption(5), bound<ui::TDBEdit>(pnlFields, "MISCNUM1"));
    place(6, 2, userCaption(6), bound<ui::TDBEdit>(pnlFields, "MISCINT1"));
    memoNote = bound<ui::TDBMemo>(pnlFields, "NOTE");
    fields->addWidget(new QLabel(QStringLiteral("Notes"), pnlFields), 7, 0);
    fields->addWidget(memoNote, 7, 1, 1, 5);
    layout->addWidget(pnlFields, 1);

    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Clicking Cancel does not take the focus, so leaving the serial edit for it tests nothing; Tab
    // still reaches it.
    btnCancel->setFocusPolicy(Qt::TabFocus);
    for (QPushButton* button : {btnOK, btnCancel}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TfrmInvItemEditor::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmInvItemEditor::reject);

    ui::EnterAsTab::install(this)->except(memoNote);
    editSerNum->installEventFilter(this);

    acceptedSerial_ = text("SER_NUM").trimmed();
    editSerNum->setFocus();
}

TfrmInvItemEditor::~TfrmInvItemEditor() = default;

void TfrmInvItemEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    const bool readOnly = !access_ || access_->ModuleRight(core::miInventory) == core::alReadOnly;
    btnOK->setEnabled(!readOnly);
    pnlFields->setEnabled(!readOnly);
    editSerNum->setFocus();
}

bool TfrmInvItemEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editSerNum) {
        if (event->type() == QEvent::FocusOut && !closing_)
            editSerNumExit();
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & Qt::ControlModifier)) {
                skipOnce_ = true;  // moves on without testing the number this once
                focusNextChild();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrmInvItemEditor::editSerNumExit() {
    const QString typed = editSerNum->text().trimmed();
    if (typed.isEmpty() || typed == acceptedSerial_)
        return true;
    BusyCursor busy;
    if (skipOnce_) {
        skipOnce_ = false;
        return true;
    }
    int usedBy = 0;
    try {
        data::TTable* unique = dmInv->tblUniqueSN;
        unique->refresh();
        if (!unique->findKey({typed.toUpper()}) ||
            (items()->state() != data::TDataSetState::dsInsert && unique->recNo() == items()->recNo())) {
            acceptedSerial_ = typed;
            return true;
        }
        usedBy = unique->fieldByName(QStringLiteral("WS_NUM"))->asInteger();
    } catch (const std::exception& e) {
        busy.restore();
        showFailure(e, this);
        return false;
    }
    busy.restore();
    ui::showInformation(QStringLiteral("This Serial Number is in use at W.S. # %1").arg(usedBy), {}, this);
    editSerNum->setFocus();
    return false;
}

void TfrmInvItemEditor::btnOKClick() {
    // The serial number is tested as on leaving it; a number in use is said, and the item is saved all
    // the same.
    editSerNumExit();
    closing_ = true;
    data::TTable* t = items();
    try {
        const bool logged = dmInv->historyLogOn();
        t->updateRecord();
        if (t->state() == data::TDataSetState::dsInsert ||
            (t->state() == data::TDataSetState::dsEdit && t->modified())) {
            const bool isNew = t->state() == data::TDataSetState::dsInsert;
            const QString description =
                (isNew ? QStringLiteral("Add Item: ") : QStringLiteral("Modify Item: ")) +
                inventory::itemLabel(text("PRODUCT"), text("SER_NUM"), text("MISCTEXT1")) +
                (isNew ? QStringLiteral(" TO WS# ") : QStringLiteral(" OF WS# ")) +
                QString::number(t->fieldByName(QStringLiteral("WS_NUM"))->asInteger());
            t->post();
            // Logged once saved, so the log never tells of a change that did not happen.
            if (logged)
                dmInv->appendHistory(description);
        } else if (t->state() == data::TDataSetState::dsEdit) {
            t->cancel();  // nothing changed: the lock goes now
        }
    } catch (const std::exception& e) {
        // The dialog stays open with what was typed, so the user can try again or cancel: closing it
        // would leave changes pending that nothing on screen shows any more.
        closing_ = false;
        showFailure(e, this);
        return;
    }
    accept();
}

void TfrmInvItemEditor::reject() {
    closing_ = true;
    try {
        if (editing(items()))
            items()->cancel();
    } catch (const std::exception&) {
    }
    QDialog::reject();
}

namespace inventory {

void setPickProduct(PickProductFunction pick) {
    pickProduct() = std::move(pick);
}

bool NewItemFromProduct(const QString& product) {
    data::TTable* catalogue = dmInv->tblProduct;
    catalogue->refresh();
    if (!catalogue->findKey({product.trimmed().toUpper()}))
        return false;
    auto from = [catalogue](const char* field) {
        return catalogue->fieldByName(QString::fromLatin1(field))->value();
    };
    const int wsNum = dmInv->tblWorkStat->fieldByName(QStringLiteral("WS_NUM"))->asInteger();
    data::TTable* t = items();
    t->append();
    try {
        t->fieldByName(QStringLiteral("WS_NUM"))->setAsInteger(wsNum);
        t->fieldByName(QStringLiteral("PRODUCT"))->setAsString(product);
        for (const char* field : {"MANUFACT", "PART_NUM", "TYPE", "VENDOR"})
            t->fieldByName(QString::fromLatin1(field))->setValue(from(field));
        t->fieldByName(QStringLiteral("PUR_PRI"))->setValue(from("PRICE"));
        t->fieldByName(QStringLiteral("MAIN_WITH"))->setValue(from("MAINTENANC"));
    } catch (...) {
        t->cancel();
        throw;
    }
    return true;
}

bool AddItem(QWidget* owner) {
    QString product;
    if (!pickProduct() || !pickProduct()(owner, product))
        return false;
    try {
        if (!NewItemFromProduct(product)) {
            ui::showInformation(QStringLiteral("That product is no longer in the catalogue."), {}, owner);
            return false;
        }
    } catch (const std::exception& e) {
        showFailure(e, owner);
        return false;
    }
    // Made on the new record, so that its serial number starts empty.
    return ui::showModal(std::make_unique<TfrmInvItemEditor>(accessOf(owner), owner)) == QDialog::Accepted;
}

bool EditItem(QWidget* owner) {
    return ui::showModal(std::make_unique<TfrmInvItemEditor>(accessOf(owner), owner)) == QDialog::Accepted;
}

}  // namespace inventory
