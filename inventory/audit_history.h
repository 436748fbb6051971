#pragma once
// The audit history: the changes the audit merge recorded in AUDIT.DBF, chosen by a date range and
// optionally one workstation, browsed in a read-only list window.

#include <QDate>
#include <QDialog>
#include <QString>
#include <QWidget>
#include <optional>

#include "platform/data/data_source.h"
#include "platform/data/table.h"

class QLabel;
class QPushButton;

namespace ui {
class TDateEdit;
class TDBGrid;
class TDBLookupComboPlus;
}  // namespace ui

namespace inventory {

// The query of the rows from `from` to `to`, both days included, of the workstation numbered
// `wsNumText` (all workstations when it is empty). Nothing when the text is not a whole number.
std::optional<QString> auditHistoryFilter(const QDate& from, const QDate& to, const QString& wsNumText);

class TfrmAuditHistOpt : public QDialog {
    Q_OBJECT
public:
    // Opens WORKSTAT.DBF of `dataDirectory` read-only for the workstation list.
    explicit TfrmAuditHistOpt(QWidget* owner = nullptr, const QString& dataDirectory = QStringLiteral(".\\"));
    ~TfrmAuditHistOpt() override;

    // After OK: the query the choices make.
    QString filter() const { return filter_; }

    data::TTable tblWorkStat;
    data::TDataSource dsWorkStat{&tblWorkStat, nullptr};
    QLabel* lblWSNum;
    ui::TDBLookupComboPlus* cboWSNum;
    QLabel* lblFrom;
    ui::TDateEdit* deFrom;
    QLabel* lblTo;
    ui::TDateEdit* deTo;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // Builds the query; closes with OK, or says what is wrong and stays open.
    void btnOKClick();

private:
    QString filter_;
};

class TfrmAuditHistory : public QWidget {
    Q_OBJECT
public:
    // Opens AUDIT.DBF and WORKSTAT.DBF of `dataDirectory`; engine errors pass through.
    explicit TfrmAuditHistory(QWidget* parent = nullptr,
                              const QString& dataDirectory = QStringLiteral(".\\"));
    ~TfrmAuditHistory() override;

    data::TTable tblAudit;
    data::TDataSource dsAudit{&tblAudit, nullptr};
    data::TTable tblWorkStat;
    ui::TDBGrid* grdAudit;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void closeWindow();
};

// Shows the range dialog; on OK shows the matching rows.
void ExamineAuditHistory(QWidget* owner, const QString& dataDirectory = QStringLiteral(".\\"));
// Opens the history window (an MDI child of the main window when `owner` is in one) restricted to
// `filter`; returns it, or nullptr after a message when it could not be opened.
TfrmAuditHistory* ShowAuditHistory(QWidget* owner, const QString& filter,
                                   const QString& dataDirectory = QStringLiteral(".\\"));

}  // namespace inventory
