#include "inventory/product_catalogue.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "core/access_control.h"
#include "core/access_level.h"
#include "core/busy_cursor.h"
#include "core/main_form.h"
#include "core/text_helpers.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/grid.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_dialog.h"
#include "platform/ui/record_editor.h"
#include "platform/xbase/quoting.h"

namespace inventory {
namespace {

const char* const kRecordInUse = "Record is currently in use. Please try later..";

// Backspace on the pick list takes the last character off the search text and positions the list
// for what remains; the grid itself never sees the key.
class SearchBackspace : public QObject {
public:
    SearchBackspace(ui::TDBGrid* grid) : QObject(grid), grid_(grid) { grid->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != grid_ || event->type() != QEvent::KeyPress ||
            static_cast<QKeyEvent*>(event)->key() != Qt::Key_Backspace)
            return QObject::eventFilter(watched, event);
        QString text = grid_->search()->searchText();
        grid_->search()->clear();
        text.chop(1);
        if (!text.isEmpty())
            grid_->search()->type(text);
        return true;
    }

private:
    ui::TDBGrid* grid_;
};

QString& dataDirectoryStore() {
    static QString dir = QStringLiteral(".\\");
    return dir;
}

data::TTable* openTable(QObject* parent, const QString& dir, const char* name, const char* tag,
                        bool readOnly = false) {
    auto* t = new data::TTable(parent);
    t->setDatabaseName(dir);
    t->setTableName(QString::fromLatin1(name));
    t->setReadOnly(readOnly);
    t->open();
    if (tag)
        t->setIndexName(QString::fromLatin1(tag));
    return t;
}

QString upperCondition(const char* lhs, const QString& value) {
    return QString::fromStdString(
        xbase::stringCondition(lhs, "=", core::TrimRight(value).toUpper().toStdString()));
}

bool editing(data::TTable* t) {
    return t->state() == data::TDataSetState::dsEdit || t->state() == data::TDataSetState::dsInsert;
}

// The main window's user, for the rights; none (as in tests) restricts nothing.
const TAccessControl* accessOf(QWidget* owner) {
    for (QWidget* w = owner; w; w = w->parentWidget())
        if (auto* main = dynamic_cast<TfrmMainForm*>(w))
            return main->accessControl();
    return nullptr;
}

bool readOnlyFor(const TAccessControl* access) {
    if (!access)
        return false;
    const int lowest = std::min({int(access->ModuleRight(core::miInventory)),
                                 int(access->ModuleRight(core::miAdministration)),
                                 int(access->ModuleRight(core::miPurchasing))});
    return lowest == core::alReadOnly;
}

void showFailure(const std::exception& e, QWidget* parent) {
    ui::showError(QString::fromLocal8Bit(e.what()), {}, parent);
}

}  // namespace

void setProductDataDirectory(const QString& dataDirectory) {
    dataDirectoryStore() = dataDirectory;
}

QString productDataDirectory() {
    return dataDirectoryStore();
}

// ---- picking ----

TfrmPickProduct::TfrmPickProduct(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Component Listing"));
    tblProduct = openTable(this, productDataDirectory(), "PRODUCT.DBF", "PRODUCT", true);
    dsProduct = new data::TDataSource(tblProduct, this);
    dbgComponents = new ui::TDBGrid(this);
    dbgComponents->setObjectName(QStringLiteral("dbgComponents"));
    dbgComponents->setDataSource(dsProduct);
    tblProduct->fieldByName(QStringLiteral("PRODUCT"))->setDisplayLabel(QStringLiteral("Product"));
    tblProduct->fieldByName(QStringLiteral("PART_NUM"))->setDisplayLabel(QStringLiteral("Part #"));
    dbgComponents->setColumns({QStringLiteral("PRODUCT"), QStringLiteral("PART_NUM")});
    dbgComponents->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Wide enough for both columns: the long product names would otherwise hide the part numbers.
    dbgComponents->setMinimumWidth(dbgComponents->horizontalHeader()->length() +
                                   dbgComponents->verticalHeader()->sizeHint().width() +
                                   dbgComponents->verticalScrollBar()->sizeHint().width() +
                                   2 * dbgComponents->frameWidth());
    dbgComponents->search()->setInterval(1000);
    new SearchBackspace(dbgComponents);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnInsert = new QPushButton(QStringLiteral("&Insert"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (auto* b : {btnOK, btnInsert, btnCancel})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dbgComponents);
    layout->addLayout(buttons);

    auto follow = [this] {
        productName = tblProduct->isEmpty()
                          ? QString()
                          : core::TrimRight(tblProduct->fieldByName(QStringLiteral("PRODUCT"))->asString());
    };
    connect(dsProduct, &data::TDataSource::dataChange, this, follow);
    tblProduct->first();
    follow();
    connect(btnOK, &QPushButton::clicked, this, [this, follow] {
        follow();
        accept();
    });
    connect(dbgComponents, &ui::TDBGrid::recordActivated, btnOK, &QPushButton::click);
    connect(btnInsert, &QPushButton::clicked, this, [this] { done(kInsert); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    dbgComponents->setFocus();
}

bool PickProduct(QWidget* owner, QString& productName, const QString& vendor) {
    int result = QDialog::Rejected;
    QString chosen;
    try {
        auto form = std::make_unique<TfrmPickProduct>(owner);
        form->vendor = vendor;
        result = ui::showModal(std::move(form), {}, [&](TfrmPickProduct& f) { chosen = f.productName; });
        if (result == TfrmPickProduct::kInsert)
            AddProduct(owner, vendor, chosen);
        else if (result != QDialog::Accepted)
            chosen.clear();
    } catch (const std::exception& e) {
        showFailure(e, owner);
        chosen.clear();
    }
    productName = chosen;
    return !productName.isEmpty();
}

// ---- the product dialog ----

TfrmAddProduct::TfrmAddProduct(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Components"));
    const QString dir = productDataDirectory();
    tblProduct = openTable(this, dir, "PRODUCT.DBF", "PRODUCT");
    tblVendor = openTable(this, dir, "VENDOR.DBF", "COMPANY");
    tblProdType = openTable(this, dir, "PRODTYPE.DBF", "TYPE");
    dsProduct = new data::TDataSource(tblProduct, this);
    auto* dsVendor = new data::TDataSource(tblVendor, this);
    auto* dsProdType = new data::TDataSource(tblProdType, this);

    pnlFields = new QWidget(this);
    auto* grid = new QGridLayout(pnlFields);
    int row = 0;
    auto edit = [&](const char* caption, const char* field) {
        auto* e = new ui::TDBEdit(pnlFields);
        e->setObjectName(QStringLiteral("edt") + QString::fromLatin1(field));
        e->setDataSource(dsProduct);
        e->setDataField(QString::fromLatin1(field));
        grid->addWidget(new QLabel(QString::fromLatin1(caption), pnlFields), row, 0);
        grid->addWidget(e, row++, 1);
        return e;
    };
    auto combo = [&](const char* caption, const char* field, data::TDataSource* lookup,
                     const char* lookupField) {
        auto* c = new ui::TDBLookupComboPlus(pnlFields);
        c->setObjectName(QStringLiteral("cbo") + QString::fromLatin1(field));
        c->setDataSource(dsProduct);
        c->setDataField(QString::fromLatin1(field));
        c->setLookupSource(lookup);
        c->setLookupField(QString::fromLatin1(lookupField));
        c->setNotInListPrompt(QStringLiteral("Do you wish to add this item to your file?"));
        grid->addWidget(new QLabel(QString::fromLatin1(caption), pnlFields), row, 0);
        grid->addWidget(c, row++, 1);
        return c;
    };
    edtProduct = edit("Product", "PRODUCT");
    edit("Manufacturer", "MANUFACT");
    cboType = combo("Type", "TYPE", dsProdType, "TYPE");
    cboVendor = combo("Vendor", "VENDOR", dsVendor, "COMPANY");
    edit("Part #", "PART_NUM");
    edit("Price", "PRICE");
    edit("Warranty", "WARRANTY");
    edit("Support #", "SUPPORT");
    edit("Maint", "MAINTENANC");
    edit("Contact", "CONTACT");
    edit("Comments", "PRODCOM1");
    for (const char* f : {"PRODCOM2", "PRODCOM3", "PRODCOM4"})
        edit("", f);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnQuickList = new QPushButton(QStringLiteral("&Quick List"), this);
    btnQuickList->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (auto* b : {btnOK, btnCancel, btnQuickList})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlFields);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TfrmAddProduct::okClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmAddProduct::reject);
    connect(btnQuickList, &QPushButton::clicked, this, [this] {
        ShowQuickList(this, core::TrimRight(tblProduct->fieldByName(QStringLiteral("PRODUCT"))->asString()));
    });
    edtProduct->setFocus();
}

TfrmAddProduct::~TfrmAddProduct() {
    releaseRecord();  // a dialog closed any other way must not keep the record locked
}

void TfrmAddProduct::releaseRecord() {
    try {
        if (tblProduct->active() && editing(tblProduct))
            tblProduct->cancel();
    } catch (const std::exception&) {
    }
}

void TfrmAddProduct::startNew(const QString& vendor) {
    tblProduct->append();
    tblProduct->fieldByName(QStringLiteral("VENDOR"))->setAsString(vendor);
}

bool TfrmAddProduct::startEdit(quint32 recno) {
    if (!tblProduct->gotoRecord(recno))
        return false;
    if (!ui::lockForEditor(*tblProduct, parentWidget()))
        return false;
    editMode = true;
    oldName = tblProduct->fieldByName(QStringLiteral("PRODUCT"))->asString();
    btnQuickList->show();
    return true;
}

void TfrmAddProduct::applyReadOnly(bool readOnly) {
    pnlFields->setEnabled(!readOnly);
    btnOK->setEnabled(!readOnly);
}

bool TfrmAddProduct::requiredFieldsFilled() {
    if (core::TrimRight(tblProduct->fieldByName(QStringLiteral("PRODUCT"))->asString()).isEmpty()) {
        ui::showInformation(QStringLiteral("Product is a required field"), {}, this);
        edtProduct->setFocus();
        return false;
    }
    if (cboType->text().trimmed().isEmpty()) {
        ui::showInformation(QStringLiteral("Type is a required field"), {}, this);
        cboType->setFocus();
        return false;
    }
    return true;
}

void TfrmAddProduct::okClick() {
    if (!cboType->validate() || !cboVendor->validate())
        return;
    if (!requiredFieldsFilled())
        return;
    const QString newName = tblProduct->fieldByName(QStringLiteral("PRODUCT"))->asString();
    try {
        if (editing(tblProduct))
            tblProduct->post();  // also releases the record lock
    } catch (const std::exception& e) {
        showFailure(e, this);  // the dialog stays open with the changes
        return;
    }
    if (editMode && core::TrimRight(oldName).toUpper() != core::TrimRight(newName).toUpper() &&
        ui::askConfirmation(QStringLiteral("Do you want to update related databases?"), ui::mbYes | ui::mbNo,
                            {}, this) == ui::mbYes)
        renameProductItems(productDataDirectory(), oldName, core::TrimRight(newName), this);
    accept();
}

void TfrmAddProduct::reject() {
    releaseRecord();
    QDialog::reject();
}

namespace {

// Opens the product dialog; `prepare` positions it (false: nothing opens). The result and the
// dialog's record number afterwards.
std::pair<int, quint32> runProductDialog(QWidget* owner, const std::function<bool(TfrmAddProduct&)>& prepare,
                                         QString* name = nullptr) {
    try {
        auto form = std::make_unique<TfrmAddProduct>(owner);
        if (!prepare(*form))
            return {QDialog::Rejected, 0};
        quint32 recno = 0;
        const int result = ui::showModal(std::move(form), {}, [&](TfrmAddProduct& f) {
            recno = f.tblProduct->recNo();
            if (name)
                *name = core::TrimRight(f.tblProduct->fieldByName(QStringLiteral("PRODUCT"))->asString());
        });
        return {result, recno};
    } catch (const std::exception& e) {
        showFailure(e, owner);
        return {QDialog::Rejected, 0};
    }
}

}  // namespace

bool AddProduct(QWidget* owner, const QString& vendor, QString& newName) {
    newName.clear();
    const auto [result, recno] = runProductDialog(
        owner,
        [&](TfrmAddProduct& f) {
            f.startNew(vendor);
            return true;
        },
        &newName);
    if (result != QDialog::Accepted)
        newName.clear();
    return !newName.isEmpty();
}

quint32 AddProductRecord(QWidget* owner) {
    const auto [result, recno] = runProductDialog(owner, [](TfrmAddProduct& f) {
        f.startNew({});
        return true;
    });
    return result == QDialog::Accepted ? recno : 0;
}

bool EditProduct(QWidget* owner, quint32 recno) {
    const bool readOnly = readOnlyFor(accessOf(owner));
    return runProductDialog(owner, [&](TfrmAddProduct& f) {
               if (!f.startEdit(recno))
                   return false;
               f.applyReadOnly(readOnly);
               return true;
           }).first == QDialog::Accepted;
}

// ---- the rename cascade ----

void renameProductItems(const QString& dataDirectory, const QString& oldName, const QString& newName,
                        QWidget* parent) {
    BusyCursor busy;
    const QString old = core::TrimRight(oldName);
    std::unique_ptr<data::TTable> items;
    auto stop = [&](const char* message, bool error) {
        if (items && editing(items.get()))
            items->cancel();  // releases the item's lock
        items.reset();
        busy.restore();
        if (error)
            ui::showError(QString::fromLatin1(message), {}, parent);
        else
            ui::showInformation(QString::fromLatin1(message), {}, parent);
    };
    try {
        items.reset(openTable(nullptr, dataDirectory, "ITEM.DBF", "PRODUCT"));
        items->setQuery(upperCondition("upper(Product)", old));
        items->first();
        if (items->eof())
            return stop("No records meet this criteria", false);
        while (!items->eof()) {
            data::TField* product = items->fieldByName(QStringLiteral("PRODUCT"));
            if (core::TrimRight(product->asString()).size() != old.size()) {
                items->next();  // a longer name that begins with the old one
                continue;
            }
            if (!items->tryEdit())
                return stop("Record(s) being updated are in use, try later...", true);
            try {
                product->setAsString(newName);
                items->post();
            } catch (const std::exception&) {
                return stop("Unable to update Record(s) at this time, try later...", true);
            }
            items->first();  // the renamed item has left the query
        }
    } catch (const std::exception& e) {
        if (items && editing(items.get()))
            items->cancel();
        items.reset();
        busy.restore();
        showFailure(e, parent);
        return;
    }
    stop("Update of related databases complete", false);
}

// ---- the quick list ----

QString quickListLine(int wsNum, const QString& name, const QString& serial) {
    return QString::number(wsNum).leftJustified(6) + QStringLiteral("  ") +
           core::TrimRight(name).leftJustified(30) + QStringLiteral("  Ser# ") + core::TrimRight(serial);
}

QStringList quickListLines(const QString& dataDirectory, const QString& productName) {
    QStringList lines;
    const QString name = core::TrimRight(productName);
    std::unique_ptr<data::TTable> items(openTable(nullptr, dataDirectory, "ITEM.DBF", "WS_NUM", true));
    std::unique_ptr<data::TTable> stations(openTable(nullptr, dataDirectory, "WORKSTAT.DBF", "WS_NUM", true));
    items->setQuery(upperCondition("UPPER(PRODUCT)", name));
    for (items->first(); !items->eof(); items->next()) {
        const QVariant ws = items->fieldByName(QStringLiteral("WS_NUM"))->value();
        if (!stations->findKey({ws}))
            continue;  // equipment of a workstation that no longer exists
        if (core::TrimRight(items->fieldByName(QStringLiteral("PRODUCT"))->asString()).size() != name.size())
            continue;
        lines << quickListLine(ws.toInt(), stations->fieldByName(QStringLiteral("NAME"))->asString(),
                               items->fieldByName(QStringLiteral("SER_NUM"))->asString());
    }
    return lines;
}

TfrmQuickList::TfrmQuickList(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Press Escape to Exit"));
    lstItems = new QListWidget(this);
    QFont fixed(QStringLiteral("Monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    lstItems->setFont(fixed);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lstItems);
    layout->addWidget(btnClose, 0, Qt::AlignHCenter);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void ShowQuickList(QWidget* owner, const QString& productName) {
    QStringList lines;
    try {
        BusyCursor busy;
        lines = quickListLines(productDataDirectory(), productName);
    } catch (const std::exception& e) {
        showFailure(e, owner);
        return;
    }
    ui::showModal(std::make_unique<TfrmQuickList>(owner), [&](TfrmQuickList& f) {
        f.lstItems->addItems(lines);
        f.lstItems->setFocus();
    });
}

}  // namespace inventory
