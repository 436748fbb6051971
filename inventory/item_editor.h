#pragma once
// TfrmInvItemEditor ("Item Information"): the modal dialog in which one item of the current workstation
// is created (from a catalogue product) or edited. It keeps serial numbers unique across all items,
// adds vendors and installers to their tables on the fly and writes the item's history row. It edits
// dmInv->tblWSItem, the items cursor of the workstation window.

#include <QDialog>
#include <QString>
#include <functional>

class QPushButton;
class TAccessControl;

namespace ui {
class TDBEdit;
class TDBLookupComboPlus;
class TDBMemo;
}  // namespace ui

class TfrmInvItemEditor : public QDialog {
    Q_OBJECT
public:
    // `access` null: Read Only.
    TfrmInvItemEditor(const TAccessControl* access, QWidget* owner);
    ~TfrmInvItemEditor() override;

    ui::TDBEdit* editSerNum;
    ui::TDBLookupComboPlus* cboVendor;
    ui::TDBLookupComboPlus* cboInstaller;
    ui::TDBLookupComboPlus* cboMaint;
    ui::TDBLookupComboPlus* cboLeasor;
    ui::TDBMemo* memoNote;
    QWidget* pnlFields;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // The serial number changes are tested against (the record's own when the dialog opened).
    const QString& acceptedSerial() const { return acceptedSerial_; }
    // The serial edit was left: true when its number may stay (free, unchanged, skipped or empty);
    // otherwise says where it is in use and puts the focus back.
    bool editSerNumExit();
    void btnOKClick();
    // Cancel and every other way of closing without OK: the item's changes are dropped.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const TAccessControl* access_;
    QString acceptedSerial_;
    bool skipOnce_ = false;
    bool closing_ = false;
};

namespace inventory {

// Lets the user pick a catalogue product; true with its name. The product catalogue registers itself.
using PickProductFunction = std::function<bool(QWidget* owner, QString& product)>;
void setPickProduct(PickProductFunction pick);

// Appends an item for the current workstation from catalogue product `product` (looked up by name):
// product, manufacturer, part number, type and vendor, its price and maintenance company. False (and
// nothing appended) when the catalogue no longer holds the product.
bool NewItemFromProduct(const QString& product);

// Picks a product and edits a new item made from it; true when the dialog ended with OK.
bool AddItem(QWidget* owner);
// Edits the current item of tblWSItem, which the caller has locked; true when the dialog ended with OK.
bool EditItem(QWidget* owner);

}  // namespace inventory
