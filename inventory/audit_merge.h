#pragma once
// The audit merge: brings what the agents and the audit-disk loader left in the `data` subdirectory
// into the inventory. New workstations get a record and a number, each workstation's hardware fields
// are brought up to date from its hardware result, its program list becomes a program table and a list
// of identified programs, and its software items follow that list; every change is recorded in
// AUDIT.DBF. A result file is deleted only after what it carried has been posted, so a merge that stops
// half-way loses nothing and can simply be run again. Result files that cannot be read or that carry
// values of the wrong kind are left where they are and named at the end; fields a result carries that
// the workstation table lacks, or that people type in (number, name, notes ...), are passed over.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QLabel;

namespace data {
class TApollo;
class TTable;
}  // namespace data
namespace ui {
class TGauge;
}  // namespace ui

namespace inventory {

class AuditFolder;

class TfrmMerge : public QWidget {
    Q_OBJECT
public:
    // Opens the tables of `dataDirectory` and takes the file locks on WORKSTAT.DBF, ITEM.DBF and
    // AUDIT.DBF; an open failure is thrown. locked() tells whether all three locks were had.
    explicit TfrmMerge(QWidget* owner = nullptr, const QString& dataDirectory = QStringLiteral(".\\"));
    ~TfrmMerge() override;

    bool locked() const { return locked_; }
    const AuditFolder& folder() const { return *folder_; }

    QLabel* Label1;
    ui::TGauge* Gauge1;

    data::TTable* tblWorkStat;
    data::TApollo* apWorkStat;
    data::TTable* tblUniqueWS;
    data::TTable* tblLastWS;
    data::TTable* tblAudit;
    data::TApollo* apAudit;
    data::TTable* tblProgram;
    data::TTable* tblItem;
    data::TApollo* apItem;
    data::TTable* tblFI;
    data::TTable* tblSWAudit;
    data::TTable* tblNew;
    data::TTable* tblHW;
    data::TTable* tblDataSw;

    // The date and time the software rows carry: now at creation, then those of the last hardware
    // result that changed a field.
    QDate stampDate;
    QString stampTime;

    // Result files left in `data`, each with the reason, for the completion message.
    QStringList problems;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();

    std::unique_ptr<AuditFolder> folder_;
    bool locked_ = false;
};

// The first phase: stages the audit disk's new workstations and gives the results of agents without a
// number the number of their workstation (adding it when its adapter address is new). False, after
// "There is no data to merge", when `data` holds no hardware result.
bool MergeAuditFiles(TfrmMerge& form);

// The second phase: every workstation with results in `data`, in number order, takes its hardware
// result, program list and identified programs; the others are not visited. Ends with "Merge of audit data complete". Engine errors are passed on.
void MergeWorkstationAudits(TfrmMerge& form);

// The next free workstation number from LASTWS.DBF, which is advanced past it when its record can be
// locked (else it keeps its value and the new workstation's record makes the next search skip it).
int NextMergeWorkStationNumber(TfrmMerge& form);

// Why an open hardware result cannot be one workstation's audit, from its count of records: empty
// when it holds exactly one. An agent writes one record; two are two machines' audits (two agents run
// for one number at once) and which is the workstation's cannot be told.
QString unusableHardwareCount(data::TTable* hw);

// The whole command: the owner is disabled meanwhile, the window shows the progress, and every
// failure ends in a message.
void MergeAuditData(QWidget* owner, const QString& dataDirectory);

}  // namespace inventory
