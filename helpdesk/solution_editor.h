#pragma once
// TfrmNewSolution ("Work Order Solution"): the editor of one solution of the knowledge base
// SOLUTION.DBF: its type (from the work-order types), summary and detailed solution. It serves the
// Solutions browser, which adds solutions, and Define Tables, which adds and edits them. The editor
// opens table objects of its own; an existing solution stays locked while the editor shows it.

#include <QDialog>
#include <QString>

class QPushButton;
class QWidget;

namespace data {
class TApollo;
class TDataSource;
class TTable;
}  // namespace data
namespace ui {
class TDBEdit;
class TDBLookupComboPlus;
class TDBMemo;
}  // namespace ui

namespace helpdesk {

// The two rights that decide whether a user may change solutions (stored levels; 0 counts as Full
// Access). The better of the two rules: only a user whose better level is Read Only sees them read-only.
struct SolutionRights {
    int administration = 1;
    int helpDesk = 1;
};
int solutionAccessLevel(const SolutionRights& rights);

class TfrmNewSolution : public QDialog {
    Q_OBJECT
public:
    // Opens SOLUTION.DBF and TASKTYPE.DBF in `dataDirectory`; an open failure is thrown.
    TfrmNewSolution(QWidget* owner, const QString& dataDirectory);
    ~TfrmNewSolution() override;

    data::TTable* tblSolution;  // SOLUTION.DBF, tag SUMMARY
    data::TApollo* aSolutions;
    data::TDataSource* dsSolution;
    data::TTable* tblWOType;  // TASKTYPE.DBF, tag TYPE
    data::TApollo* apWOType;
    data::TDataSource* dsWOType;
    QWidget* Panel1;
    ui::TDBLookupComboPlus* cboType;
    ui::TDBEdit* EditSummary;
    ui::TDBMemo* DBMemo1;
    QPushButton* btnOK;
    QPushButton* BitBtn2;  // Cancel
    bool Closing = false;

    // Disables the fields and OK when the better of the two rights is Read Only.
    void ApplySolutionRights(const SolutionRights& rights);

    // OK: refuses (with the required-field message) while the type or summary is empty; otherwise
    // posts the solution, which releases its lock, and closes.
    void btnOKClick();
    // OK reached with the keyboard: names the first empty required field and moves there.
    void btnOKEnter();
    // Cancel: the edit or the append is dropped and the lock released.
    void BitBtn2Click();
    // A type not in TASKTYPE.DBF: unless the editor is closing, asks and on Yes adds it.
    bool cboTypeNewLookupRec(const QString& type);

protected:
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The first empty required field is named and focused; false when there is one.
    bool requiredFieldsFilled();
    void releaseRecord();
};

// Appends a solution with the summary and type given (its detail starts as the resolution of the
// current work order of dmHD when the summary is not blank) and shows the editor. The new solution's
// record number, or 0 when the user cancelled.
quint32 AddSolution(QWidget* owner, const QString& summary, const QString& type,
                    const QString& dataDirectory = QStringLiteral(".\\"));
// Locks solution `recno` and shows it in the editor, read-only for a user whose better right is Read
// Only. True when the user saved it; false, with "Record is currently in use. Please try later..",
// when another user holds it.
bool EditSolution(QWidget* owner, quint32 recno, const SolutionRights& rights,
                  const QString& dataDirectory = QStringLiteral(".\\"));

}  // namespace helpdesk
