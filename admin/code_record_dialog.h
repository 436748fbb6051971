#pragma once
// The frame shared by the code tables' record dialogs: the dialog's own table on the data directory,
// an editing panel of labelled data-aware controls, "&OK" and "&Cancel", Enter as Tab, and the rights
// rule (the best level among the dialog's modules being "Read Only" disables "&OK" and the panel).
//
// "&OK" hands the controls' values over, posts what is pending and closes with OK; "&Cancel" and Esc
// cancel what is pending. Either way the record lock is released, and the destructor releases it too.

#include <QDialog>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/data/data_source.h"
#include "platform/data/table.h"

class QGridLayout;
class QPushButton;

namespace ui {
class TDBEdit;
class TDBLookupComboPlus;
}  // namespace ui

namespace admin {

class TCodeRecordDialog : public QDialog {
    Q_OBJECT
public:
    TCodeRecordDialog(QWidget* owner, const QString& objectName, const QString& caption,
                      const QString& tableFile, std::initializer_list<int> modules);
    ~TCodeRecordDialog() override;

    // Opens another table of the data directory for the dialog; it is closed with the dialog.
    data::TTable* openTable(const QString& fileName, const QString& tag, bool readOnly = false);

    data::TTable* table = nullptr;
    data::TDataSource* dsTable = nullptr;
    QWidget* pnlEdit = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    void btnOKClick();
    void btnCancelClick();
    void reject() override;

protected:
    ui::TDBEdit* addEdit(const QString& caption, const QString& field, int column = 0);
    ui::TDBLookupComboPlus* addLookup(const QString& caption, const QString& field, data::TTable* lookup,
                                      const QString& lookupField);
    void addRow(const QString& caption, QWidget* control, int column = 0);
    // The dialog's own checks before OK; false keeps it open.
    virtual bool checkBeforeOk() { return true; }
    void showEvent(QShowEvent* event) override;
    void releaseRecord();

    QGridLayout* grid_ = nullptr;
    std::vector<int> rows_ = {0, 0};

private:
    std::vector<int> modules_;
    std::vector<std::unique_ptr<data::TTable>> tables_;
};

}  // namespace admin
