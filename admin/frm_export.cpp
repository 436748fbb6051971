#include "admin/frm_export.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>

#include "admin/password_values.h"
#include "core/busy_cursor.h"
#include "core/progress_dlg.h"
#include "platform/data/apollo.h"
#include "platform/data/code_page.h"
#include "platform/data/errors.h"
#include "platform/data/table.h"
#include "platform/ui/message_box.h"
#include "platform/xbase/bulk.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

namespace admin {

namespace {

namespace fs = std::filesystem;

QString runFileDialog(QWidget* owner, const QString& current) {
    QFileDialog dialog(owner, QStringLiteral("Select Database"), QFileInfo(current).path(),
                       QStringLiteral("Foxpro Database (*.dbf)"));
    dialog.setDefaultSuffix(QStringLiteral("dbf"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// The companions the engine keeps beside a table: the memo file and the structural index.
QStringList companions(const QString& dbfPath) {
    const QFileInfo info(dbfPath);
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    return {dbfPath, base + ".fpt", base + ".FPT", base + ".cdx", base + ".CDX"};
}

bool sameFile(const QString& a, const QString& b) {
    std::error_code ec;
    return fs::equivalent(fs::path(a.toStdString()), fs::path(b.toStdString()), ec) && !ec;
}

// The progress window of a copy: Cancel (or Escape) raises the flag the copy polls at once.
class CopyProgress : public core::TProgressDlg {
public:
    CopyProgress(QWidget* owner, std::atomic<bool>& cancel) : core::TProgressDlg(owner), cancel_(cancel) {}
    void reject() override {
        core::TProgressDlg::reject();
        if (TakeCancelled())
            cancel_ = true;
    }

private:
    std::atomic<bool>& cancel_;
};

// Runs `work` on a thread of its own behind a modal progress window and returns when it ended; what
// it threw is thrown here. Meanwhile the windows repaint and the program's timers run; the work is
// handed a control whose progress moves the bar and whose cancel flag Cancel (or Escape) raises. The
// work touches only cursors of its own, or one this window leaves alone until it returns.
xbase::BulkResult runBehindProgress(QWidget* owner, const QString& line,
                                    const std::function<xbase::BulkResult(const xbase::BulkControl&)>& work) {
    std::atomic<bool> cancel{false};
    std::atomic<int> percent{0};
    xbase::BulkControl control;
    control.progress = [&percent](int p) { percent.store(p, std::memory_order_relaxed); };
    control.cancel = &cancel;
    CopyProgress progress(owner, cancel);
    progress.SetTitle(QStringLiteral("Import/Export utility"));
    progress.ShowLine1(line);
    progress.SetProgressMin(0);
    progress.SetProgressMax(100);
    // Nothing else may start on a half-written table; the progress window takes the user's input.
    progress.setWindowModality(Qt::ApplicationModal);
    progress.show();
    xbase::BulkResult result;
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            result = work(control);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, &progress, [&] {
        while (progress.progressPosition() < percent.load(std::memory_order_relaxed))
            progress.StepProgress();
    });
    QEventLoop waiting;
    // Queued to this thread: an end that comes before exec() still stops the loop.
    QObject::connect(thread.get(), &QThread::finished, &waiting, &QEventLoop::quit, Qt::QueuedConnection);
    // Started from the loop, after the events already waiting: a Cancel pressed as the window came up
    // stops the work before its first record.
    QMetaObject::invokeMethod(
        &waiting,
        [&] {
            thread->start();
            watch.start();
        },
        Qt::QueuedConnection);
    waiting.exec();
    thread->wait();
    watch.stop();
    progress.close();
    if (failure)
        std::rethrow_exception(failure);
    return result;  // a Cancel after the work's last look at the flag came too late: the work is done
}

// Reports a stage of a longer piece of work as its share of the whole bar.
xbase::BulkControl stageOf(const xbase::BulkControl& whole, int from, int to) {
    xbase::BulkControl stage;
    stage.cancel = whole.cancel;
    stage.progress = [progress = whole.progress, from, to](int p) {
        if (progress)
            progress(from + p * (to - from) / 100);
    };
    return stage;
}

}  // namespace

TfrmExport::TfrmExport(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Import/Export utility"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    env_ = new data::TApolloEnv({/*deleted*/ true, /*exact*/ false, /*century*/ false}, this);
    Table1 = new data::TTable(this);
    Apollo1 = new data::TApollo(Table1, this);
    chooseFile = runFileDialog;

    btnFrom = new QPushButton(QStringLiteral("&From"), this);
    edFrom = new QLineEdit(this);
    btnTo = new QPushButton(QStringLiteral("&To"), this);
    edTo = new QLineEdit(this);
    auto* action = new QGroupBox(QStringLiteral("Action"), this);
    rbImport = new QRadioButton(QStringLiteral("Import"), action);
    rbExport = new QRadioButton(QStringLiteral("Export"), action);
    rbImport->setChecked(true);
    auto* actionLayout = new QHBoxLayout(action);
    actionLayout->addWidget(rbImport);
    actionLayout->addWidget(rbExport);
    btnFilter = new QPushButton(QStringLiteral("Filter &Source Data"), this);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);

    auto* from = new QHBoxLayout;
    from->addWidget(btnFrom);
    from->addWidget(edFrom, 1);
    auto* to = new QHBoxLayout;
    to->addWidget(btnTo);
    to->addWidget(edTo, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnFilter);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(from);
    layout->addLayout(to);
    layout->addWidget(action);
    layout->addLayout(buttons);

    auto pick = [this](QLineEdit* edit) {
        if (!chooseFile)
            return;
        const QString path = chooseFile(this, edit->text());
        if (!path.isEmpty())
            edit->setText(path);
    };
    connect(btnFrom, &QPushButton::clicked, this, [this, pick] { pick(edFrom); });
    connect(btnTo, &QPushButton::clicked, this, [this, pick] { pick(edTo); });
    connect(btnFilter, &QPushButton::clicked, this, &TfrmExport::btnFilterClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmExport::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmExport::~TfrmExport() {
    Table1->close();
}

bool TfrmExport::openOn(const QString& path) {
    const QFileInfo info(path);
    Table1->close();
    Table1->setDatabaseName(info.absolutePath());
    Table1->setTableName(info.fileName());
    Table1->open();
    if (!Table1->query().isEmpty())
        Apollo1->query(QString());  // a query of an earlier run stays with the data set
    return true;
}

void TfrmExport::btnFilterClick() {
    const QString source = edFrom->text().trimmed();
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        ui::showWarning(QStringLiteral("Source table does not exist"), {}, this);
        return;
    }
    try {
        openOn(source);
    } catch (const xbase::Error&) {
        Table1->close();
        ui::showError(QStringLiteral("Error opening source table, check path and filename"), {}, this);
        return;
    }
    if (filterBuilder)
        if (const auto condition =
                filterBuilder(this, *Table1, QStringLiteral("Filter Source Table"), sourceFilter))
            sourceFilter = *condition;
    Table1->close();
}

void TfrmExport::btnOKClick() {
    bool quiet = false;
    QString result;
    {
        BusyCursor busy;
        result = transfer(&quiet);
    }
    if (quiet)
        return;
    if (result.isEmpty())
        result = (rbExport->isChecked() ? QStringLiteral("Export successfully completed")
                                        : QStringLiteral("Import successfully completed")) +
                 note_;
    ui::showInformation(result, {}, this);
}

QString TfrmExport::transfer(bool* quiet) {
    *quiet = false;
    note_.clear();
    const QString source = edFrom->text().trimmed();
    if (source.isEmpty() || !QFileInfo(source).isFile())
        return QStringLiteral("Source Database not found");
    QString destination = edTo->text().trimmed();
    // The destination is a table file: no name, or a name with another extension, would have the
    // engine write files other than the one chosen.
    const QFileInfo destInfo(destination);
    if (destination.isEmpty() || destInfo.isDir())
        return QStringLiteral("Error Copying Source file");
    if (destInfo.suffix().isEmpty())
        destination += QStringLiteral(".dbf");
    else if (destInfo.suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("Error Copying Source file");
    QString result = QFileInfo(destination).exists() ? appendToExisting(source, destination)
                                                     : copyToNew(source, destination);
    Table1->close();
    Table1->setExclusive(false);
    return result;
}

QString TfrmExport::copyToNew(const QString& source, const QString& destination) {
    const QString failed = QStringLiteral("Error Copying Source file");
    const QFileInfo dest(destination);
    if (!dest.absoluteDir().exists())
        return failed;
    for (const QString& companion : companions(dest.absoluteFilePath()).mid(1))
        if (QFileInfo::exists(companion))
            return failed;  // a stray memo or index of that name would be paired with the new table
    // Written in a scratch folder beside the destination and moved into place when complete.
    QTemporaryDir scratch(dest.absolutePath() + QStringLiteral("/.vkcopy-XXXXXX"));
    if (!scratch.isValid())
        return failed + QStringLiteral("\n\nNo file can be made in %1 here (%2).")
                            .arg(QDir::toNativeSeparators(dest.absolutePath()), scratch.errorString());
    const QString staged = scratch.filePath(dest.fileName());
    const std::string from = QFileInfo(source).absoluteFilePath().toStdString(), to = staged.toStdString();
    const QString filter = sourceFilter.trimmed();
    xbase::BulkResult copied;
    try {
        // Read through a cursor of the copy's own: the filter's test of every record and the copy
        // itself take as long as the table is large.
        copied = runBehindProgress(
            this, QStringLiteral("Copying %1...").arg(QFileInfo(source).fileName()),
            [&](const xbase::BulkControl& control) {
                auto cursor = xbase::Table::open(from, {.readOnly = true});
                if (!filter.isEmpty()) {
                    const QByteArray condition =
                        data::encodeText(filter, data::codePageFromMark(cursor->header().codePage));
                    cursor->setQuery(std::string_view(condition.constData(), size_t(condition.size())),
                                     stageOf(control, 0, 50));
                    if (control.cancelled())
                        return xbase::BulkResult{.cancelled = true};
                }
                return xbase::copyTo(*cursor, to, filter.isEmpty() ? control : stageOf(control, 50, 100));
            });
    } catch (const std::exception&) {
        return failed;
    }
    if (copied.cancelled)
        return cancelledMessage(destination, false);  // the scratch folder goes with what it holds
    noteUnconvertible(destination, int(copied.unconvertible));
    // The table file goes last, so the destination exists only once its memo is in place.
    const QFileInfo stagedInfo(staged);
    QStringList moves;
    for (const QString& name : QDir(scratch.path()).entryList(QDir::Files))
        if (name != stagedInfo.fileName())
            moves << name;
    moves << stagedInfo.fileName();
    QStringList moved;
    for (const QString& name : moves) {
        const QString target =
            dest.absolutePath() + QLatin1Char('/') +
            (name == stagedInfo.fileName() ? dest.fileName()
                                           : dest.completeBaseName() + name.mid(name.lastIndexOf('.')));
        if (QFileInfo::exists(target) || !QFile::rename(scratch.filePath(name), target)) {
            for (const QString& done : moved)
                QFile::remove(done);
            return failed;
        }
        moved << target;
    }
    return {};
}

QString TfrmExport::appendToExisting(const QString& source, const QString& destination) {
    const QString failed = QStringLiteral("Error appending Source file");
    // Appending a table to itself (after emptying it, above all) would lose its records.
    if (sameFile(source, destination))
        return failed;
    // The import rewrites the destination beside itself and replaces its files when complete, so
    // nobody else may have it open meanwhile.
    Table1->setExclusive(true);
    try {
        openOn(destination);
    } catch (const xbase::LockError&) {
        Table1->close();
        return QStringLiteral("File is currently in use. Please try later..");
    } catch (const std::exception& e) {  // a damaged table, one that cannot be written here
        Table1->close();
        return failed + QStringLiteral("\n\n") + QString::fromLocal8Bit(e.what());
    }
    // Checked before the question, so that a refused source never costs the destination anything.
    try {
        auto src = xbase::Table::open(QFileInfo(source).absoluteFilePath().toStdString(), {.readOnly = true});
        const auto& fields = Table1->engine()->header().fields;
        if (std::none_of(fields.begin(), fields.end(),
                         [&](const xbase::FieldDescriptor& f) { return src->fieldIndex(f.name) >= 0; }))
            return QStringLiteral("%1 has no field in common with %2. Nothing was imported.")
                .arg(QFileInfo(source).fileName(), QFileInfo(destination).fileName());
    } catch (const std::exception& e) {
        return failed + QStringLiteral("\n\n") + QString::fromLocal8Bit(e.what());
    }
    const bool empty = ui::askConfirmation(QStringLiteral("Do you want to empty ") +
                                               QFileInfo(destination).fileName() + QStringLiteral("?"),
                                           ui::mbYes | ui::mbNo, {}, this) == ui::mbYes;
    const QString filter = sourceFilter.trimmed();
    const std::string from = QFileInfo(source).absoluteFilePath().toStdString();
    const QByteArray condition = data::encodeText(
        filter.isEmpty() ? QString() : QStringLiteral("(.NOT. DELETED()) .AND. (%1)").arg(filter),
        Table1->codePage());
    xbase::Table& target = *Table1->engine();
    const xbase::ImportOptions options{.emptyFirst = empty, .eachRecord = passwordHasher(target)};
    xbase::BulkResult imported;
    try {
        // The destination's cursor is left to the import until it ends: this window reads nothing
        // from it meanwhile.
        imported = runBehindProgress(
            this, QStringLiteral("Copying %1...").arg(QFileInfo(source).fileName()),
            [&](const xbase::BulkControl& control) {
                return xbase::importFrom(target, from,
                                         std::string_view(condition.constData(), size_t(condition.size())),
                                         options, control);
            });
        Table1->refresh();
    } catch (const std::exception& e) {
        // The destination is as it was: the import replaces it only when every record fits.
        return failed + QStringLiteral("\n\n") + QString::fromLocal8Bit(e.what());
    }
    if (imported.cancelled)
        return cancelledMessage(destination, true);
    noteUnconvertible(destination, int(imported.unconvertible));
    return {};
}

QString TfrmExport::cancelledMessage(const QString& destination, bool existed) {
    const QString name = QFileInfo(destination).fileName();
    return existed ? QStringLiteral("Cancelled: %1 is as it was.").arg(name)
                   : QStringLiteral("Cancelled: %1 was not written.").arg(name);
}

void TfrmExport::noteUnconvertible(const QString& destination, int lost) {
    if (lost)
        note_ = QStringLiteral("\n\n%1 character(s) that %2 cannot hold were stored as \"?\".")
                    .arg(lost)
                    .arg(QFileInfo(destination).fileName());
}

void ShowImportExport(QWidget* owner) {
    TfrmExport dialog(owner);
    dialog.exec();
}

}  // namespace admin
