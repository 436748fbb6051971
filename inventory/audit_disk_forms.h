#pragma once
// The Auditing menu's audit-disk commands: the dialog that makes a disk, the one that loads a disk
// that comes back, and the options dialog that picks the workstations (a range of numbers, a
// location or a department) for a disk.

#include <QDialog>
#include <QString>

#include "inventory/audit_disk.h"

class QLabel;
class QPushButton;
class QTabWidget;

namespace core {
struct MainFormCommands;
}  // namespace core
namespace data {
class TDataSource;
class TTable;
}  // namespace data
namespace ui {
class TDBGrid;
class TSpinEdit;
}  // namespace ui

namespace inventory {

class TDriveComboBox;

// Where the audit-disk commands find the data directory and the audit programs.
void setAuditDiskPlaces(const AuditDiskPlaces& places);
AuditDiskPlaces auditDiskPlaces();

class TfrmMakeDisk : public QDialog {
    Q_OBJECT
public:
    TfrmMakeDisk(QWidget* owner, const QString& caption, const QString& filter);

    QLabel* Label1;
    TDriveComboBox* cboDrive;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QString filter() const { return filter_; }

    void btnOKClick();

private:
    QString filter_;
};

class TfrmLoadDisk : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLoadDisk(QWidget* owner);

    QLabel* Label1;
    TDriveComboBox* cboDrive;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    void btnOKClick();
};

class TfrmAuditOptions : public QDialog {
    Q_OBJECT
public:
    enum Page { pgRange, pgLocation, pgDept };

    explicit TfrmAuditOptions(QWidget* owner);
    ~TfrmAuditOptions() override;

    // Shows only the one page.
    void showPage(Page page);

    QTabWidget* Notebook;
    ui::TSpinEdit* seStart;
    ui::TSpinEdit* seEnd;
    ui::TDBGrid* DBGrid1;  // locations
    ui::TDBGrid* DBGrid2;  // departments
    data::TTable* tblLocation;
    data::TTable* tblDept;
    data::TDataSource* dsLocation;
    data::TDataSource* dsDept;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};

void CreateAuditDisk(QWidget* owner, const QString& filter);
void CreateAuditDiskForRange(QWidget* owner);
void CreateAuditDiskForDept(QWidget* owner);
void CreateAuditDiskForLocation(QWidget* owner);
void LoadAuditDisk(QWidget* owner);

// Registers the Auditing menu's procedures CreateAuditDisk (all workstations), CreateAuditDiskForRange,
// CreateAuditDiskForDept, CreateAuditDiskForLocation and LoadAuditDisk. The audit programs are taken
// from the data directory.
void registerAuditDisk(core::MainFormCommands& commands,
                       const QString& dataDirectory = QStringLiteral(".\\"));

}  // namespace inventory
