#pragma once
// The product catalogue (PRODUCT.DBF, "Components"): picking a product, adding or editing one (a
// rename can be carried into the inventory items of the old name), and the list of workstations that
// hold a product. Each dialog opens table objects of its own over the catalogue's data directory.

#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;
class QPushButton;
class QWidget;

namespace data {
class TDataSource;
class TTable;
}  // namespace data
namespace ui {
class TDBEdit;
class TDBGrid;
class TDBLookupComboPlus;
}  // namespace ui

namespace inventory {

// The data directory the catalogue's dialogs open their tables in (".\\" until set).
void setProductDataDirectory(const QString& dataDirectory);
QString productDataDirectory();

// Registers PickProduct with the item editor and the purchase-order item editor, and AddProductRecord
// and EditProduct with the code-table browser.
void registerProductCatalogue(const QString& dataDirectory = QStringLiteral(".\\"));

class TfrmPickProduct : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPickProduct(QWidget* owner = nullptr);

    data::TTable* tblProduct;
    data::TDataSource* dsProduct;
    ui::TDBGrid* dbgComponents;
    QPushButton* btnOK;
    QPushButton* btnInsert;
    QPushButton* btnCancel;
    QString productName;  // the product under the cursor
    QString vendor;       // given by the caller, preset in a new product

    static constexpr int kInsert = 2;  // the dialog's result for "&Insert"
};

class TfrmAddProduct : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAddProduct(QWidget* owner = nullptr);
    ~TfrmAddProduct() override;

    // Appends a product with `vendor` preset.
    void startNew(const QString& vendor);
    // Locks product `recno` for editing; false (with the message shown) when it is in use.
    bool startEdit(quint32 recno);
    // Disables the fields and OK when the user may only read.
    void applyReadOnly(bool readOnly);

    data::TTable* tblProduct;
    data::TTable* tblVendor;
    data::TTable* tblProdType;
    data::TDataSource* dsProduct;
    QWidget* pnlFields;
    ui::TDBEdit* edtProduct;
    ui::TDBLookupComboPlus* cboType;
    ui::TDBLookupComboPlus* cboVendor;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnQuickList;
    bool editMode = false;
    QString oldName;

protected:
    void reject() override;

private:
    void okClick();
    bool requiredFieldsFilled();
    void releaseRecord();
};

class TfrmQuickList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmQuickList(QWidget* owner = nullptr);
    QListWidget* lstItems;
    QPushButton* btnClose;
};

bool PickProduct(QWidget* owner, QString& productName, const QString& vendor);
bool AddProduct(QWidget* owner, const QString& vendor, QString& newName);
quint32 AddProductRecord(QWidget* owner);
bool EditProduct(QWidget* owner, quint32 recno);
void ShowQuickList(QWidget* owner, const QString& productName);

// One line of the quick list: number padded to 6, two blanks, name padded to 30, two blanks, serial.
QString quickListLine(int wsNum, const QString& name, const QString& serial);
// The quick list's lines for `productName` (items whose workstation exists, names of the same length).
QStringList quickListLines(const QString& dataDirectory, const QString& productName);

// Carries a product's rename into ITEM.DBF: every item named `oldName` (letter case aside) gets
// `newName`. Reports its outcome and failures through messages; stops at the first item it cannot lock
// or write, leaving earlier items renamed.
void renameProductItems(const QString& dataDirectory, const QString& oldName, const QString& newName,
                        QWidget* parent);

}  // namespace inventory
