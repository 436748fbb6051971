#pragma once
// Global Replace Utility: sets one field of every selected record of a table to one value, with the
// whole file locked for the run. The value reaches each record through the field (converted to its
// type), never through an expression.

#include <QDialog>
#include <QString>

#include "admin/filter_build.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace data {
class TTable;
class TApollo;
class TApolloEnv;
}  // namespace data

namespace admin {

// Records replaced between two turns of the event loop.
inline constexpr int kReplaceSlice = 256;

class TfrmReplace : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReplace(QWidget* owner = nullptr);
    ~TfrmReplace() override;

    QComboBox* cbDatabase;  // "Select Database"
    QComboBox* cbField;     // "Field to Replace"
    QLineEdit* edValue;     // "Replacement Value"
    QLineEdit* edFilter;
    QPushButton* btnFilter;  // "&Filter Condition"
    QPushButton* btnOK;
    QPushButton* btnCancel;
    data::TTable* Table1;
    data::TApollo* Apollo1;

    FilterBuilder filterBuilder = runFilterBuild;

    void chooseDatabase(const QString& fileName);
    void btnFilterClick();
    // Runs the replace; the dialog closes after it.
    void btnOKClick();
    // The replace itself: the records changed, or -1 when nothing was done.
    int replace();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    data::TApolloEnv* env_;
};

void ShowReplace(QWidget* owner);

}  // namespace admin
