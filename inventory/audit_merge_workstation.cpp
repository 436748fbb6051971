// The second phase of the merge: each workstation's hardware result, program list and identified
// programs, in workstation-number order.

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/whole_file_copy.h"
#include "inventory/audit_folder.h"
#include "inventory/audit_merge.h"
#include "inventory/result_file_steps.h"
#include "inventory/ws_numbering.h"
#include "platform/data/code_page.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/gauge.h"
#include "platform/ui/message_box.h"
#include "platform/xbase/dbf_header.h"
#include "platform/xbase/file_names.h"
#include "platform/xbase/table.h"

namespace inventory {

namespace {

const QString kSoftware = QStringLiteral("SOFTWARE");
const QString kNone = QStringLiteral("NONE");
const QString kNewProgram = QStringLiteral("NEW PROGRAM");

QString trimmedRight(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

// A value as the audit compares and records it: characters without trailing blanks, numbers in their
// usual text form, dates as mm/dd/yyyy (a two-digit year would tell 1925 from 2025 by nothing), nothing
// for a blank value.
QString textOf(const data::TField* field) {
    if (field->isNull())
        return {};
    if (field->dataType() == data::TFieldType::ftDate)
        return field->asDate().toString(QStringLiteral("MM/dd/yyyy"));
    return trimmedRight(field->asString());
}

QString stringOf(const data::TTable* table, const char* name) {
    const data::TField* field = table->findField(QString::fromLatin1(name));
    return field ? field->asString().trimmed() : QString();
}

void cancelEdit(data::TTable* table) {
    try {
        if (table->state() == data::TDataSetState::dsEdit || table->state() == data::TDataSetState::dsInsert)
            table->cancel();
    } catch (...) {
    }
}

void appendAuditRow(TfrmMerge& form, int wsNum, const QString& fieldName, const QString& oldValue,
                    const QString& newValue, const QVariant& date, const QString& time) {
    data::TTable* audit = form.tblAudit;
    audit->append();
    try {
        audit->fieldByName(QStringLiteral("WS_NUM"))->setAsInteger(wsNum);
        audit->fieldByName(QStringLiteral("FIELD"))->setAsString(fieldName);
        audit->fieldByName(QStringLiteral("OLD_VALUE"))->setAsString(oldValue);
        audit->fieldByName(QStringLiteral("NEW_VALUE"))->setAsString(newValue);
        audit->fieldByName(QStringLiteral("AUDIT_DATE"))->setValue(date);
        audit->fieldByName(QStringLiteral("AUDIT_TIME"))->setAsString(time);
        audit->post();
    } catch (...) {
        cancelEdit(audit);
        throw;
    }
}

// Stores one value into the current workstation under its record lock; a failure is tried once more.
void updateWorkstationField(data::TTable* ws, const QString& name, const QVariant& value) {
    for (int attempt = 1;; ++attempt) {
        try {
            ws->edit();
            ws->fieldByName(name)->setValue(value);
            ws->post();
            return;
        } catch (...) {
            cancelEdit(ws);
            if (attempt == 2)
                throw;
        }
    }
}

// What people type in about a workstation (its number, name, person, place, notes ...): never the
// audit's to change, whatever a result carries.
const QSet<QString>& typedInFields() {
    static const QSet<QString> names = [] {
        QSet<QString> set{QStringLiteral("ID_5"), QStringLiteral("ID_6"), QStringLiteral("GRAPHIC"),
                          QStringLiteral("EMAILADDR")};
        for (const xbase::FieldSpec& f : core::tableSpec("NEW.DBF").fields)
            set.insert(QString::fromStdString(f.name));
        return set;
    }();
    return names;
}

// The fields of the open hardware result that are merged: every one the workstation table has, other
// than what people type in. A site's audit disk program may write more hardware fields than the
// agents do; a field the workstation table lacks is passed over.
QList<int> mergedFields(const data::TTable* hw, const data::TTable* ws) {
    QList<int> fields;
    for (int i = 0; i < hw->fieldCount(); ++i) {
        const QString name = hw->field(i)->fieldName().toUpper();
        if (ws->findField(name) && !typedInFields().contains(name))
            fields << i;
    }
    return fields;
}

// Why the open hardware result cannot be merged into the current workstation; empty when it can.
QString unusableHardware(data::TTable* hw, const data::TTable* ws, const QList<int>& fields) {
    if (const QString why = unusableHardwareCount(hw); !why.isEmpty())
        return why;
    for (int i : fields) {
        const data::TField* from = hw->field(i);
        const QString name = from->fieldName().toUpper();
        const data::TField* to = ws->findField(name);
        if (from->isNull())
            continue;
        try {
            to->coerce(from->value());
        } catch (const std::exception&) {
            return QStringLiteral("'%1' is not a valid value for field %2").arg(from->asString(), name);
        }
    }
    return {};
}

// The hardware result's name once it is merged into the workstation; empty when there is none or it
// is left in `data` with its reason.
QString mergeHardware(TfrmMerge& form, int n) {
    const QString name = form.folder().entryName(QStringLiteral("HW%1.dbf").arg(n));
    if (name.isEmpty())
        return {};
    data::TTable* hw = form.tblHW;
    hw->close();
    hw->setDatabaseName(form.folder().path());
    hw->setTableName(name);
    hw->setReadOnly(true);
    try {
        hw->open();
        hw->first();
    } catch (const std::exception& e) {
        hw->close();
        form.problems << QStringLiteral("%1: %2").arg(name, QString::fromLocal8Bit(e.what()));
        return {};
    }
    data::TTable* ws = form.tblWorkStat;
    const QList<int> fields = mergedFields(hw, ws);
    if (const QString why = unusableHardware(hw, ws, fields); !why.isEmpty()) {
        hw->close();
        form.problems << QStringLiteral("%1: %2").arg(name, why);
        return {};
    }
    const QVariant date = hw->findField(QStringLiteral("AUDIT_DATE"))
                              ? hw->fieldByName(QStringLiteral("AUDIT_DATE"))->value()
                              : QVariant();
    // Every row of this workstation, hardware and software, carries one stamp: the date and time of
    // its own audit, or when the result has no date, the time its result was written.
    if (date.toDate().isValid()) {
        form.stampDate = date.toDate();
        form.stampTime = stringOf(hw, "AUDIT_TIME");
    }
    for (int i : fields) {
        const data::TField* from = hw->field(i);
        const data::TField* to = ws->fieldByName(from->fieldName());
        const QString oldValue = textOf(to);
        const QString newValue = textOf(from);
        if (oldValue == newValue)
            continue;
        appendAuditRow(form, n, from->fieldName().toUpper(), oldValue, newValue, form.stampDate,
                       form.stampTime);
        if (!newValue.trimmed().isEmpty())
            updateWorkstationField(ws, to->fieldName(), from->value());
    }
    hw->close();
    return name;
}

// What the identification list knows of a program file: the program and its maker.
struct KnownProgram {
    QString program;
    QString company;
};

struct Identification {
    QHash<QString, KnownProgram> byKey;  // upper-cased KEY -> the first PROGRAM.DBF record holding it
};

// Read once per merge: a program list is then identified without a read of the program table.
Identification loadIdentification(data::TTable* programs) {
    Identification list;
    data::TField* key = programs->fieldByName(QStringLiteral("KEY"));
    for (programs->first(); !programs->eof(); programs->next()) {
        const QString upper = key->asString().trimmed().toUpper();
        if (!list.byKey.contains(upper))
            list.byKey.insert(upper, {stringOf(programs, "PROGRAM"), stringOf(programs, "COMPANY")});
    }
    return list;
}

// One line of the program list as the record image of the program table: the not-deleted mark, then
// the line, cut or filled with blanks to the record's length.
std::string recordImage(const QByteArray& line, std::size_t recordLength) {
    std::string image(recordLength, ' ');
    const std::size_t n = std::min<std::size_t>(std::size_t(line.size()), recordLength - 1);
    image.replace(1, n, line.constData(), n);
    return image;
}

// Reads the program list line by line; a line longer than `limit` is cut there, its rest passed over.
template <class Each>
void readLines(QFile& file, qint64 limit, Each each) {
    while (!file.atEnd()) {
        QByteArray line = file.readLine(limit + 1);
        if (line.isEmpty() && file.error() != QFile::NoError)
            throw std::runtime_error(file.errorString().toLocal8Bit().toStdString());
        bool complete = line.endsWith('\n');
        while (!complete && !file.atEnd()) {
            const QByteArray rest = file.readLine(1 << 16);
            if (rest.isEmpty())
                break;
            complete = rest.endsWith('\n');
        }
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        each(line);
    }
}

// The agents write a file name longer than the name columns alone on its line, and its size and
// directory on the next line after blank name columns. Such a pair is handed on as one line: the name
// cut to the name columns, then the rest of the second line.
class ProgramLines {
public:
    static constexpr qsizetype kNameColumns = 14;
    explicit ProgramLines(std::function<void(const QByteArray&)> each) : each_(std::move(each)) {}
    void add(const QByteArray& line) {
        if (pending_ && pending_->size() > kNameColumns && continues(line)) {
            each_(pending_->left(kNameColumns) + line.mid(kNameColumns));
            pending_.reset();
            return;
        }
        flush();
        pending_ = line;
    }
    void flush() {
        if (pending_)
            each_(*pending_);
        pending_.reset();
    }

private:
    static bool continues(const QByteArray& line) {
        if (line.size() <= kNameColumns)
            return false;
        for (qsizetype i = 0; i < kNameColumns; ++i)
            if (line.at(i) != ' ')
                return false;
        return true;
    }
    std::function<void(const QByteArray&)> each_;
    std::optional<QByteArray> pending_;
};

// The empty table FI.DBF that every program table starts as: read at the first program list of a
// merge. Each program table is its header with the list's records after it, made in memory and
// written in one piece.
class WorkTemplate {
public:
    explicit WorkTemplate(const data::TTable* table) : table_(table) {}

    const xbase::DbfHeader& header() {
        load();
        return header_;
    }
    unsigned mode() {
        load();
        return mode_;
    }
    // The whole file of a program table holding `count` records (recordLength each, one after another).
    QByteArray file(const std::string& records, uint32_t count) {
        load();
        QByteArray content = head_;
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        content[1] = char(tm.tm_year);
        content[2] = char(tm.tm_mon + 1);
        content[3] = char(tm.tm_mday);
        for (int i = 0; i < 4; ++i)
            content[4 + i] = char(count >> (8 * i));
        content.append(records.data(), qsizetype(records.size()));
        content.append(char(0x1A));  // the end-of-file mark after the last record
        return content;
    }

private:
    void load() {
        if (loaded_)
            return;
        const QString path =
            QString::fromStdString(xbase::resolvePath(table_->filePath().toStdString()).string());
        QByteArray content;
        if (const int error = core::readWholeFile(path, content, mode_))
            throw std::runtime_error(QStringLiteral("Cannot read %1: %2")
                                         .arg(path, QString::fromLocal8Bit(std::strerror(error)))
                                         .toLocal8Bit()
                                         .toStdString());
        mode_ |= 0200;  // the owner may change the copies
        header_ = xbase::DbfHeader::decode(
            {reinterpret_cast<const uint8_t*>(content.constData()), std::size_t(content.size())},
            uint64_t(content.size()), path.toStdString());
        if (header_.hasMemoFields())
            throw std::runtime_error(QStringLiteral("%1: a program table cannot hold memo fields")
                                         .arg(path)
                                         .toLocal8Bit()
                                         .toStdString());
        // The copies have no index of their own.
        header_.tableFlags &= uint8_t(~xbase::kFlagStructuralIndex);
        head_ = content.left(header_.headerLength);
        head_[28] = char(header_.tableFlags);
        loaded_ = true;
    }

    const data::TTable* table_;
    bool loaded_ = false;
    xbase::DbfHeader header_;
    QByteArray head_;
    unsigned mode_ = 0;
};

// The programs a workstation's list names that the identification list knows: program and company,
// in the list's order, duplicates included.
using IdentifiedPrograms = std::vector<std::pair<QString, QString>>;

// The text of a character field in a record image, as the engine reads it: without trailing blanks.
std::string_view fieldText(const std::string& records, std::size_t at, const xbase::FieldDescriptor& field) {
    std::string_view text(records.data() + at + field.offset, std::size_t(field.width));
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// FI<n>.txt becomes the program table FI<n>.dbf, made in memory, and the programs it identifies are handed
// to the software step in memory. Writing the table under another name and renaming it into place go to
// `run`, before the list's own deletion, which is added once the items follow the list: a merge that
// stops before reads it again. Nothing when there is no list or it cannot be read.
std::optional<IdentifiedPrograms> loadProgramList(TfrmMerge& form, const QString& listName, int n,
                                                  const Identification& identification,
                                                  WorkTemplate& programTable, ResultFileSteps::Run& run) {
    const AuditFolder& folder = form.folder();
    const QString fiName = QStringLiteral("FI%1.dbf").arg(n);
    const QString fiWork = QStringLiteral("~merge-") + fiName;
    const xbase::DbfHeader& header = programTable.header();
    const int fileField = header.fieldIndex("FILE");
    const int sizeField = header.fieldIndex("SIZE");
    if (fileField < 0 || sizeField < 0)
        throw std::runtime_error(QStringLiteral("%1: the program table has no FILE or SIZE field")
                                     .arg(form.tblFI->tableName())
                                     .toLocal8Bit()
                                     .toStdString());
    QFile list(folder.filePath(listName));
    if (!list.open(QIODevice::ReadOnly)) {
        form.problems << QStringLiteral("%1: %2").arg(listName, list.errorString());
        return std::nullopt;
    }
    const std::size_t length = header.recordLength;
    std::string records;
    uint32_t count = 0;
    ProgramLines lines([&](const QByteArray& line) {
        records += recordImage(line, length);
        ++count;
    });
    // A long name's own line may be longer than the record: read enough of it to keep the name.
    readLines(list, qint64(length) + ProgramLines::kNameColumns,
              [&](const QByteArray& line) { lines.add(line); });
    lines.flush();
    list.close();

    IdentifiedPrograms programs;
    const data::CodePage fiPage = data::codePageFromMark(header.codePage);
    const xbase::FieldDescriptor& file = header.fields[std::size_t(fileField)];
    const xbase::FieldDescriptor& size = header.fields[std::size_t(sizeField)];
    for (std::size_t at = 0; at < records.size(); at += length) {
        const QString name = data::decodeText(fieldText(records, at, file), fiPage).trimmed().toUpper();
        const QString bytes = data::decodeText(fieldText(records, at, size), fiPage).trimmed();
        auto found = identification.byKey.constFind(name + bytes.toUpper());
        if (found == identification.byKey.constEnd())
            found = identification.byKey.constFind(name + QStringLiteral("0"));
        if (found != identification.byKey.constEnd())
            programs.emplace_back(found->program, found->company);
    }

    folder.writeWorkFileLater(fiWork, programTable.file(records, count), programTable.mode(), listName, run);
    if (!folder.moveOverLater(fiWork, fiName, listName, run))
        throw std::runtime_error(QStringLiteral("Cannot put %1 in place in %2")
                                     .arg(fiName, folder.path())
                                     .toLocal8Bit()
                                     .toStdString());
    return programs;
}

// The identified programs of SW<n>.dbf, as the audit disk leaves them; nothing, with the reason kept,
// when the file cannot be read.
std::optional<IdentifiedPrograms> readIdentifiedPrograms(TfrmMerge& form, const QString& name) {
    data::TTable* found = form.tblDataSw;
    found->close();
    found->setDatabaseName(form.folder().path());
    found->setTableName(name);
    found->setReadOnly(true);
    IdentifiedPrograms programs;
    try {
        found->open();
        if (!found->findField(QStringLiteral("PROGRAM"))) {
            found->close();
            form.problems << QStringLiteral("%1: it names no programs").arg(name);
            return std::nullopt;
        }
        for (found->first(); !found->eof(); found->next())
            programs.emplace_back(stringOf(found, "PROGRAM"), stringOf(found, "COMPANY"));
        found->close();
    } catch (const std::exception& e) {
        found->close();
        form.problems << QStringLiteral("%1: %2").arg(name, QString::fromLocal8Bit(e.what()));
        return std::nullopt;
    }
    return programs;
}

struct Item {
    quint32 recno;
    QString product;
    bool software;
    bool addedByAudit;
};

// The workstation's items follow its identified programs: programs it lacks become items, and
// software items no longer found are recorded (and taken away when an earlier merge added them).
void mergeSoftware(TfrmMerge& form, int n, const IdentifiedPrograms& programs) {
    data::TTable* items = form.tblItem;
    items->setQuery(itemsOfWorkStation(n));
    std::vector<Item> present;
    QSet<QString> products;
    for (items->first(); !items->eof(); items->next()) {
        const Item item{items->recNo(), stringOf(items, "PRODUCT"),
                        stringOf(items, "TYPE").compare(kSoftware, Qt::CaseInsensitive) == 0,
                        stringOf(items, "SER_NUM").toUpper() == kNewProgram};
        products.insert(item.product.toUpper());
        present.push_back(item);
    }

    QSet<QString> programNames;
    for (const auto& [program, company] : programs) {
        programNames.insert(program.toUpper());
        if (products.contains(program.toUpper()))
            continue;
        items->append();
        try {
            items->fieldByName(QStringLiteral("WS_NUM"))->setAsInteger(n);
            items->fieldByName(QStringLiteral("TYPE"))->setAsString(kSoftware);
            items->fieldByName(QStringLiteral("PRODUCT"))->setAsString(program);
            items->fieldByName(QStringLiteral("MANUFACT"))->setAsString(company);
            items->fieldByName(QStringLiteral("SER_NUM"))->setAsString(kNewProgram);
            items->post();
        } catch (...) {
            cancelEdit(items);
            throw;
        }
        appendAuditRow(form, n, kSoftware, kNone, program, form.stampDate, form.stampTime);
    }

    // Compared without regard to case both ways, so that an item kept above is never the one taken
    // away here.
    for (const Item& item : present) {
        if (!item.software || programNames.contains(item.product.toUpper()))
            continue;
        if (item.addedByAudit && items->gotoRecord(item.recno))
            items->deleteRecord();
        appendAuditRow(form, n, kSoftware, item.product, kNone, form.stampDate, form.stampTime);
    }
    items->setQuery({});
}

// The program list and the identified programs: a list the agent left is loaded and its programs
// compared with the items; identified programs the audit disk left are compared when there is no
// list (a list supersedes them). Each file is deleted once the items follow it.
void mergeProgramsFound(TfrmMerge& form, int n, const Identification& identification,
                        WorkTemplate& programTable, ResultFileSteps::Run& run) {
    const AuditFolder& folder = form.folder();
    const QString listName = folder.entryName(QStringLiteral("FI%1.txt").arg(n));
    const QString identifiedName = folder.entryName(QStringLiteral("SW%1.dbf").arg(n));
    if (!listName.isEmpty()) {
        if (const auto programs = loadProgramList(form, listName, n, identification, programTable, run)) {
            mergeSoftware(form, n, *programs);
            folder.removeLater(QStringLiteral("SW%1.dbf").arg(n), run);  // a link left there goes as well
            folder.removeLater(listName, run);
            return;
        }
    }
    if (!identifiedName.isEmpty()) {
        if (const auto programs = readIdentifiedPrograms(form, identifiedName)) {
            mergeSoftware(form, n, *programs);
            folder.removeLater(identifiedName, run);
        }
    }
}

// The stamps start from when this workstation's results were written (the hardware result's own date
// and time replace them when it has one), never from the workstation merged before it.
void stampWithResultTime(TfrmMerge& form, int n) {
    for (const QString& pattern :
         {QStringLiteral("HW%1.dbf"), QStringLiteral("FI%1.txt"), QStringLiteral("SW%1.dbf")}) {
        const QString name = form.folder().entryName(pattern.arg(n));
        if (name.isEmpty())
            continue;
        const QDateTime written = QFileInfo(form.folder().filePath(name)).lastModified();
        form.stampDate = written.date();
        form.stampTime = written.time().toString(QStringLiteral("hh:mm:ss"));
        return;
    }
}

// Why a result that no step took is still in `data`, from its name alone.
QString whyLeft(TfrmMerge& form, const QString& name) {
    const QString stem = name.mid(2, name.size() - 6);  // HW12.dbf, FI12.txt, SW12.dbf: "12"
    static const QRegularExpression unnumbered(QStringLiteral("^8[0-9]{5}$"));
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (unnumbered.match(stem).hasMatch() && !name.startsWith(QLatin1String("sw"), Qt::CaseInsensitive))
        return QStringLiteral("it carries no adapter address, so its workstation cannot be told");
    if (!digits.match(stem).hasMatch())
        return QStringLiteral("\"%1\" is not a workstation number").arg(stem);
    bool ok = false;
    const int n = stem.toInt(&ok);
    form.tblUniqueWS->refresh();
    if (!ok || n <= 0 || stem != QString::number(n) || !form.tblUniqueWS->findKey({n}))
        return QStringLiteral("no workstation is numbered %1").arg(stem);
    return QStringLiteral("it was not taken");
}

// Every hardware result, program list and list of identified programs still in `data` is one the
// merge could not take; each is named with the reason, so that no audit is lost without a word.
void nameLeftResults(TfrmMerge& form) {
    QSet<QString> named;
    for (const QString& problem : std::as_const(form.problems))
        named.insert(problem.section(QStringLiteral(": "), 0, 0).toLower());
    for (const char* pattern : {"hw*.dbf", "fi*.txt", "sw*.dbf"}) {
        for (const QString& name : form.folder().list(QString::fromLatin1(pattern))) {
            if (!named.contains(name.toLower()))
                form.problems << QStringLiteral("%1: %2").arg(name, whyLeft(form, name));
        }
    }
}

// The workstation numbers that have results in `data` (HW<n>.dbf, FI<n>.txt, SW<n>.dbf, the number
// written as the merge looks it up), in ascending order.
std::vector<int> numbersWithResults(const AuditFolder& folder) {
    std::set<int> numbers;
    for (const QString& pattern :
         {QStringLiteral("hw*.dbf"), QStringLiteral("fi*.txt"), QStringLiteral("sw*.dbf")}) {
        for (const QString& name : folder.list(pattern)) {
            const QString digits = name.mid(2, name.size() - 6);
            bool isNumber = false;
            const int n = digits.toInt(&isNumber);
            if (isNumber && n >= 0 && QString::number(n) == digits)
                numbers.insert(n);
        }
    }
    return {numbers.begin(), numbers.end()};
}

}  // namespace

void MergeWorkstationAudits(TfrmMerge& form) {
    data::TTable* ws = form.tblWorkStat;
    ws->setIndexName(QStringLiteral("WS_NUM"));
    const Identification identification = loadIdentification(form.tblProgram);
    WorkTemplate programTable(form.tblFI);
    // Only the workstations with results are visited: a merge costs what the results bring, not the
    // size of the site. Results of a number that no workstation has stay where they are.
    const std::vector<int> numbers = numbersWithResults(form.folder());
    form.Gauge1->setMaximum(std::max(1, int(numbers.size())));
    // Each workstation's files are written, renamed and deleted on the steps' thread once its rows are
    // written; the merge is done when they are.
    ResultFileSteps steps;
    for (const int n : numbers) {
        form.Gauge1->addProgress(1);
        if (!ws->findKey({n}))
            continue;
        form.Label1->setText(QStringLiteral("Processing WorkStation #%1").arg(n));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        stampWithResultTime(form, n);
        ResultFileSteps::Run files;
        const QString hardware = mergeHardware(form, n);
        mergeProgramsFound(form, n, identification, programTable, files);
        // The hardware result goes last: a merge starts only when there is one, so one that stopped
        // before finds it again and takes the rest.
        if (!hardware.isEmpty())
            form.folder().removeLater(hardware, files);
        steps.add(std::move(files));
    }
    const std::vector<ResultFileSteps::Failure> failed = steps.finish();
    for (const ResultFileSteps::Failure& failure : failed) {
        form.problems << QStringLiteral("%1: %2").arg(failure.about, failure.reason);
        for (const QString& kept : failure.kept)
            form.problems
                << QStringLiteral("%1: kept, so that the next merge takes %2 again").arg(kept, failure.about);
    }
    if (!failed.empty())
        form.folder().rereadNames();
    for (const char* stray : {"DEVPROBE.dbf", "SWAUDIT.dbf", "test.txt"})
        form.folder().remove(QString::fromLatin1(stray));
    nameLeftResults(form);

    QString text = QStringLiteral("Merge of audit data complete");
    if (!form.problems.isEmpty())
        text += QStringLiteral("\n\nThese audit results were left in the data folder:\n") +
                form.problems.join(QLatin1Char('\n'));
    ui::showInformation(text, {}, &form);
}

}  // namespace inventory
