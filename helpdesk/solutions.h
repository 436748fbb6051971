#pragma once
// TfrmSolutions ("Solutions to Work Orders"): the knowledge base as the work-order window sees it. It
// lists the solutions of SOLUTION.DBF by summary, narrowed to one type (the work order's when it has
// solutions), finds a summary by its first letters typed on the list, copies the chosen solution into
// the current work order of dmHD, and adds the work order's resolution as a new solution. It opens a
// table object of its own, in the data directory of dmHD.

#include <QDialog>
#include <QString>

#include "helpdesk/solution_editor.h"

class QComboBox;
class QPushButton;

namespace data {
class TApollo;
class TDataSource;
class TTable;
}  // namespace data
namespace ui {
class TDBGrid;
class TDBMemo;
}  // namespace ui

namespace helpdesk {

class TfrmSolutions : public QDialog {
    Q_OBJECT
public:
    // `summary` is the work order's summary, handed to a solution added here. The better of the two
    // rights rules, as in the solution editor: at Read Only nothing is added or deleted here. dmHD
    // should exist; the table's open failure is thrown.
    TfrmSolutions(QWidget* owner, const QString& summary, const SolutionRights& rights = {});
    ~TfrmSolutions() override;

    static constexpr const char* kAllTypes = "ALL";

    data::TTable* tblSolutions;  // SOLUTION.DBF, tag SUMMARY
    data::TApollo* aSolutions;
    data::TDataSource* dsSolutions;
    ui::TDBGrid* DBGrid1;
    ui::TDBMemo* DBMemo1;
    QComboBox* cboTypes;
    QPushButton* BitBtn1;  // Copy to WO
    QPushButton* BitBtn2;  // Add Solution
    QPushButton* BitBtn3;  // Exit

    QString WorkOrderType;  // the work order's TYPE when the browser opened
    QString Summary;

    // The list of types: "ALL", then each distinct TYPE in summary order. Clears the type restriction.
    void LoadSolutionTypes();
    // Restricts the list to the type chosen in cboTypes ("ALL": no restriction) and focuses the list.
    void cboTypesChange();
    // Copies the chosen solution into the work order: its summary becomes the work order's, its
    // detail is added line by line to the resolution. Closes with OK.
    void BitBtn1Click();
    // Adds a solution from the work order and shows it.
    void BitBtn2Click();
    // Ctrl+Delete on the list: deletes the chosen solution after the usual question.
    void deleteSolution();
    // After a delete: when the chosen type has no solution left, the list shows every type.
    void tblSolutionsAfterDelete();
    // Selects `type` in cboTypes (exact text); false when it is not there.
    bool selectType(const QString& type);

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    QString currentType() const;
    QString dataDirectory() const;

    bool readOnly_ = false;  // the user may look but not add or delete
    bool closed_ = false;
};

// Shows the browser for the work order dmHD stands on; true when a solution was copied into it.
bool ShowSolutions(QWidget* owner, const QString& summary, const SolutionRights& rights);

}  // namespace helpdesk
