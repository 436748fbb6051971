#include "inventory/audit_disk_forms.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "core/busy_cursor.h"
#include "core/main_form_commands.h"
#include "core/settings_file.h"
#include "inventory/drive_combo.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/button_row.h"
#include "platform/ui/grid.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_dialog.h"
#include "platform/ui/spin_edit.h"

namespace inventory {
namespace {

AuditDiskPlaces& places() {
    static AuditDiskPlaces current;
    return current;
}

// "Select a Drive:", the drive box with the drive of the last disk preselected, OK and Cancel.
template <class Form>
void buildDriveDialog(Form* form, const QString& caption) {
    form->setWindowTitle(caption);
    form->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint);
    form->Label1 = new QLabel(QStringLiteral("Select a Drive:"), form);
    form->cboDrive = new TDriveComboBox(form);
    form->cboDrive->setObjectName(QStringLiteral("cboDrive"));
    form->cboDrive->setDrive(core::SettingsFile().auditDrive());
    form->btnOK = new QPushButton(QStringLiteral("&OK"), form);
    form->btnOK->setObjectName(QStringLiteral("btnOK"));
    form->btnOK->setDefault(true);
    form->btnCancel = new QPushButton(QStringLiteral("&Cancel"), form);
    form->btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* layout = new QVBoxLayout(form);
    layout->addWidget(form->Label1);
    layout->addWidget(form->cboDrive);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(form->btnOK);
    buttons->addWidget(form->btnCancel);
    layout->addLayout(buttons);
    QObject::connect(form->btnOK, &QPushButton::clicked, form, &Form::btnOKClick);
    QObject::connect(form->btnCancel, &QPushButton::clicked, form, &QDialog::reject);
}

// The value chosen for the disk is remembered for the next one; failing to write it is of no matter.
void rememberDrive(const TDriveComboBox* combo) {
    if (!combo->drive().isEmpty())
        core::SettingsFile().setAuditDrive(combo->drive());
}

std::unique_ptr<data::TTable> codeTable(QObject* parent, const char* name, const char* tag) {
    auto table = std::make_unique<data::TTable>(parent);
    table->setDatabaseName(places().dataDirectory);
    table->setTableName(QString::fromLatin1(name));
    table->setIndexName(QString::fromLatin1(tag));
    table->setReadOnly(true);
    return table;
}

ui::TDBGrid* readOnlyGrid(QWidget* parent, data::TDataSource* source, const QStringList& columns) {
    auto* grid = new ui::TDBGrid(parent);
    grid->setDataSource(source);
    grid->setColumns(columns);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    return grid;
}

// Shows the options dialog on one page with its table open; on OK hands the value of `field` of the
// chosen record to `filterOf` and makes the disk.
void createForCodeTable(QWidget* owner, TfrmAuditOptions::Page page, const char* field,
                        QString (*filterOf)(const QString&)) {
    auto form = std::make_unique<TfrmAuditOptions>(owner);
    data::TTable* table = page == TfrmAuditOptions::pgDept ? form->tblDept : form->tblLocation;
    try {
        table->open();
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, owner);
        return;
    }
    QString filter;
    const int result = ui::showModal(
        std::move(form), [&](TfrmAuditOptions& f) { f.showPage(page); },
        [&](TfrmAuditOptions&) {
            filter = filterOf(table->fieldByName(QString::fromLatin1(field))->asString().trimmed());
        });
    if (result == QDialog::Accepted)
        CreateAuditDisk(owner, filter);
}

}  // namespace

void setAuditDiskPlaces(const AuditDiskPlaces& value) {
    places() = value;
}

AuditDiskPlaces auditDiskPlaces() {
    return places();
}

// ---------------------------------------------------------------- making a disk

TfrmMakeDisk::TfrmMakeDisk(QWidget* owner, const QString& caption, const QString& filter)
    : QDialog(owner), filter_(filter) {
    setObjectName(QStringLiteral("frmMakeDisk"));
    buildDriveDialog(this, caption);
}

void TfrmMakeDisk::btnOKClick() {
    bool created = false;
    QString problem;  // why the workstation list could not be made
    {
        BusyCursor busy;
        rememberDrive(cboDrive);
        created = makeAuditDisk(places(), filter_, cboDrive->rootPath(), &problem);
    }
    if (created)
        ui::showInformation(QStringLiteral("Audit disk created"), {}, this);
    else if (!problem.isEmpty())
        ui::showError(QStringLiteral("The audit disk was not made: %1").arg(problem), {}, this);
    else
        ui::showError(QStringLiteral("Failed to copy one or more files, Check disk for available free space"),
                      {}, this);
    accept();
}

void CreateAuditDisk(QWidget* owner, const QString& filter) {
    ui::showModal(std::make_unique<TfrmMakeDisk>(owner, QStringLiteral("Create Audit Disk"), filter));
}

// ---------------------------------------------------------------- loading a disk

TfrmLoadDisk::TfrmLoadDisk(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmLoadDisk"));
    buildDriveDialog(this, QStringLiteral("Load Audit Data"));
}

void TfrmLoadDisk::btnOKClick() {
    LoadDiskResult result;
    {
        std::optional<BusyCursor> busy;
        result = loadAuditDisk(places(), cboDrive->rootPath(), [&] {
            rememberDrive(cboDrive);
            busy.emplace();
        });
    }
    if (result.status == LoadDiskResult::Loaded)
        ui::showInformation(loadDiskMessage(result), {}, this);
    else if (result.status == LoadDiskResult::LoadedNotMarked)
        ui::showWarning(loadDiskMessage(result), {}, this);
    else
        ui::showError(loadDiskMessage(result), {}, this);
    accept();
}

void LoadAuditDisk(QWidget* owner) {
    ui::showModal(std::make_unique<TfrmLoadDisk>(owner));
}

// ---------------------------------------------------------------- choosing the workstations

TfrmAuditOptions::TfrmAuditOptions(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmAuditOptions"));
    setWindowTitle(QStringLiteral("frmAuditOptions"));

    Notebook = new QTabWidget(this);
    auto* range = new QWidget(Notebook);
    seStart = new ui::TSpinEdit(range);
    seStart->setObjectName(QStringLiteral("seStart"));
    seStart->setValue(1);
    seEnd = new ui::TSpinEdit(range);
    seEnd->setObjectName(QStringLiteral("seEnd"));
    seEnd->setValue(1);
    auto* rangeLayout = new QVBoxLayout(range);
    rangeLayout->addWidget(new QLabel(QStringLiteral("Starting Workstation #:"), range));
    rangeLayout->addWidget(seStart);
    rangeLayout->addWidget(new QLabel(QStringLiteral("Ending Workstation #:"), range));
    rangeLayout->addWidget(seEnd);
    rangeLayout->addStretch();
    Notebook->addTab(range, QStringLiteral("Range"));

    tblLocation = codeTable(this, "LOCATION.DBF", "LOCATION").release();
    dsLocation = new data::TDataSource(tblLocation, this);
    DBGrid1 = readOnlyGrid(Notebook, dsLocation, {QStringLiteral("LOCATION")});
    Notebook->addTab(DBGrid1, QStringLiteral("Location"));

    tblDept = codeTable(this, "DEPT.DBF", "DEPT_NUM").release();
    tblDept->AfterOpen = [](data::TTable& t) {
        t.fieldByName(QStringLiteral("DEPT_NUM"))->setDisplayLabel(QStringLiteral("Dept #"));
        t.fieldByName(QStringLiteral("DEPT"))->setDisplayLabel(QStringLiteral("Department"));
    };
    dsDept = new data::TDataSource(tblDept, this);
    DBGrid2 = readOnlyGrid(Notebook, dsDept, {QStringLiteral("DEPT_NUM"), QStringLiteral("DEPT")});
    Notebook->addTab(DBGrid2, QStringLiteral("Dept"));

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Notebook);
    auto* buttons = ui::rightAlignedButtons({btnOK, btnCancel});
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ui::EnterAsTab::install(this);
}

TfrmAuditOptions::~TfrmAuditOptions() {
    tblLocation->close();
    tblDept->close();
}

void TfrmAuditOptions::showPage(Page page) {
    for (int i = 0; i < Notebook->count(); ++i)
        Notebook->setTabVisible(i, i == int(page));
    Notebook->setCurrentIndex(int(page));
}

void CreateAuditDiskForRange(QWidget* owner) {
    QString filter;
    const int result = ui::showModal(
        std::make_unique<TfrmAuditOptions>(owner),
        [](TfrmAuditOptions& f) { f.showPage(TfrmAuditOptions::pgRange); },
        [&](TfrmAuditOptions& f) { filter = rangeFilter(f.seStart->Value(), f.seEnd->Value()); });
    if (result == QDialog::Accepted)
        CreateAuditDisk(owner, filter);
}

void CreateAuditDiskForDept(QWidget* owner) {
    createForCodeTable(owner, TfrmAuditOptions::pgDept, "DEPT_NUM", &deptFilter);
}

void CreateAuditDiskForLocation(QWidget* owner) {
    createForCodeTable(owner, TfrmAuditOptions::pgLocation, "LOCATION", &locationFilter);
}

void registerAuditDisk(core::MainFormCommands& commands, const QString& dataDirectory) {
    AuditDiskPlaces where;
    where.dataDirectory = dataDirectory;
    setAuditDiskPlaces(where);
    commands.procedures[QStringLiteral("CreateAuditDisk")] = [](QWidget* owner) {
        CreateAuditDisk(owner, {});
    };
    commands.procedures[QStringLiteral("CreateAuditDiskForRange")] = &CreateAuditDiskForRange;
    commands.procedures[QStringLiteral("CreateAuditDiskForDept")] = &CreateAuditDiskForDept;
    commands.procedures[QStringLiteral("CreateAuditDiskForLocation")] = &CreateAuditDiskForLocation;
    commands.procedures[QStringLiteral("LoadAuditDisk")] = &LoadAuditDisk;
}

}  // namespace inventory
