#include "purchasing/po_item_editor.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "core/access_control.h"
#include "core/busy_cursor.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/button_row.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_dialog.h"
#include "purchasing/dm_po.h"
#include "purchasing/po_receive.h"
#include "purchasing/table_access.h"

namespace purchasing {

namespace {

ProductPicker& picker() {
    static ProductPicker current;
    return current;
}

const QString kCaption = QStringLiteral("Edit Item for Purchase Order ");

}  // namespace

ProductPicker setProductPicker(ProductPicker newPicker) {
    ProductPicker previous = std::move(picker());
    picker() = std::move(newPicker);
    return previous;
}

bool PickProduct(QWidget* owner, QString& productName, const QString& vendor) {
    return picker() && picker()(owner, productName, vendor);
}

TfrmPOItemEditor::TfrmPOItemEditor(QWidget* owner, TdmPO* module, TAccessControl* access)
    : QDialog(owner), module_(module ? module : dmPO), access_(access) {
    setObjectName(QStringLiteral("frmPOItemEditor"));
    setWindowTitle(kCaption);
    data::TDataSource* lines = module_->dsPOItem;

    pnlFields = new QWidget(this);
    dcboPRODUCT = new ui::TDBLookupComboPlus(pnlFields);
    dcboPRODUCT->setDataSource(lines);
    dcboPRODUCT->setDataField(QStringLiteral("PRODUCT"));
    dcboPRODUCT->setLookupSource(module_->dsProduct);
    dcboPRODUCT->setLookupField(QStringLiteral("PRODUCT"));
    // A name that is not in the catalogue is kept as typed and fills nothing in.
    dcboPRODUCT->setCheckNotInList(false);
    connect(dcboPRODUCT, &QComboBox::editTextChanged, this, [this] { dcboPRODUCTChange(); });
    connect(dcboPRODUCT, &QComboBox::currentIndexChanged, this, [this] { dcboPRODUCTChange(); });
    dcboPRODUCT->installEventFilter(this);

    auto bound = [&](const char* field) {
        auto* edit = new ui::TDBEdit(pnlFields);
        edit->setDataSource(lines);
        edit->setDataField(QString::fromLatin1(field));
        return edit;
    };
    EditPart_num = bound("PART_NUM");
    EditQTY = bound("QTY");
    EditPRICE = bound("PRICE");
    EditRECD = bound("RECD");
    EditManufact = bound("MANUFACT");
    EditType = bound("TYPE");
    EditManufact->hide();
    EditType->hide();

    auto* form = new QFormLayout(pnlFields);
    form->addRow(QStringLiteral("Product"), dcboPRODUCT);
    form->addRow(QStringLiteral("Part #"), EditPart_num);
    form->addRow(QStringLiteral("Qty"), EditQTY);
    form->addRow(QStringLiteral("Price"), EditPRICE);
    form->addRow(QStringLiteral("Received"), EditRECD);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnOK->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &TfrmPOItemEditor::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmPOItemEditor::btnCancelClick);
    auto* buttons = ui::rightAlignedButtons({btnOK, btnCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlFields);
    layout->addLayout(buttons);

    ui::EnterAsTab::install(this);
    FormCreate();
}

void TfrmPOItemEditor::FormCreate() {
    ProductChanged = false;
    data::TTable* line = module_->tblPOItem;
    if (browsing(line))
        line->refresh();
    noteOriginals();
    dcboPRODUCT->setFocus();
}

void TfrmPOItemEditor::noteOriginals() {
    data::TTable* line = module_->tblPOItem;
    OrigCreated = fieldOf(line, "CREATED")->asInteger();
    OrigRecd = fieldOf(line, "RECD")->asInteger();
    OrigQty = fieldOf(line, "QTY")->asInteger();
}

void TfrmPOItemEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TfrmPOItemEditor::FormShow() {
    const bool readOnly = access_ && access_->ModuleRight(core::miPurchasing) == core::alReadOnly;
    btnOK->setEnabled(!readOnly);
    pnlFields->setEnabled(!readOnly);
    if (!readOnly)
        dcboPRODUCT->setFocus();
}

bool TfrmPOItemEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dcboPRODUCT && event->type() == QEvent::FocusOut)
        dcboPRODUCTExit();
    return QDialog::eventFilter(watched, event);
}

void TfrmPOItemEditor::PrepareNewPOItem(const QString& orderNumber, const QString& productName) {
    data::TTable* product = module_->tblProduct;
    data::TTable* line = module_->tblPOItem;
    if (!product->active())
        product->open();
    line->append();
    fieldOf(line, "PONUM")->setAsString(orderNumber);
    fieldOf(line, "PRODUCT")->setAsString(productName);
    product->refresh();
    if (product->findKey({productName.toUpper()})) {
        for (const char* name : {"TYPE", "PART_NUM", "MANUFACT", "PRICE"})
            fieldOf(line, name)->setValue(fieldOf(product, name)->value());
        fieldOf(line, "QTY")->setAsInteger(1);
        fieldOf(line, "RECD")->setAsInteger(0);
    }
    noteOriginals();
    ProductChanged = false;
}

void TfrmPOItemEditor::SetEditItemCaption() {
    setWindowTitle(kCaption + fieldOf(module_->tblPOItem, "PONUM")->asString());
}

void TfrmPOItemEditor::dcboPRODUCTChange() {
    ProductChanged = true;
}

void TfrmPOItemEditor::dcboPRODUCTExit() {
    if (!ProductChanged)
        return;
    ProductChanged = false;
    const QString name = dcboPRODUCT->text();
    data::TTable* product = module_->tblProduct;
    data::TTable* line = module_->tblPOItem;
    try {
        BusyCursor busy;
        const bool standsOnIt =
            !product->isEmpty() && !product->eof() &&
            fieldOf(product, "PRODUCT")->asString().compare(name, Qt::CaseInsensitive) == 0;
        if (!standsOnIt && !product->findKey({name.toUpper()}))
            return;
        if (!line->modified() && browsing(line))
            line->edit();
        fieldOf(line, "PRODUCT")->setAsString(name);
        for (const char* field : {"TYPE", "MANUFACT", "PART_NUM", "PRICE"})
            fieldOf(line, field)->setValue(fieldOf(product, field)->value());
        fieldOf(line, "QTY")->setAsInteger(1);
        fieldOf(line, "RECD")->setAsInteger(0);
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
}

bool TfrmPOItemEditor::commitControls() {
    for (ui::TDBEdit* edit : {EditPart_num, EditQTY, EditPRICE, EditRECD}) {
        if (!edit->dataLink()->commit())
            return false;
    }
    return dcboPRODUCT->dataLink()->commit();
}

bool TfrmPOItemEditor::checkCounts() {
    data::TTable* line = module_->tblPOItem;
    auto count = [line](const char* name) { return fieldOf(line, name)->asInteger(); };
    struct Rule {
        const char* larger;
        const char* smaller;
        const char* restored;
        const char* message;
    };
    // Each rule is tested on the values the rules before it left: a field one restored counts as
    // restored for the next.
    static const Rule rules[] = {
        {"RECD", "QTY", "RECD", "Received cannot be greater than Quantity"},
        {"CREATED", "QTY", "QTY", "Quantity cannot not be lower than number already created in inventory"},
        {"CREATED", "RECD", "RECD", "Received cannot not be lower than number already created in inventory"},
    };
    bool passed = true;
    for (const Rule& rule : rules) {
        if (count(rule.larger) <= count(rule.smaller))
            continue;
        passed = false;
        const bool received = QByteArray(rule.restored) == "RECD";
        fieldOf(line, rule.restored)->setAsInteger(received ? OrigRecd : OrigQty);
        ui::showInformation(QString::fromLatin1(rule.message), {}, this);
    }
    return passed;
}

void TfrmPOItemEditor::btnOKClick() {
    data::TTable* line = module_->tblPOItem;
    try {
        if (!commitControls())
            return;
        if (browsing(line)) {
            accept();
            return;
        }
        if (!line->modified() && line->state() == data::TDataSetState::dsEdit) {
            line->cancel();  // nothing changed: only the lock goes
            accept();
            return;
        }
        if (!checkCounts())
            return;
        const int recd = fieldOf(line, "RECD")->asInteger();
        const int fresh = OrigCreated == 0 ? recd : recd - OrigRecd;
        if (fresh > 0 && !isSuppliesType(fieldOf(line, "TYPE")->asString()) &&
            ui::askConfirmation(QStringLiteral("Do you want to create ") + QString::number(fresh) +
                                    QStringLiteral(" Items in Unassigned Equipment"),
                                ui::mbYes | ui::mbNo, {}, this) == ui::mbYes) {
            QString error;
            int stored = 0;
            {
                BusyCursor busy;
                stored = appendReceivedItems(*module_, fresh, error);
            }
            // CREATED counts what is really in the inventory, also when an item could not be stored.
            data::TField* created = fieldOf(line, "CREATED");
            created->setAsInteger(created->asInteger() + stored);
            // Should the post fail, a second OK must not make the same items again.
            OrigCreated = created->asInteger();
            OrigRecd = recd;
            line->post();
            ui::showInformation(receivedItemsText(stored), {}, this);
            if (!error.isEmpty())
                ui::showError(QStringLiteral("Only ") + QString::number(stored) + QStringLiteral(" of ") +
                                  QString::number(fresh) + QStringLiteral(" items could be created: ") +
                                  error,
                              {}, this);
            accept();
            return;
        }
        line->post();
        accept();
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
}

void TfrmPOItemEditor::btnCancelClick() {
    data::TTable* line = module_->tblPOItem;
    try {
        if (!browsing(line))
            line->cancel();  // a new line is discarded; an edited one loses its changes and its lock
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
    QDialog::reject();
}

void TfrmPOItemEditor::reject() {
    btnCancelClick();
}

bool AddPOItem(QWidget* owner, const QString& orderNumber, const QString& vendor, TAccessControl* access) {
    QString product;
    if (!PickProduct(owner, product, vendor) || product.trimmed().isEmpty())
        return false;
    auto editor = std::make_unique<TfrmPOItemEditor>(owner, dmPO, access);
    try {
        editor->PrepareNewPOItem(orderNumber, product);
    } catch (const std::exception& e) {
        if (!browsing(dmPO->tblPOItem))
            dmPO->tblPOItem->cancel();
        ui::showError(QString::fromLocal8Bit(e.what()), {}, owner);
        return false;
    }
    return ui::showModal(std::move(editor)) == QDialog::Accepted;
}

bool EditPOItem(QWidget* owner, TAccessControl* access) {
    std::unique_ptr<TfrmPOItemEditor> editor;
    {
        BusyCursor busy;
        editor = std::make_unique<TfrmPOItemEditor>(owner, dmPO, access);
        editor->SetEditItemCaption();
    }
    return ui::showModal(std::move(editor)) == QDialog::Accepted;
}

}  // namespace purchasing
