#include "platform/data/table.h"

#include <unistd.h>
#include <QDir>

#include <cerrno>
#include <cmath>
#include <exception>
#include <filesystem>
#include <span>

#include "platform/data/change_watch.h"
#include "platform/data/errors.h"
#include "platform/data/listed_values.h"
#include "platform/data/tag_support.h"
#include "platform/xbase/file_names.h"
#include "platform/xbase/table.h"

namespace data {
namespace {

TFieldType typeOf(const xbase::FieldDescriptor& d) {
    switch (d.type) {
        case 'C':
            return TFieldType::ftString;
        case 'D':
            return TFieldType::ftDate;
        case 'L':
            return TFieldType::ftBoolean;
        case 'M':
            return TFieldType::ftMemo;
        default:
            return (d.decimals == 0 && d.width <= 4) ? TFieldType::ftSmallint : TFieldType::ftFloat;
    }
}

std::string bytesOf(const QString& text, CodePage page) {
    return encodeText(text, page).toStdString();
}

// Stored number text the way the field would hold it; empty when it cannot hold it.
bool fitsNumber(double value, int width, int decimals) {
    const QString text = QString::number(value, 'f', decimals);
    return text.size() <= width;
}

}  // namespace

TTable::TTable(QObject* parent) : QObject(parent) {}

TTable::~TTable() {
    try {
        if (active()) {
            if (state_ == TDataSetState::dsEdit)
                table_->unlockRecord(editRecno_);
            table_.reset();
        }
    } catch (...) {
        // Closing in a destructor must not throw; the engine drops locks with the file handles.
    }
}

QString TTable::filePath() const {
    QString dir = databaseName_;
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString name = tableName_;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (dir.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    return QDir::cleanPath(dir + QLatin1Char('/') + name);
}

TField* TTable::addCalcField(const QString& name, TFieldType type, int size) {
    if (active())
        throw DataError(QStringLiteral("Cannot add field '%1' to an open data set").arg(name));
    calcDeclared_.push_back(
        std::make_unique<TField>(this, -1, name.toUpper(), type, size, 0, TFieldKind::fkCalculated));
    return calcDeclared_.back().get();
}

void TTable::expectField(const QString& name, TFieldType type) {
    expected_.push_back({name.toUpper(), type});
}

namespace {

// Whether this user cannot write these files here: a file system mounted read-only, or files without
// write permission for this user.
bool cannotWrite(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        if (file.empty() || ::access(file.c_str(), F_OK) != 0)
            continue;
        if (::access(file.c_str(), W_OK) != 0 && (errno == EROFS || errno == EACCES || errno == EPERM))
            return true;
    }
    return false;
}

DataError cannotBeChanged(const QString& name) {
    return DataError(QStringLiteral("%1 cannot be changed: its files cannot be written here (a read-only "
                                    "directory or file system). Its records can only be viewed.")
                         .arg(name));
}

// Changes are refused by a read-only table object, and by a table opened read-only because its files
// cannot be written here (see open()), each saying why.
void requireModifiable(bool readOnly, const xbase::Table* table, const QString& name) {
    if (readOnly)
        throw DataError(QStringLiteral("Cannot modify a read-only dataset"));
    if (table && table->readOnly())
        throw cannotBeChanged(name);
}

}  // namespace

void TTable::requireModifiable() const {
    data::requireModifiable(readOnly_, table_.get(), tableName_);
}

bool TTable::filesReadOnly() const {
    return table_ && table_->readOnly() && !readOnly_;
}

// A table whose files cannot be written here (a read-only copy of the data directory, a file system
// mounted read-only) is opened read-only rather than not at all: its records are shown, and changes are
// refused saying why.
void TTable::open() {
    if (active())
        return;
    fire(BeforeOpen);
    registerIndexFactory();
    xbase::OpenOptions options;
    options.readOnly = readOnly_;
    options.exclusive = exclusive_;
    try {
        table_ = xbase::Table::open(filePath().toStdString(), options);
    } catch (const xbase::Error&) {
        // An exclusive open is asked for a change of the whole table (zap, pack, a rebuild): where the
        // files cannot be written, that is what the refusal says.
        if (options.exclusive && !options.readOnly &&
            cannotWrite({xbase::resolvePath(filePath().toStdString())}))
            throw cannotBeChanged(tableName_);
        if (options.readOnly || options.exclusive)
            throw;
        const std::exception_ptr refused = std::current_exception();
        std::unique_ptr<xbase::Table> reader;
        try {
            reader = xbase::Table::open(filePath().toStdString(), xbase::OpenOptions{.readOnly = true});
        } catch (const xbase::Error&) {
            std::rethrow_exception(refused);
        }
        if (!cannotWrite({reader->path(), reader->memoPath(), reader->indexPath()}))
            std::rethrow_exception(refused);
        table_ = std::move(reader);
    }
    // A table without a structural index has no index file to watch: one made later comes with a change
    // of the table's header. Not looking for it spares a listing of the directory at every open.
    watch_ = std::make_unique<ChangeWatch>(std::vector<std::filesystem::path>{
        table_->path(), table_->memoPath(),
        table_->header().hasStructuralIndex() ? table_->indexPath() : std::filesystem::path()});
    watch_->reset();
    codePage_ = codePageFromMark(table_->header().codePage);
    try {
        buildFields();
        tags_ = makeTagSupport(*table_, codePage_);
        if (!indexName_.isEmpty())
            tags_->select(indexName_);
        if (filtered_ && !filter_.isEmpty())
            table_->setFilter(bytesOf(filter_, codePage_));
        if (!query_.isEmpty() || recordQuery_)
            runQuery();
    } catch (...) {
        fields_.clear();
        tags_.reset();
        table_.reset();
        throw;
    }
    state_ = TDataSetState::dsBrowse;
    table_->top();
    settlePosition();
    bof_ = true;
    notifyState();
    notifyLayout();
    fire(AfterOpen);
    fire(AfterScroll);
}

void TTable::buildFields() {
    fields_.clear();
    const auto& descriptors = table_->fields();
    for (size_t i = 0; i < descriptors.size(); ++i) {
        const auto& d = descriptors[i];
        fields_.push_back(std::make_unique<TField>(this, int(i), QString::fromStdString(d.name), typeOf(d),
                                                   d.width, d.decimals, TFieldKind::fkData));
    }
    for (const auto& e : expected_) {
        TField* f = findField(e.name);
        if (!f)
            throw DataError(QStringLiteral("%1: Field '%2' not found").arg(tableName_, e.name));
        if (f->dataType() != e.type)
            throw DataError(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                                .arg(e.name, fieldTypeName(e.type), fieldTypeName(f->dataType())));
    }
    // Calculated fields follow the stored ones; the declared objects keep their settings.
    for (const auto& c : calcDeclared_) {
        auto copy = std::make_unique<TField>(this, int(fields_.size()), c->fieldName(), c->dataType(),
                                             c->size(), 0, TFieldKind::fkCalculated);
        copy->setDisplayLabel(c->displayLabel());
        copy->setVisible(c->visible());
        fields_.push_back(std::move(copy));
    }
    buffer_ = QVector<QVariant>(int(fields_.size()));
    original_ = buffer_;
}

void TTable::close() {
    if (!active())
        return;
    fire(BeforeClose);
    if (state_ == TDataSetState::dsEdit)
        table_->unlockRecord(editRecno_);
    state_ = TDataSetState::dsInactive;
    tags_.reset();
    table_.reset();
    fields_.clear();
    buffer_.clear();
    original_.clear();
    eof_ = bof_ = true;
    modified_ = false;
    notifyState();
    notifyLayout();
    fire(AfterClose);
}

TField* TTable::field(int index) const {
    if (index < 0 || index >= int(fields_.size()))
        throw DataError(QStringLiteral("Field index out of range"));
    return fields_[size_t(index)].get();
}

TField* TTable::findField(const QString& name) const {
    for (const auto& f : fields_)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField* TTable::fieldByName(const QString& name) const {
    if (TField* f = findField(name))
        return f;
    throw DataError(QStringLiteral("%1: Field '%2' not found").arg(tableName_, name));
}

QStringList TTable::fieldNames() const {
    QStringList names;
    for (const auto& f : fields_)
        names << f->fieldName();
    return names;
}

// ---------------------------------------------------------------- reading the current record

void TTable::requireActive() const {
    if (!active())
        throw DataError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TTable::requireBrowse() const {
    requireActive();
    if (state_ != TDataSetState::dsBrowse)
        throw DataError(QStringLiteral("Dataset is being edited"));
}

void TTable::clearBuffer() {
    for (int i = 0; i < buffer_.size(); ++i) {
        const auto type = fields_[size_t(i)]->dataType();
        buffer_[i] =
            (type == TFieldType::ftString || type == TFieldType::ftMemo) ? QVariant(QString()) : QVariant();
    }
    original_ = buffer_;
    modified_ = false;
}

QVector<QVariant> TTable::valuesOfCurrent() {
    QVector<QVariant> values(int(fields_.size()));
    const xbase::Table& t = *table_;
    for (const auto& f : fields_) {
        if (f->calculated())
            continue;
        const int i = f->index();
        QVariant v;
        switch (f->dataType()) {
            case TFieldType::ftString:
                v = decodeText(t.getString(i), codePage_);
                break;
            case TFieldType::ftMemo:
                v = decodeText(t.getMemo(i), codePage_);
                break;
            case TFieldType::ftSmallint:
                if (!t.isBlank(i))
                    v = int(std::lround(t.getNumber(i)));
                break;
            case TFieldType::ftFloat:
                if (!t.isBlank(i))
                    v = t.getNumber(i);
                break;
            case TFieldType::ftDate: {
                const xbase::Date d = t.getDate(i);
                if (!d.empty())
                    v = QDate(d.year(), d.month(), d.day());
                break;
            }
            case TFieldType::ftBoolean:
                if (!t.isBlank(i))
                    v = t.getLogical(i);
                break;
        }
        values[i] = v;
    }
    return values;
}

void TTable::readCurrent() {
    if (table_->eof()) {
        clearBuffer();
    } else {
        buffer_ = valuesOfCurrent();
        original_ = buffer_;
        modified_ = false;
    }
    calculate();
}

void TTable::calculate() {
    bool any = false;
    for (const auto& f : fields_) {
        if (!f->calculated())
            continue;
        buffer_[f->index()] = QVariant();
        any = true;
    }
    if (!any || !OnCalcFields || calculating_)
        return;
    calculating_ = true;
    try {
        OnCalcFields(*this);
    } catch (...) {
        calculating_ = false;
        throw;
    }
    calculating_ = false;
}

const QVariant& TTable::bufferValue(int index) const {
    static const QVariant none;
    if (index < 0 || index >= buffer_.size())
        return none;
    return buffer_[index];
}

void TTable::setBufferValue(int index, const QVariant& value) {
    if (index < 0 || index >= buffer_.size())
        return;
    buffer_[index] = value;
    TField* f = fields_[size_t(index)].get();
    if (!f->calculated()) {
        modified_ = true;
        calculate();
    }
    notifyData(f);
}

// ---------------------------------------------------------------- navigation

void TTable::settlePosition() {
    if (table_->eof()) {
        // Past the end: stand on the last record, as a data set does, with Eof set.
        table_->bottom();
        eof_ = true;
        bof_ = table_->eof();
    } else {
        eof_ = false;
        bof_ = false;
    }
    readCurrent();
}

void TTable::scrolled(bool) {
    notifyData();
    fire(AfterScroll);
}

void TTable::first() {
    requireActive();
    checkBrowseMode();
    fire(BeforeScroll);
    table_->top();
    settlePosition();
    bof_ = true;
    scrolled();
}

void TTable::last() {
    requireActive();
    checkBrowseMode();
    fire(BeforeScroll);
    table_->bottom();
    settlePosition();
    eof_ = true;
    scrolled();
}

void TTable::next() {
    moveBy(1);
}
void TTable::prior() {
    moveBy(-1);
}

int TTable::moveBy(int distance) {
    requireActive();
    checkBrowseMode();
    if (distance == 0)
        return 0;
    fire(BeforeScroll);
    int moved = 0;
    if (distance > 0) {
        bof_ = false;
        while (moved < distance && !eof_) {
            table_->skip(1);
            if (table_->eof()) {
                eof_ = true;
                table_->bottom();
                break;
            }
            ++moved;
        }
    } else {
        eof_ = false;
        while (moved > distance && !bof_) {
            table_->skip(-1);
            if (table_->bof()) {
                bof_ = true;
                break;
            }
            --moved;
        }
        if (table_->eof())
            eof_ = bof_ = true;
    }
    readCurrent();
    scrolled();
    return moved;
}

bool TTable::isEmpty() const {
    if (!active())
        return true;
    return eof_ && bof_ && state_ != TDataSetState::dsInsert;
}

quint32 TTable::recNo() const {
    if (!active() || state_ == TDataSetState::dsInsert || table_->eof())
        return 0;
    if (eof_ && bof_)
        return 0;
    return table_->recno();
}

bool TTable::gotoRecord(quint32 recno) {
    requireActive();
    checkBrowseMode();
    fire(BeforeScroll);
    const quint32 before = table_->recno();
    if (!table_->goTo(recno) || table_->eof()) {
        table_->goTo(before);
        return false;
    }
    eof_ = bof_ = false;
    readCurrent();
    scrolled();
    return true;
}

int TTable::recordCount() {
    requireActive();
    if (filtered_ || hasRange())
        return countListed(*this);
    if (table_->hasQuery())
        return int(table_->queryCount());
    return int(table_->visibleCount());
}

QVector<quint32> TTable::recordNumbers() {
    requireActive();
    QVector<quint32> numbers;
    const quint32 saved = table_->recno();
    table_->top();
    while (!table_->eof()) {
        numbers.append(table_->recno());
        table_->skip(1);
    }
    table_->goTo(saved);
    return numbers;
}

QVector<QVariant> TTable::recordValues(quint32 recno) {
    requireActive();
    const quint32 saved = table_->recno();
    const auto keepBuffer = buffer_;
    const auto keepOriginal = original_;
    const bool keepModified = modified_;
    QVector<QVariant> row;
    try {
        if (table_->goTo(recno) && !table_->eof()) {
            buffer_ = valuesOfCurrent();
            calculate();
            row = buffer_;
        } else {
            row = QVector<QVariant>(int(fields_.size()));
        }
    } catch (...) {
        buffer_ = keepBuffer;
        original_ = keepOriginal;
        modified_ = keepModified;
        table_->goTo(saved);
        throw;
    }
    buffer_ = keepBuffer;
    original_ = keepOriginal;
    modified_ = keepModified;
    table_->goTo(saved);
    return row;
}

void TTable::resync() {
    requireActive();
    if (state_ != TDataSetState::dsBrowse)
        return;
    eof_ = table_->eof();
    bof_ = table_->bof();
    if (eof_)
        settlePosition();
    else
        readCurrent();
    scrolled();
}

// ---------------------------------------------------------------- editing

bool TTable::tryEdit() {
    requireActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        return true;
    requireModifiable();
    if (isEmpty()) {
        insert();
        return true;
    }
    fire(BeforeEdit);
    const quint32 recno = table_->recno();
    bool locked = false;
    try {
        locked = table_->lockRecord(recno);
    } catch (const xbase::LockError&) {
        locked = false;
    }
    if (!locked)
        return false;
    try {
        // Edit what is in the file now, not what was read before the lock.
        table_->goTo(recno);
        if (table_->isDeleted())
            throw DataError(QStringLiteral("The record was deleted by another user."));
        readCurrent();
    } catch (...) {
        table_->unlockRecord(recno);
        throw;
    }
    editRecno_ = recno;
    state_ = TDataSetState::dsEdit;
    notifyState();
    notifyData();
    fire(AfterEdit);
    return true;
}

void TTable::edit() {
    if (!tryEdit())
        throw LockRefused();
}

void TTable::insert() {
    requireActive();
    requireModifiable();
    checkBrowseMode();
    fire(BeforeInsert);
    editRecno_ = table_->eof() ? 0 : table_->recno();
    clearBuffer();
    state_ = TDataSetState::dsInsert;
    try {
        if (OnNewRecord)
            OnNewRecord(*this);
        calculate();
    } catch (...) {
        state_ = TDataSetState::dsBrowse;
        readCurrent();
        throw;
    }
    notifyState();
    notifyData();
    fire(AfterInsert);
}

void TTable::append() {
    insert();
}

void TTable::updateRecord() {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        emit updateRecordRequested();
}

void TTable::checkBrowseMode() {
    requireActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        post();
}

void TTable::writeBuffer() {
    const bool inserting = state_ == TDataSetState::dsInsert;
    for (const auto& f : fields_) {
        if (f->calculated())
            continue;
        const int i = f->index();
        const QVariant& v = buffer_[i];
        if (!inserting && v == original_[i])
            continue;
        const bool null = !v.isValid() || v.isNull();
        switch (f->dataType()) {
            case TFieldType::ftString:
                table_->putString(i, bytesOf(v.toString(), codePage_));
                break;
            case TFieldType::ftMemo:
                table_->putMemo(i, bytesOf(v.toString(), codePage_));
                break;
            case TFieldType::ftSmallint:
            case TFieldType::ftFloat:
                if (null)
                    table_->putBlank(i);
                else
                    table_->putNumber(i, v.toDouble());
                break;
            case TFieldType::ftDate: {
                const QDate d = v.toDate();
                if (null || !d.isValid())
                    table_->putDate(i, xbase::Date());
                else
                    table_->putDate(
                        i, xbase::Date::fromYmd(d.year(), d.month(), d.day()).value_or(xbase::Date()));
                break;
            }
            case TFieldType::ftBoolean:
                if (null)
                    table_->putBlank(i);
                else
                    table_->putLogical(i, v.toBool());
                break;
        }
    }
}

// Writes the buffer to the current record. A write that fails half way (a memo that cannot be stored,
// a full disk) leaves nothing of it behind in the cursor, for a later flush to write; a new record the
// engine withdraws whole.
void TTable::storeBuffer() {
    try {
        writeBuffer();
        table_->flush();
    } catch (...) {
        table_->cancelChanges();
        throw;
    }
}

void TTable::post() {
    requireActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        return;
    updateRefused_ = false;
    updateRecord();
    if (updateRefused_)
        throw Abort();  // the control has said why
    fire(BeforePost);
    for (const auto& f : fields_) {
        if (f->calculated())
            continue;
        if (f->required() && f->isNull())
            throw DataError(QStringLiteral("Field '%1' must have a value").arg(f->fieldName()));
        const QVariant& v = buffer_[f->index()];
        if ((f->dataType() == TFieldType::ftSmallint || f->dataType() == TFieldType::ftFloat) &&
            v.isValid() && !v.isNull() && !fitsNumber(v.toDouble(), f->size(), f->decimals()))
            throw DataError(
                QStringLiteral("Value %1 is too large for field '%2'").arg(f->asString(), f->fieldName()));
    }
    if (state_ == TDataSetState::dsInsert) {
        // The new record is filled in memory and appended whole, keys and all: nobody sees it half
        // filled, and when that fails nothing of it remains: the next try appends anew.
        table_->beginAppend();
        storeBuffer();
    } else {
        table_->goTo(editRecno_);
        storeBuffer();
        table_->unlockRecord(editRecno_);
    }
    retestQuery();
    const quint32 recno = table_->recno();
    state_ = TDataSetState::dsBrowse;
    // The engine stands on the record as it was just written (its order placed too): read from there,
    // not from the file again.
    if (table_->eof())
        table_->goTo(recno);
    eof_ = bof_ = false;
    readCurrent();
    notifyState();
    notifyLayout();
    notifyData();
    fire(AfterPost);
}

void TTable::cancel() {
    requireActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        return;
    fire(BeforeCancel);
    const bool inserting = state_ == TDataSetState::dsInsert;
    if (!inserting)
        table_->unlockRecord(editRecno_);
    state_ = TDataSetState::dsBrowse;
    if (inserting && editRecno_ == 0) {
        table_->top();
        settlePosition();
    } else {
        table_->goTo(editRecno_);
        eof_ = bof_ = false;
        readCurrent();
    }
    notifyState();
    notifyData();
    fire(AfterCancel);
}

void TTable::deleteRecord() {
    requireActive();
    if (state_ == TDataSetState::dsInsert) {
        cancel();
        return;
    }
    requireModifiable();
    if (isEmpty())
        throw DataError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    fire(BeforeDelete);
    const bool held = state_ == TDataSetState::dsEdit;
    const quint32 recno = held ? editRecno_ : table_->recno();
    if (!held) {
        bool locked = false;
        try {
            locked = table_->lockRecord(recno);
        } catch (const xbase::LockError&) {
        }
        if (!locked)
            throw LockRefused();
    }
    try {
        table_->goTo(recno);
        table_->remove();
        table_->flush();
    } catch (...) {
        table_->unlockRecord(recno);
        throw;
    }
    table_->unlockRecord(recno);
    if (table_->hasQuery())
        table_->setQueryRecord(recno, false);
    state_ = TDataSetState::dsBrowse;
    table_->skip(1);
    settlePosition();
    notifyState();
    notifyLayout();
    notifyData();
    fire(AfterDelete);
    fire(AfterScroll);
}

// ---------------------------------------------------------------- order, filters, queries

void TTable::setIndexName(const QString& tag) {
    if (!active()) {
        indexName_ = tag;
        return;
    }
    checkBrowseMode();
    const quint32 recno = table_->recno();
    tags_->select(tag);
    indexName_ = tags_->selected();
    if (!eof_ || !bof_)
        table_->goTo(recno);
    notifyLayout();
}

void TTable::indexChanged() {
    requireActive();
    tags_ = makeTagSupport(*table_, codePage_);
    const QString wanted = indexName_;
    indexName_.clear();
    if (!wanted.isEmpty() && tags_->names().contains(wanted, Qt::CaseInsensitive)) {
        tags_->select(wanted);
        indexName_ = tags_->selected();
    }
    notifyLayout();
}

QStringList TTable::tagNames() {
    requireActive();
    return tags_->names();
}

bool TTable::findKey(const QVariantList& values) {
    requireActive();
    checkBrowseMode();
    const quint32 before = table_->recno();
    fire(BeforeScroll);
    if (!tags_->seek(values, false)) {
        table_->goTo(before);
        return false;
    }
    eof_ = bof_ = false;
    readCurrent();
    scrolled();
    return true;
}

void TTable::findNearest(const QVariantList& values) {
    requireActive();
    checkBrowseMode();
    fire(BeforeScroll);
    tags_->seek(values, true);
    settlePosition();
    scrolled();
}

void TTable::setRange(const QVariantList& low, const QVariantList& high) {
    requireActive();
    checkBrowseMode();
    tags_->setRange(low, high);
    table_->top();
    settlePosition();
    bof_ = true;
    notifyLayout();
    scrolled();
}

void TTable::cancelRange() {
    requireActive();
    checkBrowseMode();
    tags_->clearRange();
    table_->top();
    settlePosition();
    bof_ = true;
    notifyLayout();
    scrolled();
}

bool TTable::hasRange() const {
    return tags_ && tags_->hasRange();
}

void TTable::setFilter(const QString& condition) {
    filter_ = condition;
    if (active() && filtered_)
        setFiltered(true);
}

void TTable::setFiltered(bool on) {
    filtered_ = on;
    if (!active())
        return;
    checkBrowseMode();
    table_->setFilter(on ? bytesOf(filter_, codePage_) : std::string());
    table_->top();
    settlePosition();
    bof_ = true;
    notifyLayout();
    scrolled();
}

void TTable::runQuery() {
    if (recordQuery_)
        table_->setQueryRecords(queryRecords_);
    else if (query_.trimmed().isEmpty())
        table_->clearQuery();
    else
        table_->setQuery(bytesOf(query_, codePage_));
}

void TTable::setQuery(const QString& condition) {
    requireActive();
    checkBrowseMode();
    const QString before = query_;
    const bool beforeRecords = recordQuery_;
    query_ = condition;
    recordQuery_ = false;
    try {
        runQuery();
    } catch (...) {
        query_ = before;
        recordQuery_ = beforeRecords;
        throw;
    }
    queryRecords_.clear();
    settlePosition();
    bof_ = true;
    notifyLayout();
    scrolled();
}

void TTable::setQueryFound(const QString& condition, const QVector<quint32>& found, quint32 testedUpTo) {
    requireActive();
    checkBrowseMode();
    if (condition.trimmed().isEmpty()) {
        setQuery(condition);
        return;
    }
    table_->setQueryFound(bytesOf(condition, codePage_),
                          std::span<const uint32_t>(found.constData(), size_t(found.size())), testedUpTo);
    query_ = condition;
    recordQuery_ = false;
    queryRecords_.clear();
    settlePosition();
    bof_ = true;
    notifyLayout();
    scrolled();
}

void TTable::setQueryRecords(const QVector<quint32>& recnos) {
    requireActive();
    checkBrowseMode();
    query_.clear();
    recordQuery_ = true;
    queryRecords_.assign(recnos.begin(), recnos.end());
    runQuery();
    settlePosition();
    bof_ = true;
    notifyLayout();
    scrolled();
}

void TTable::addQueryRecords(const QVector<quint32>& recnos) {
    requireActive();
    checkBrowseMode();
    if (!recordQuery_) {
        setQueryRecords(recnos);
        return;
    }
    if (recnos.isEmpty())
        return;
    const bool wasEmpty = eof_ && bof_;
    queryRecords_.insert(queryRecords_.end(), recnos.begin(), recnos.end());
    table_->addQueryRecords(std::span<const uint32_t>(recnos.constData(), size_t(recnos.size())));
    if (wasEmpty) {
        table_->top();
        settlePosition();
        bof_ = true;
    }
    notifyLayout();
    if (wasEmpty)
        scrolled();
}

void TTable::retestQuery() {
    if (recordQuery_) {
        // No condition to test: what was in the set stays, and a record added here is shown.
        if (state_ == TDataSetState::dsInsert && !table_->isDeleted()) {
            table_->setQueryRecord(table_->recno(), true);
            queryRecords_.push_back(table_->recno());
        }
        return;
    }
    if (query_.trimmed().isEmpty() || !table_->hasQuery())
        return;
    // The engine re-tests a record written through this cursor; doing it here as well keeps the set
    // right whatever wrote the record.
    const xbase::Expression condition = table_->compile(bytesOf(query_, codePage_));
    const bool inside = !table_->isDeleted() && condition.isTrue(table_->currentView());
    table_->setQueryRecord(table_->recno(), inside);
}

bool TTable::refreshIfChanged() {
    requireActive();
    if (watch_ && !watch_->changed())
        return false;
    refresh();
    return true;
}

void TTable::refresh() {
    requireActive();
    checkBrowseMode();
    const quint32 recno = table_->recno();
    const bool wasEmpty = eof_ && bof_;
    // Noted before reading, so that a write while this refresh reads shows at the next one.
    if (watch_)
        watch_->reset();
    table_->refresh();
    if (!query_.trimmed().isEmpty() || recordQuery_)
        runQuery();
    bool visible = false;
    if (!wasEmpty && table_->goTo(recno) && !table_->eof()) {
        const auto bytes = table_->recordBytes();
        visible = table_->isVisible(recno, bytes) && (!table_->hasQuery() || table_->inQuery(recno));
    }
    if (visible) {
        eof_ = bof_ = false;
        readCurrent();
    } else {
        // The record is gone (deleted, or no longer selected): take the next one, or the last.
        if (wasEmpty)
            table_->top();
        else
            table_->skip(1);
        settlePosition();
    }
    notifyLayout();
    notifyData();
}

// ---------------------------------------------------------------- notifications

void TTable::disableControls() {
    ++disabled_;
}

void TTable::enableControls() {
    if (disabled_ == 0 || --disabled_ > 0)
        return;
    if (pendingLayout_)
        emit layoutChanged();
    if (pendingData_)
        emit dataChanged(nullptr);
    pendingLayout_ = pendingData_ = false;
}

void TTable::notifyData(TField* field) {
    if (disabled_ > 0) {
        pendingData_ = true;
        return;
    }
    emit dataChanged(field);
}

void TTable::notifyLayout() {
    if (disabled_ > 0) {
        pendingLayout_ = true;
        return;
    }
    emit layoutChanged();
}

void TTable::notifyState() {
    emit stateChanged();
}

void TTable::fire(const Event& event) {
    if (event)
        event(*this);
}

}  // namespace data
