/*
 * The Report Listing window. A module choice limits the Reports.dbf catalogue to rows whose TYPE
 * is that module's first letter, and buttons preview, print, design, create, copy, rename and
 * delete the report a row names. A command on a row first locks it with lockCurrent, then ends the
 * lock with release (cancel) or a post; preview and print also work on a catalogue whose files are
 * read-only. The report engine is made on first use and kept. Designer launches go through
 * StartReportDesigner, and New waits for the designer to end before listing the one new report
 * file. ShowReportNotebook reuses the single window held in frmReportNotebook.
 */
#include "reports/report_notebook.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/access_control.h"
#include "core/access_level.h"
#include "core/busy_cursor.h"
#include "core/main_form.h"
#include "core/settings_file.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/report/crpe.h"
#include "platform/report/preview_window.h"
#include "platform/report/print_destination.h"
#include "platform/ui/grid.h"
#include "platform/ui/mdi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/option_buttons.h"
#include "platform/ui/record_editor.h"
#include "reports/child_forms.h"
#include "reports/report_date_filter.h"
#include "reports/report_files.h"

using reports::frameOf;

namespace {

// The QPointer becomes null by itself when the window is deleted, so reportNotebook never hands
// out a dead window.
QPointer<TfrmReportNotebook> frmReportNotebook;

// The index is the module button's id. The first letter of each name is the TYPE value queried, so
// Custom at index 6 gives "C", the letter New and Copy write.
const char* const kModuleItems[7] = {"Inventory", "Purchasing",    "Help Desk", "Training",
                                     "Auditing",  "Miscellaneous", "Custom"};
constexpr int kCustom = 6;

const QString kLockMessage = QStringLiteral("Record is currently in use. Please try later..");

core::SettingsFile settingsFile(const QString& path) {
    return path.isEmpty() ? core::SettingsFile() : core::SettingsFile(path.toStdString());
}

}  // namespace

TfrmReportNotebook::TfrmReportNotebook(const TAccessControl* access, QWidget* parent)
    : QWidget(parent), access_(access) {
    setObjectName(QStringLiteral("frmReportNotebook"));
    setWindowTitle(QStringLiteral("Report Listing"));
    setAttribute(Qt::WA_DeleteOnClose);

    rgModule = new QGroupBox(QStringLiteral("Report Type"), this);
    moduleButtons = new QButtonGroup(this);
    auto* moduleLayout = new QVBoxLayout(rgModule);
    // Each button's id is its index into kModuleItems, which moduleIndex reads back through
    // checkedId.
    for (int i = 0; i < 7; ++i) {
        auto* button = new QRadioButton(QString::fromLatin1(kModuleItems[i]), rgModule);
        moduleButtons->addButton(button, i);
        moduleLayout->addWidget(button);
    }
    moduleButtons->button(0)->setChecked(true);

    DBGrid1 = new ui::TDBGrid(this);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->horizontalHeader()->hide();
    // The filter lets Return or Enter in the grid run a preview (see eventFilter).
    DBGrid1->installEventFilter(this);

    auto makeButton = [this](const char* caption, const char* name) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    btnNew = makeButton("&New Report", "btnNew");
    btnPreview = makeButton("Pre&view", "btnPreview");
    btnDesign = makeButton("De&sign", "btnDesign");
    btnPrint = makeButton("&Print", "btnPrint");
    btnDelete = makeButton("&Delete", "btnDelete");
    btnCopy = makeButton("C&opy", "btnCopy");
    btnRename = makeButton("&Rename", "btnRename");
    btnQuit = makeButton("&Close", "btnQuit");
    auto* buttons = new QGridLayout;
    QPushButton* order[8] = {btnNew, btnPreview, btnDesign, btnPrint, btnDelete, btnCopy, btnRename, btnQuit};
    // Lays out two rows of four: btnPrint at index 3 goes to row 0, column 3, and btnDelete at
    // index 4 to row 1, column 0.
    for (int i = 0; i < 8; ++i)
        buttons->addWidget(order[i], i / 4, i % 4);

    auto* top = new QHBoxLayout;
    top->addWidget(rgModule);
    top->addWidget(DBGrid1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    tblReports = new data::TTable(this);
    // The database name is relative to the current directory. Each command that runs the engine or
    // the designer sets the current directory back to the one it started in.
    tblReports->setDatabaseName(QStringLiteral(".\\"));
    tblReports->setTableName(QStringLiteral("Reports.dbf"));
    dsReports = new data::TDataSource(tblReports, this);

    // The dialogs are held as callable members, and every command asks through them rather than
    // building the dialogs itself.
    askText = [this](const QString& caption, const QString& prompt, QString& value) {
        QInputDialog box(this);
        box.setWindowTitle(caption);
        box.setLabelText(prompt);
        box.setTextValue(value);
        // No more characters than the catalogue's description holds: nothing typed is cut.
        if (auto* edit = box.findChild<QLineEdit*>())
            if (const auto* f = tblReports->findField(QStringLiteral("DESCRIPT")))
                edit->setMaxLength(f->size());
        if (box.exec() != QDialog::Accepted)
            return false;
        value = box.textValue();
        return true;
    };
    choosePrinter = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    };
    locateDesigner = [this] {
        return QFileDialog::getOpenFileName(this, {}, QStringLiteral("c:/crw"),
                                            QStringLiteral("Crystal Reports (crw32.exe)"));
    };

    // FormCreate: the offered range runs from 1 January of this year to today.
    ToDate = QDate::currentDate();
    FromDate = QDate(ToDate.year(), 1, 1);
    // If opening fails the table stays inactive. rgModuleClick then sets no query, and lockCurrent
    // and btnNewClick stop at their active() checks.
    try {
        tblReports->open();
        tblReports->setIndexName(QStringLiteral("DESCRIPT"));
    } catch (const std::exception& e) {
        ui::showError(QStringLiteral("Cannot open Reports.dbf: %1").arg(QString::fromUtf8(e.what())), {},
                      this);
    }
    DBGrid1->setDataSource(dsReports);
    DBGrid1->setColumns({QStringLiteral("DESCRIPT"), QStringLiteral("DATADIC"), QStringLiteral("SUMMARY")},
                        {QStringLiteral("Report"), QStringLiteral("Date Field"), QStringLiteral("Summary")});
    // Runs before the signals are connected, with listShown_ still false, so building the window
    // doesn't move focus to the grid.
    rgModuleClick();

    ui::onChecked(moduleButtons, this, [this](int) { rgModuleClick(); });
    connect(btnNew, &QPushButton::clicked, this, [this] { btnNewClick(); });
    connect(btnPreview, &QPushButton::clicked, this, [this] { btnPreviewClick(); });
    connect(btnDesign, &QPushButton::clicked, this, [this] { btnDesignClick(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnCopy, &QPushButton::clicked, this, [this] { btnCopyClick(); });
    connect(btnRename, &QPushButton::clicked, this, [this] { btnRenameClick(); });
    connect(btnQuit, &QPushButton::clicked, this, [this] { btnQuitClick(); });
}

TfrmReportNotebook::~TfrmReportNotebook() {
    if (frmReportNotebook == this)
        frmReportNotebook = nullptr;
    tblReports->close();
}

int TfrmReportNotebook::moduleIndex() const {
    // checkedId is -1 when no button is checked; that falls back to 0, Inventory.
    return std::max(moduleButtons->checkedId(), 0);
}

void TfrmReportNotebook::setModuleIndex(int index) {
    if (auto* button = moduleButtons->button(index)) {
        // Signals are blocked so that rgModuleClick runs once, directly, and not a second time
        // through the onChecked connection.
        const QSignalBlocker quiet(moduleButtons);
        button->setChecked(true);
        rgModuleClick();
    }
}

void TfrmReportNotebook::rgModuleClick() {
    BusyCursor busy;
    const int m = moduleIndex();
    if (tblReports->active()) {
        // A row still in edit is cancelled before the query changes, since the new query may hide
        // it.
        release();
        // Only the fixed module letters enter the query.
        tblReports->setQuery(QStringLiteral("TYPE = \"%1\"").arg(QLatin1Char(kModuleItems[m][0])));
    }
    const bool custom = m == kCustom;
    btnDelete->setEnabled(custom);
    btnRename->setEnabled(custom);
    btnDesign->setEnabled(custom);
    // The grid takes focus on every module change after the first.
    if (listShown_)
        DBGrid1->setFocus();
    // Enabling the custom buttons above would lift a read-only restriction, so the rights are
    // applied again after them.
    if (custom)
        applyRights();
    listShown_ = true;
}

void TfrmReportNotebook::applyRights() {
    // With no access control (null), nothing is disabled.
    if (access_ && access_->ModuleRight(core::miReporting) == core::alReadOnly)
        for (QPushButton* b : {btnNew, btnDesign, btnDelete, btnCopy, btnRename})
            b->setEnabled(false);
}

QString TfrmReportNotebook::field(const char* name) const {
    const auto* f = tblReports->findField(QString::fromLatin1(name));
    // A missing field gives an empty string; values are trimmed of blanks.
    return f ? f->asString().trimmed() : QString();
}

// Returns true at once if the row is already in edit. With `viewing` set, a catalogue whose files
// are read-only is used without a lock. A tryEdit refusal means the row is held elsewhere and
// shows kLockMessage; exceptions become messages and return false.
bool TfrmReportNotebook::lockCurrent(bool viewing) {
    DBGrid1->setFocus();
    if (!tblReports->active() || tblReports->isEmpty())
        return false;
    if (tblReports->state() == data::TDataSetState::dsEdit)
        return true;
    // Opened read-only because its files cannot be written here (see data::TTable::open).
    if (viewing && tblReports->filesReadOnly())
        return true;
    try {
        if (!tblReports->tryEdit()) {
            ui::showError(kLockMessage, {}, this);
            return false;
        }
    } catch (const std::exception& e) {
        ui::showError(QString::fromUtf8(e.what()), {}, this);
        return false;
    }
    return true;
}

void TfrmReportNotebook::release() {
    // Cancel only leaves edit or insert state; in browse there is nothing to end.
    if (tblReports->active() && tblReports->state() != data::TDataSetState::dsBrowse)
        tblReports->cancel();
}

QString TfrmReportNotebook::summaryFormula() {
    const auto* summary = tblReports->findField(QStringLiteral("SUMMARY"));
    // A row with no SUMMARY field, or one set false, gets an empty formula and no date dialog.
    if (!summary || !summary->asBoolean())
        return {};
    QString formula;
    // FromDate and ToDate are only the offered defaults. The chosen range isn't stored back, so
    // every preview or print starts from the same pair.
    reports::AskReportDateRange(this, field("DATADIC"), formula, FromDate, ToDate);
    return formula;
}

void TfrmReportNotebook::btnPreviewClick() {
    if (!lockCurrent(true))
        return;
    const QDir dataDir = QDir::current();
    const QString stem = field("REPORT");
    const QString title = field("DESCRIPT");
    if (!ReportEngine) {
        ReportEngine = new report::TCrpe(this);
        ReportEngine->WindowState = Qt::WindowMaximized;
    }
    // Always a one-element list. For a non-summary row, or a cancelled date dialog, it holds one
    // empty string and the preview still runs.
    ReportEngine->GroupSelectionFormula = QStringList{summaryFormula()};
    // A damaged row naming a path is refused: only files of the data directory are reports.
    ReportEngine->ReportName = reports::isReportStem(stem) ? stem + QStringLiteral(".rpt") : QString();
    ReportEngine->ReportTitle.clear();
    ReportEngine->Destination = report::ReportDestination::ToWindow;
    ReportEngine->UserPrinterSetup = false;
    // The title goes on the preview window only when Execute succeeds and a window handle exists.
    if (ReportEngine->Execute())
        if (auto* window = ReportEngine->ReportWindowHandle())
            window->setWindowTitle(title);
    QDir::setCurrent(dataDir.absolutePath());
}

void TfrmReportNotebook::btnPrintClick() {
    if (!lockCurrent(true))
        return;
    const QDir dataDir = QDir::current();
    const QString stem = field("REPORT");
    // The file is resolved first, in whatever case it has on disk. A missing one is reported under
    // the name the row implies.
    const QString file = reports::findReportFile(dataDir, stem);
    if (file.isEmpty()) {
        ui::showError(QStringLiteral("File %1 is missing")
                          .arg(QDir::toNativeSeparators(dataDir.filePath(stem + QStringLiteral(".rpt")))),
                      {}, this);
        return;
    }
    if (!ReportEngine) {
        ReportEngine = new report::TCrpe(this);
        ReportEngine->WindowState = Qt::WindowMaximized;
    }
    ReportEngine->ReportName = file;
    QPrinter printer;
    // Without a printer the dialog offers the PDF file where every print of the program goes.
    report::fallBackToPdf(printer, field("DESCRIPT"));
    // Cancelling the printer dialog returns before the engine's formula, title or destination
    // change.
    if (!choosePrinter(printer))
        return;
    BusyCursor busy;
    ReportEngine->setPrinter(printer);
    // The summary date range is asked only after a printer is chosen.
    ReportEngine->GroupSelectionFormula = QStringList{summaryFormula()};
    ReportEngine->ReportTitle = field("DESCRIPT");
    ReportEngine->Destination = report::ReportDestination::ToPrinter;
    ReportEngine->Execute();
    QDir::setCurrent(dataDir.absolutePath());
}

void TfrmReportNotebook::btnDesignClick() {
    // The row stays locked while its report is being designed, so no one else opens it meanwhile.
    if (lockCurrent())
        StartReportDesigner();
}

bool TfrmReportNotebook::StartReportDesigner() {
    const QDir dataDir = QDir::current();
    core::SettingsFile settings = settingsFile(SettingsPath);
    QString directory = settings.reportDesignerDirectory();
    const QStringList arguments = reports::designerArguments(dataDir, field("REPORT"));
    bool asked = false;
    for (;;) {
        // Each pass tries the current directory. On failure the settings are retired, the user may
        // point to the program, and the loop retries with that program's directory. It ends once a
        // process starts or the user declines or cancels.
        const QString program = reports::designerProgram(directory);
        if (!program.isEmpty()) {
            // Started directly with its argument list: no shell sees the report's name.
            auto* process = new QProcess(this);
            process->start(program, arguments);
            // Waits up to 5 seconds for the process to start.
            if (!process->waitForStarted(5000)) {
                // Found but not startable (no execute right, a damaged file): nothing is remembered.
                delete process;
                ui::showError(QStringLiteral("Unable to start the report designer"), {}, this);
                return false;
            }
            // The finished process deletes itself.
            connect(process, &QProcess::finished, process, &QObject::deleteLater);
            designer_ = process;
            break;
        }
        asked = true;
        // The settings retired are those in the settings file's own directory.
        reports::retireDesignerSettings(QString::fromStdString(settings.path().parent_path().string()));
        if (ui::askConfirmation(QStringLiteral("Crystal Reports not found, Would you like to specify the "
                                               "location of your Crystal Reports Installation?"),
                                ui::mbYes | ui::mbNo, {}, this) != ui::mbYes)
            return false;
        const QString chosen = locateDesigner();
        if (chosen.isEmpty())
            return false;
        // The next pass looks for crw32.exe in this directory, so picking a file by another name
        // leads to the question again.
        directory = QFileInfo(chosen).absolutePath() + QLatin1Char('/');
        const QString crr = dataDir.filePath(QStringLiteral("CRW.CRR"));
        if (QFileInfo::exists(crr)) {
            // The old copy is removed because QFile::copy won't overwrite.
            QFile::remove(QDir(directory).filePath(QStringLiteral("CRW.CRR")));
            QFile::copy(crr, QDir(directory).filePath(QStringLiteral("CRW.CRR")));
        }
    }
    // Only a directory the user chose is saved, always ending in a separator. Without a question
    // the stored setting stays as it was.
    if (asked) {
        if (!directory.endsWith(QLatin1Char('/')) && !directory.endsWith(QLatin1Char('\\')))
            directory += QLatin1Char('/');
        settings.setReportDesignerDirectory(directory);
    }
    return true;
}

void TfrmReportNotebook::btnNewClick() {
    DBGrid1->setFocus();
    if (!tblReports->active())
        return;
    const QDir dataDir = QDir::current();
    QString description = QStringLiteral("Untitled");
    // The files there before the designer started: only a file that was not among them is the new report.
    const QStringList before = reports::reportFileNames(dataDir);
    quint32 recno = 0;
    try {
        BusyCursor busy;
        release();
        // The new row gets TYPE "C" and is posted at once. Its record number lets the cursor go
        // back to it after the Custom query runs.
        tblReports->append();
        tblReports->fieldByName(QStringLiteral("TYPE"))->setAsString(QStringLiteral("C"));
        tblReports->post();
        recno = tblReports->recNo();
        // Switching to Custom runs a new query, which moves the cursor; gotoRecord puts it back on
        // the new row.
        setModuleIndex(kCustom);
        tblReports->gotoRecord(recno);
    } catch (const std::exception& e) {
        release();
        ui::showError(QString::fromUtf8(e.what()), {}, this);
        return;
    }
    // If the designer isn't started, the posted empty row stays listed.
    if (!StartReportDesigner() || !designer_)
        return;
    if (!designer_->waitForStarted(5000)) {
        QDir::setCurrent(dataDir.absolutePath());
        return;  // no designer window: the empty row stays for the user to delete
    }
    // The program goes on handling its events, idle, until the designer ends; the main window takes
    // no input meanwhile.
    QWidget* owner = window();
    owner->setEnabled(false);
    QPointer<QProcess> running = designer_;
    QEventLoop waiting;
    connect(running, &QProcess::stateChanged, &waiting, &QEventLoop::quit);
    connect(running, &QObject::destroyed, &waiting, &QEventLoop::quit);
    while (running && running->state() != QProcess::NotRunning)
        waiting.exec();
    owner->setEnabled(true);

    // Events handled during the wait may have moved the cursor, so it returns to the new row.
    tblReports->gotoRecord(recno);
    // With "R500.rpt" and "WO.rpt" present before and "Sales.rpt" saved by the designer, `after`
    // is "Sales".
    const QString after = reports::newReportStem(dataDir, before);
    bool saved = !after.isEmpty();
    if (saved && (reports::isFormReportStem(after) || stemListedElsewhere(after, recno))) {
        // A file the program prints itself or another row names would become this row's, and its
        // Delete would remove it: the new row goes, the file stays as it is.
        ui::showError(QStringLiteral("The report %1 is already in use and cannot be listed again.")
                          .arg(QFileInfo(reports::findReportFile(dataDir, after)).fileName()),
                      {}, this);
        saved = false;
    }
    // `saved` stays true here, but findReportFile returns empty for an unacceptable stem, so the
    // check below removes the row.
    if (saved && !reports::isReportStem(after)) {
        // A catalogue row holds at most 10 plain characters: a longer name would be cut and the row
        // would name another file. The report stays on disk, unlisted, and the user is told.
        ui::showError(QStringLiteral("The report %1.rpt cannot be listed: the catalogue takes names of at "
                                     "most 10 letters, digits, blanks or _ - $ ~ before .rpt.")
                          .arg(after),
                      {}, this);
    }
    // The new row's REPORT is still empty, so btnDeleteClick(false) removes only the row, without
    // asking.
    if (!saved || reports::findReportFile(dataDir, after).isEmpty()) {
        btnDeleteClick(false);
    } else if (lockCurrent()) {
        askText(QStringLiteral("Create Report"), QStringLiteral("Report Description:"), description);
        tblReports->fieldByName(QStringLiteral("REPORT"))->setAsString(after);
        tblReports->fieldByName(QStringLiteral("DESCRIPT"))->setAsString(description);
        tblReports->post();
    }
    QDir::setCurrent(dataDir.absolutePath());
}

void TfrmReportNotebook::btnCopyClick() {
    if (!lockCurrent())
        return;
    QString description = field("DESCRIPT");
    if (!askText(QStringLiteral("Copy Report"), QStringLiteral("Report Description:"), description)) {
        release();
        return;
    }
    BusyCursor busy;
    const QDir dataDir = QDir::current();
    const QString from = field("REPORT");
    const QString dateKind = field("DATADIC");
    const bool summary = tblReports->fieldByName(QStringLiteral("SUMMARY"))->asBoolean();
    // The lock ends before the file copy. The new row is always a Custom "C" row, whatever module
    // the source came from.
    release();
    const QString stem = reports::copyToNewCustomReport(dataDir, from);
    if (stem.isEmpty()) {
        ui::showError(QStringLiteral("Copy Failed"), {}, this);
        return;
    }
    try {
        tblReports->append();
        tblReports->fieldByName(QStringLiteral("REPORT"))->setAsString(stem);
        tblReports->fieldByName(QStringLiteral("DESCRIPT"))->setAsString(description);
        tblReports->fieldByName(QStringLiteral("TYPE"))->setAsString(QStringLiteral("C"));
        tblReports->fieldByName(QStringLiteral("DATADIC"))->setAsString(dateKind);
        tblReports->fieldByName(QStringLiteral("SUMMARY"))->setAsBoolean(summary);
        tblReports->post();
    } catch (const std::exception& e) {
        // A copy no row lists would only take up the number: it goes with the row.
        if (tblReports->state() != data::TDataSetState::dsBrowse)
            tblReports->cancel();
        reports::deleteReportFile(dataDir, stem);
        ui::showError(QStringLiteral("Copy Failed\n\n%1").arg(QString::fromUtf8(e.what())), {}, this);
        return;
    }
    // Same requery and return to the row as in btnNewClick.
    const quint32 recno = tblReports->recNo();
    setModuleIndex(kCustom);
    tblReports->gotoRecord(recno);
}

void TfrmReportNotebook::btnDeleteClick(bool askFirst) {
    if (!tblReports->active() || tblReports->isEmpty()) {
        DBGrid1->setFocus();
        return;
    }
    // If mayChange refuses, the command stops without asking anything.
    if (!ui::mayChange(*tblReports, this))
        return;  // asked nothing about a report that cannot be deleted here
    if (askFirst && ui::askConfirmation(QStringLiteral("Do you wish to delete this report?"),
                                        ui::mbYes | ui::mbNo, {}, this) != ui::mbYes) {
        DBGrid1->setFocus();
        return;
    }
    if (!lockCurrent())
        return;
    const QString stem = field("REPORT");
    // A row with no file (a new report never saved) is only removed; a row naming anything but a
    // plain file of the data directory never deletes a file; nor does one naming a form the program
    // prints or a file another row still lists.
    const bool keepFile =
        stem.isEmpty() || reports::isFormReportStem(stem) || stemListedElsewhere(stem, tblReports->recNo());
    // A missing file counts as deleted. A bad stem makes deleteReportFile return false but skips
    // the message, so only the row is removed.
    if (!keepFile && !reports::deleteReportFile(QDir::current(), stem) && reports::isReportStem(stem)) {
        ui::showError(QStringLiteral("Cannot delete %1.rpt").arg(stem), {}, this);
        release();
        return;
    }
    release();
    tblReports->deleteRecord();
    DBGrid1->setFocus();
}

bool TfrmReportNotebook::stemListedElsewhere(const QString& stem, quint32 recno) const {
    // A second, read-only handle scans every row whatever the module query, skipping the row
    // `recno` itself. Comparison ignores case and surrounding blanks.
    data::TTable all;
    all.setDatabaseName(tblReports->databaseName());
    all.setTableName(tblReports->tableName());
    all.setReadOnly(true);
    all.open();
    for (all.first(); !all.eof(); all.next())
        if (all.recNo() != recno && all.fieldByName(QStringLiteral("REPORT"))
                                            ->asString()
                                            .trimmed()
                                            .compare(stem.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TfrmReportNotebook::btnRenameClick() {
    if (!lockCurrent())
        return;
    QString description = field("DESCRIPT");
    if (!askText(QStringLiteral("Rename Report"), QStringLiteral("New Report Description:"), description)) {
        release();
        return;
    }
    BusyCursor busy;
    tblReports->fieldByName(QStringLiteral("DESCRIPT"))->setAsString(description);
    // Posting ends the edit begun by lockCurrent.
    tblReports->post();
}

void TfrmReportNotebook::btnQuitClick() {
    closeForm();
}

// When the window sits in an MDI frame, the frame is closed so it goes together with the window.
void TfrmReportNotebook::closeForm() {
    if (QMdiSubWindow* frame = frameOf(this))
        frame->close();
    else
        close();
}

void TfrmReportNotebook::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Inside an MDI frame the window is placed at 590 by 400.
    if (frameOf(this))
        ui::placeFrame(this, QSize(590, 400));
    // Rights are applied again on each show, after any change of buttons while hidden.
    applyRights();
}

void TfrmReportNotebook::closeEvent(QCloseEvent* event) {
    // Drops any unposted edit and its lock before the catalogue closes.
    release();
    tblReports->close();
    QWidget::closeEvent(event);
}

bool TfrmReportNotebook::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Return or Enter in the grid previews the row; the key is consumed.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            btnPreviewClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace reports {

TfrmReportNotebook* reportNotebook() {
    return frmReportNotebook.data();
}

void ShowReportNotebook(QWidget* owner) {
    // An existing window is brought forward instead of opening a second.
    if (frmReportNotebook) {
        if (QMdiSubWindow* frame = frameOf(frmReportNotebook)) {
            frame->show();
            if (frame->mdiArea())
                frame->mdiArea()->setActiveSubWindow(frame);
        } else {
            frmReportNotebook->show();
            frmReportNotebook->raise();
        }
        return;
    }
    auto* mainForm = qobject_cast<TfrmMainForm*>(owner ? owner->window() : nullptr);
    // Without the main window's access control, applyRights restricts nothing.
    auto* form = new TfrmReportNotebook(mainForm ? mainForm->accessControl() : nullptr);
    frmReportNotebook = form;
    showChildForm(owner, form);
}

}  // namespace reports
