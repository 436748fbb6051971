#pragma once
// TfrmPOItemEditor: one line of a purchase order (product, part number, quantity, price, received).
// When the number received grows it offers to turn the newly received units into inventory items of
// the unassigned equipment, which is how partial deliveries reach the inventory.

#include <QDialog>
#include <QString>
#include <functional>

class QPushButton;
class QWidget;
class TAccessControl;

namespace ui {
class TDBEdit;
class TDBLookupComboPlus;
}  // namespace ui

namespace purchasing {

class TdmPO;

// Lets the user pick a catalogue product (or add one whose vendor is preset to `vendor`); true with
// `productName` set when one was chosen. The product catalogue registers the real picker; without one
// nothing can be picked.
using ProductPicker = std::function<bool(QWidget* owner, QString& productName, const QString& vendor)>;
ProductPicker setProductPicker(ProductPicker picker);  // returns the previous one
bool PickProduct(QWidget* owner, QString& productName, const QString& vendor);

class TfrmPOItemEditor : public QDialog {
    Q_OBJECT
public:
    // Works on the current line of module's tblPOItem. `access` gives the purchasing right (null: full).
    TfrmPOItemEditor(QWidget* owner, TdmPO* module, TAccessControl* access = nullptr);

    ui::TDBLookupComboPlus* dcboPRODUCT;
    ui::TDBEdit* EditPart_num;
    ui::TDBEdit* EditQTY;
    ui::TDBEdit* EditPRICE;
    ui::TDBEdit* EditRECD;
    ui::TDBEdit* EditManufact;
    ui::TDBEdit* EditType;
    QWidget* pnlFields;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // Appends the line of `orderNumber` for `productName`, filled from the catalogue when it is there.
    void PrepareNewPOItem(const QString& orderNumber, const QString& productName);
    void SetEditItemCaption();
    void btnOKClick();
    void btnCancelClick();
    void dcboPRODUCTChange();
    void dcboPRODUCTExit();

    int OrigCreated = 0;
    int OrigRecd = 0;
    int OrigQty = 0;
    bool ProductChanged = false;

    void reject() override;  // the close box and Escape act as Cancel

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void noteOriginals();
    bool commitControls();
    // Every failing rule, in order, restores its field and shows its message; false when one failed.
    bool checkCounts();

    TdmPO* module_;
    TAccessControl* access_;
};

// A new line for order `orderNumber`: the product is picked first (nothing is added when none is).
// True when the line was stored.
bool AddPOItem(QWidget* owner, const QString& orderNumber, const QString& vendor,
               TAccessControl* access = nullptr);
// Edits the current line; true when the editor closed with OK.
bool EditPOItem(QWidget* owner, TAccessControl* access = nullptr);

}  // namespace purchasing
