// The merge window, the first phase (staged and unnumbered results) and the command around both.

#include "inventory/audit_merge.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QScreen>
#include <QSet>
#include <QTime>
#include <QVBoxLayout>

#include "core/busy_cursor.h"
#include "core/data_dictionary.h"
#include "core/merged_audit_disks.h"
#include "inventory/audit_folder.h"
#include "inventory/ws_numbering.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/gauge.h"
#include "platform/ui/message_box.h"

namespace inventory {

namespace {

QString field(data::TTable* table, const char* name) {
    data::TField* f = table->findField(QString::fromLatin1(name));
    return f ? f->asString().trimmed() : QString();
}

data::TTable* makeTable(QObject* owner, const QString& directory, const char* name,
                        const char* tag = nullptr) {
    auto* table = new data::TTable(owner);
    table->setDatabaseName(directory);
    table->setTableName(QString::fromLatin1(name));
    if (tag)
        table->setIndexName(QString::fromLatin1(tag));
    return table;
}

void cancelEdit(data::TTable* table) {
    try {
        if (table->state() == data::TDataSetState::dsEdit || table->state() == data::TDataSetState::dsInsert)
            table->cancel();
    } catch (...) {
    }
}

QString explain(const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
}

// Opens a result of `data` on `table`; false (with the reason kept) when it cannot be read.
bool openResult(TfrmMerge& form, data::TTable* table, const QString& name, bool readOnly) {
    table->close();
    table->setDatabaseName(form.folder().path());
    table->setTableName(name);
    table->setReadOnly(readOnly);
    try {
        table->open();
        return true;
    } catch (const std::exception& e) {
        table->close();
        form.problems << QStringLiteral("%1: %2").arg(name, explain(e));
        return false;
    }
}

// Appends the audit disk's typed-in workstations of new.dbf to WORKSTAT.DBF. A workstation already
// there under the same number and name was appended by a merge that stopped before it could delete
// new.dbf and is not appended again; one whose number is taken by another workstation gets the next
// free number, so that no two workstations share one.
void appendStagedWorkstations(TfrmMerge& form) {
    const QString staged = form.folder().entryName(QStringLiteral("new.dbf"));
    if (staged.isEmpty())
        return;
    if (!openResult(form, form.tblNew, staged, true))
        return;  // left in place, named at the end
    QSet<QString> stagedFields;
    for (const xbase::FieldSpec& f : core::tableSpec("NEW.DBF").fields)
        stagedFields.insert(QString::fromStdString(f.name));
    data::TTable* ws = form.tblWorkStat;
    data::TField* number = form.tblNew->findField(QStringLiteral("WS_NUM"));
    const AuditFolder& folder = form.folder();
    // A merge that stopped after taking the disk in finds it on the list: its workstations are there.
    const QString disk = core::stagedAuditDisk(folder.path());
    const bool mergedBefore = core::auditDiskWasMerged(folder.path(), disk);
    for (form.tblNew->first(); !mergedBefore && !form.tblNew->eof(); form.tblNew->next()) {
        int n = number ? number->asInteger() : 0;
        const QString name =
            field(form.tblNew, "NAME").left(ws->fieldByName(QStringLiteral("NAME"))->size()).trimmed();
        form.tblUniqueWS->refresh();
        if (n > 0 && form.tblUniqueWS->findKey({n})) {
            if (field(form.tblUniqueWS, "NAME").compare(name, Qt::CaseInsensitive) == 0)
                continue;
            const int taken = n;
            n = NextMergeWorkStationNumber(form);
            form.problems << QStringLiteral(
                                 "new.dbf: workstation \"%1\" was given number %2, since %3 is in use")
                                 .arg(name)
                                 .arg(n)
                                 .arg(taken);
        } else if (n <= 0) {
            n = NextMergeWorkStationNumber(form);
        }
        ws->append();
        try {
            for (int i = 0; i < form.tblNew->fieldCount(); ++i) {
                data::TField* from = form.tblNew->field(i);
                if (!stagedFields.contains(from->fieldName().toUpper()))
                    continue;  // the disk has no business setting anything else
                if (data::TField* to = ws->findField(from->fieldName()); to && !from->isNull())
                    to->setValue(from->value());
            }
            ws->fieldByName(QStringLiteral("WS_NUM"))->setAsInteger(n);
            ws->post();
        } catch (...) {
            cancelEdit(ws);
            throw;
        }
        // An audit disk may bring a thousand workstations: the window repaints between two.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    form.tblNew->close();
    if (!disk.isEmpty() && !mergedBefore && !core::recordMergedAuditDisk(folder.path(), disk))
        form.problems << QStringLiteral("%1: cannot be written; loading the same audit disk again would add "
                                        "its typed-in workstations again")
                             .arg(QString::fromLatin1(core::kMergedDisksFile));
    folder.remove(staged);
    folder.remove(QStringLiteral("new.fpt"));
    folder.remove(QString::fromLatin1(core::kStagedDiskFile));
}

}  // namespace

QString unusableHardwareCount(data::TTable* hw) {
    const int records = hw->recordCount();
    if (records == 0)
        return QStringLiteral("it holds no record");
    if (records > 1)
        return QStringLiteral(
                   "it holds %1 records, where an audit writes one: the audits of two machines "
                   "cannot be told apart")
            .arg(records);
    return {};
}

namespace {

// Gives the files of an agent run without a number (HW8<id>.dbf, FI8<id>.txt, 8<id>.F1 ..) the number
// of the workstation with the result's adapter address, adding that workstation when it is new.
void numberResult(TfrmMerge& form, const QString& fileName) {
    if (!openResult(form, form.tblHW, fileName, true))
        return;
    if (const QString why = unusableHardwareCount(form.tblHW); !why.isEmpty()) {
        form.tblHW->close();
        form.problems << QStringLiteral("%1: %2").arg(fileName, why);
        return;
    }
    form.tblHW->first();
    data::TTable* ws = form.tblWorkStat;
    const QString node = field(form.tblHW, "NODE_ADDR");
    if (node.isEmpty()) {
        form.tblHW->close();  // no way to tell whose it is: left for the user
        return;
    }
    ws->refresh();
    if (!ws->findKey({node})) {
        const int n = NextMergeWorkStationNumber(form);
        ws->append();
        try {
            ws->fieldByName(QStringLiteral("NAME"))->setAsString(field(form.tblHW, "LOGIN"));
            ws->fieldByName(QStringLiteral("NET_ADDR"))->setAsString(field(form.tblHW, "NET_ADDR"));
            ws->fieldByName(QStringLiteral("TCPIP"))->setAsString(field(form.tblHW, "TCPIP"));
            ws->fieldByName(QStringLiteral("NODE_ADDR"))->setAsString(node);
            ws->fieldByName(QStringLiteral("WS_NUM"))->setAsInteger(n);
            ws->post();
        } catch (...) {
            cancelEdit(ws);
            throw;
        }
    }
    const QString n = QString::number(ws->fieldByName(QStringLiteral("WS_NUM"))->asInteger());
    const QString id = fileName.mid(3, 5);
    form.tblHW->close();
    // The hardware result goes last: a merge that stops in between finds it again and moves the rest.
    const AuditFolder& folder = form.folder();
    folder.moveOver(QStringLiteral("FI8%1.txt").arg(id), QStringLiteral("FI%1.txt").arg(n));
    for (int k = 1; k <= 10; ++k)
        folder.moveOver(QStringLiteral("8%1.F%2").arg(id).arg(k), QStringLiteral("%1.F%2").arg(n).arg(k));
    folder.moveOver(fileName, QStringLiteral("HW%1.dbf").arg(n));
}

// HW8nnnnn.dbf of a workstation whose number it is (one numbered before the agents' range was kept
// apart) is that workstation's result: the second phase takes it like any other.
bool belongsToAWorkstation(TfrmMerge& form, const QString& fileName) {
    bool isNumber = false;
    const int number = fileName.mid(2, 6).toInt(&isNumber);
    if (!isNumber)
        return false;
    form.tblUniqueWS->refresh();
    return form.tblUniqueWS->findKey({number});
}

}  // namespace

TfrmMerge::TfrmMerge(QWidget* owner, const QString& dataDirectory)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      folder_(std::make_unique<AuditFolder>(dataDirectory)) {
    setObjectName(QStringLiteral("frmMerge"));
    setWindowTitle(QStringLiteral("Merging Audit Data"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Gauge1 = new ui::TGauge(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Gauge1);

    tblWorkStat = makeTable(this, dataDirectory, "WORKSTAT.DBF", "NODE_ADDR");
    apWorkStat = new data::TApollo(tblWorkStat, this);
    tblUniqueWS = makeTable(this, dataDirectory, "WORKSTAT.DBF", "WS_NUM");
    tblLastWS = makeTable(this, dataDirectory, "LASTWS.DBF");
    tblAudit = makeTable(this, dataDirectory, "AUDIT.DBF");
    apAudit = new data::TApollo(tblAudit, this);
    tblProgram = makeTable(this, dataDirectory, "PROGRAM.DBF");
    tblItem = makeTable(this, dataDirectory, "ITEM.DBF");
    apItem = new data::TApollo(tblItem, this);
    tblFI = makeTable(this, dataDirectory, "FI.DBF");
    tblSWAudit = makeTable(this, dataDirectory, "SWAUDIT.DBF");
    tblNew = new data::TTable(this);
    tblHW = new data::TTable(this);
    tblDataSw = new data::TTable(this);
    try {
        FormCreate();
    } catch (...) {
        FormDestroy();
        throw;
    }
}

TfrmMerge::~TfrmMerge() {
    FormDestroy();
}

void TfrmMerge::FormCreate() {
    data::TApolloEnv env(data::TApolloEnv::Settings{true, false, false});
    for (data::TTable* t :
         {tblWorkStat, tblAudit, tblProgram, tblFI, tblSWAudit, tblItem, tblUniqueWS, tblLastWS})
        t->open();
    stampDate = QDate::currentDate();
    stampTime = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    locked_ = apWorkStat->flock() && apItem->flock() && apAudit->flock();
}

void TfrmMerge::FormDestroy() {
    for (data::TApollo* ap : {apWorkStat, apItem, apAudit}) {
        try {
            if (ap->dataSet() && ap->dataSet()->active())
                ap->unlockFile();
        } catch (...) {
        }
    }
    for (data::TTable* t : {tblHW, tblDataSw, tblNew, tblWorkStat, tblAudit, tblProgram, tblFI, tblSWAudit,
                            tblItem, tblUniqueWS, tblLastWS}) {
        try {
            cancelEdit(t);
            t->close();
        } catch (...) {
        }
    }
}

void TfrmMerge::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    resize(250, 100);
    Label1->clear();
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

int NextMergeWorkStationNumber(TfrmMerge& form) {
    form.tblUniqueWS->refresh();
    data::TTable* last = form.tblLastWS;
    last->refresh();
    last->first();
    // The record is locked before its value counts, so a technician numbering a workstation at the
    // same time cannot be handed the same number.
    const bool held = !last->isEmpty() && last->tryEdit();
    const int stored = last->isEmpty() ? 0 : last->fieldByName(QStringLiteral("LASTWS"))->asInteger();
    int n = 0;
    try {
        n = firstFreeWorkStationNumber(
            stored, [&form](int candidate) { return form.tblUniqueWS->findKey({candidate}); },
            [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    } catch (...) {
        cancelEdit(last);
        throw;
    }
    if (held) {
        try {
            last->fieldByName(QStringLiteral("LASTWS"))->setAsInteger(nextWorkStationCandidate(n));
            last->post();
        } catch (const std::exception&) {
            cancelEdit(last);  // the new workstation's record makes the next search skip n
        }
    }
    return n;
}

bool MergeAuditFiles(TfrmMerge& form) {
    const AuditFolder& folder = form.folder();
    if (folder.list(QStringLiteral("hw*.dbf")).isEmpty()) {
        ui::showInformation(QStringLiteral("There is no data to merge"), {}, &form);
        return false;
    }
    appendStagedWorkstations(form);
    for (const QString& name : folder.list(QStringLiteral("hw8?????.dbf"))) {
        if (name.size() >= 12 && !belongsToAWorkstation(form, name)) {
            numberResult(form, name);
            // Each opens its result and moves a dozen files: the window repaints between two.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    return true;
}

void MergeAuditData(QWidget* owner, const QString& dataDirectory) {
    BusyCursor busy;
    if (owner)
        owner->setEnabled(false);
    struct Enable {
        QWidget* owner;
        ~Enable() {
            if (owner)
                owner->setEnabled(true);
        }
    } enable{owner};

    std::unique_ptr<TfrmMerge> form;
    try {
        form = std::make_unique<TfrmMerge>(owner, dataDirectory);
    } catch (const std::exception& e) {
        busy.restore();
        ui::showError(explain(e), {}, owner);
        return;
    }
    if (!form->locked()) {
        busy.restore();
        ui::showWarning(QStringLiteral("File is currently in use. Please try later.."), {}, owner);
        return;
    }
    form->show();
    try {
        if (MergeAuditFiles(*form))
            MergeWorkstationAudits(*form);
    } catch (const std::exception& e) {
        busy.restore();
        ui::showError(explain(e), {}, form.get());
    }
}

}  // namespace inventory
