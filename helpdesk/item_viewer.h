#pragma once
// TfrmItemViewer ("Item Informtion"): a read-only view of the item dmHD's workstation items stand on,
// as the Equipment page of the work-order window shows them, with the user-defined fields captioned as
// the settings name them.

#include <QDialog>
#include <QList>

class QPushButton;
class QWidget;

namespace ui {
class TDBEdit;
class TDBMemo;
class TDBText;
}  // namespace ui

namespace helpdesk {

class TfrmItemViewer : public QDialog {
    Q_OBJECT
public:
    // dmHD must exist.
    explicit TfrmItemViewer(QWidget* owner);

    QWidget* pnlItem;             // disabled: nothing here changes the item
    QList<ui::TDBEdit*> edits;    // one per field, in the order shown
    QList<ui::TDBText*> lblUser;  // the captions ITEM1..ITEM6 of USERFLDS.DBF
    ui::TDBMemo* dbmNote;
    QPushButton* btnOK;

    // Reads the captions of the user-defined fields again.
    void FormShow();

    // The edit that shows `field`; null when there is none.
    ui::TDBEdit* editFor(const QString& field) const;

protected:
    void showEvent(QShowEvent* event) override;
};

// Shows the current item of dmHD->tblWSItem modally.
void ShowItemViewer(QWidget* owner);

}  // namespace helpdesk
