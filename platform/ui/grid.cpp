#include "platform/ui/grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

#include "platform/data/errors.h"
#include "platform/data/record_membership.h"
#include "platform/data/short_date.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/field_display.h"
#include "platform/ui/grid_accessibility.h"
#include "platform/ui/message_box.h"

namespace ui {

QString displayText(const data::TField& field, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (field.dataType()) {
        case data::TFieldType::ftString:
            return value.toString();
        case data::TFieldType::ftMemo:
            return QStringLiteral("(Memo)");
        case data::TFieldType::ftSmallint:
            return QString::number(value.toInt());
        case data::TFieldType::ftFloat:
            return field.decimals() > 0 ? QString::number(value.toDouble(), 'f', field.decimals())
                                        : QString::number(value.toDouble(), 'g', 15);
        case data::TFieldType::ftDate:
            return data::formatShortDate(value.toDate());
        case data::TFieldType::ftBoolean:
            if (const auto look = logicalLook(field))
                return value.toBool() ? look->whenTrue : look->whenFalse;
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    }
    return {};
}

// ---------------------------------------------------------------- model

TableModel::TableModel(QObject* parent) : QAbstractTableModel(parent) {}

void TableModel::setDataSource(data::TDataSource* source) {
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &data::TDataSource::layoutChange, this, &TableModel::reload);
        connect(source_, &data::TDataSource::dataChange, this, &TableModel::currentChanged);
        connect(source_, &data::TDataSource::stateChange, this, &TableModel::followState);
    }
    reload();
}

void TableModel::setColumns(const QStringList& fieldNames, const QStringList& captions) {
    wanted_ = fieldNames;
    captions_.clear();
    for (qsizetype i = 0; i < fieldNames.size() && i < captions.size(); ++i)
        if (!captions[i].isEmpty())
            captions_.insert(fieldNames[i].toUpper(), captions[i]);
    reload();
}

QStringList TableModel::columns() const {
    return shown_;
}

void TableModel::reload() {
    QStringList shown;
    QVector<quint32> rows;
    data::TTable* t = table();
    const bool active = t && t->active();
    if (active) {
        if (wanted_.isEmpty()) {
            for (const QString& name : t->fieldNames())
                if (t->findField(name)->visible())
                    shown << name;
        } else {
            for (const QString& name : wanted_)
                if (t->findField(name))
                    shown << name;
        }
        // Read before the reset: an engine error leaves the model as it was.
        rows = data::listedAfter(*t, 0, kPageRows);
    }
    beginResetModel();
    shown_ = shown;
    rows_ = rows;
    newRow_ = editable_ && active && t->state() == data::TDataSetState::dsInsert
                  ? std::min(newRow_ < 0 ? int(rows_.size()) : newRow_, int(rows_.size()))
                  : -1;
    indexRows();
    complete_ = !active || rows_.size() < kPageRows;
    headComplete_ = true;
    walkedTo_ = rows_.isEmpty() ? 0 : rows_.last();
    walkedFrom_ = 0;
    cache_.clear();
    endResetModel();
}

void TableModel::indexRows() {
    rowIndex_.clear();
    for (int i = 0; i < rows_.size(); ++i)
        rowIndex_.insert(rows_[i], i);
}

bool TableModel::fetchRows(int count) {
    data::TTable* t = table();
    if (complete_ || !t || !t->active()) {
        complete_ = true;
        return false;
    }
    QVector<quint32> more;
    try {
        more = data::listedAfter(*t, walkedTo_, count);
    } catch (const xbase::Error&) {
        // The view asks while it paints or scrolls, where there is nobody to tell; the list stops here
        // and the next refresh reads it again.
        complete_ = true;
        return false;
    }
    if (more.size() < count)
        complete_ = true;
    if (!more.isEmpty())
        walkedTo_ = more.last();
    // A record another user gave an earlier key since it was listed leads the walk back over rows
    // already shown: those stay where they are.
    more.erase(std::remove_if(more.begin(), more.end(), [this](quint32 r) { return rowIndex_.contains(r); }),
               more.end());
    if (more.isEmpty())
        return !complete_;
    const int first = modelRow(int(rows_.size()));
    beginInsertRows({}, first, first + int(more.size()) - 1);
    for (const quint32 r : more) {
        rowIndex_.insert(r, int(rows_.size()));
        rows_.append(r);
    }
    endInsertRows();
    return true;
}

int TableModel::fetchBefore(int count) {
    data::TTable* t = table();
    if (headComplete_ || !t || !t->active()) {
        headComplete_ = true;
        return 0;
    }
    QVector<quint32> more;
    try {
        more = data::listedBefore(*t, walkedFrom_, count);
    } catch (const xbase::Error&) {
        headComplete_ = true;  // as fetchRows: the next refresh reads the list again
        return 0;
    }
    if (more.size() < count)
        headComplete_ = true;
    if (!more.isEmpty())
        walkedFrom_ = more.first();
    more.erase(std::remove_if(more.begin(), more.end(), [this](quint32 r) { return rowIndex_.contains(r); }),
               more.end());
    if (more.isEmpty())
        return 0;
    beginInsertRows({}, 0, int(more.size()) - 1);
    rows_ = more + rows_;
    if (newRow_ >= 0)
        newRow_ += int(more.size());
    indexRows();
    endInsertRows();
    return int(more.size());
}

bool TableModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !complete_;
}

void TableModel::fetchMore(const QModelIndex& parent) {
    if (!parent.isValid())
        fetchRows(kPageRows);
}

void TableModel::windowAround(quint32 recno) {
    data::TTable* t = table();
    // A screen above the record and a page below it: wherever the record lies, no more is read.
    const int above = kPageRows / 2;
    const QVector<quint32> before = data::listedBefore(*t, recno, above);
    const QVector<quint32> after = data::listedAfter(*t, recno, kPageRows);
    beginResetModel();
    rows_ = before;
    rows_.append(recno);
    rows_ += after;
    // A record listed twice (another user moved it while the pages were read) keeps its first row.
    QVector<quint32> unique;
    unique.reserve(rows_.size());
    rowIndex_.clear();
    for (const quint32 r : std::as_const(rows_))
        if (!rowIndex_.contains(r)) {
            rowIndex_.insert(r, int(unique.size()));
            unique.append(r);
        }
    rows_ = unique;
    newRow_ = std::min(newRow_, int(rows_.size()));
    headComplete_ = before.size() < above;
    complete_ = after.size() < kPageRows;
    walkedFrom_ = before.isEmpty() ? recno : before.first();
    walkedTo_ = after.isEmpty() ? recno : after.last();
    endResetModel();
}

int TableModel::rowFor(quint32 recno) {
    if (recno == 0)
        return -1;
    int row = rowOf(recno);
    if (row >= 0)
        return row;
    data::TTable* t = table();
    try {
        // Not in the list at all: no need to read the rest of it to find that out.
        if (!t || !t->active() || !data::isListed(*t, recno))
            return -1;
        // Just past the rows read (the next record of the last one): the next page has it.
        if (fetchRows(kPageRows) && (row = rowOf(recno)) >= 0)
            return row;
        windowAround(recno);
    } catch (const xbase::Error&) {
        return -1;
    }
    return rowOf(recno);
}

data::TField* TableModel::fieldAt(int column) const {
    data::TTable* t = table();
    if (!t || !t->active() || column < 0 || column >= shown_.size())
        return nullptr;
    return t->findField(shown_[column]);
}

int TableModel::currentRow() const {
    data::TTable* t = table();
    if (!t || !t->active())
        return -1;
    return t->state() == data::TDataSetState::dsInsert ? newRow_ : rowOf(t->recNo());
}

void TableModel::followState() {
    data::TTable* t = table();
    // Only a grid that edits shows the new record: a list beside a window that adds one shows it once
    // it is stored.
    const bool inserting = editable_ && t && t->active() && t->state() == data::TDataSetState::dsInsert;
    if (inserting && newRow_ < 0) {
        const int at = lastCurrent_ ? rowOf(lastCurrent_) : -1;
        const int row = at < 0 ? int(rows_.size()) : at;
        beginInsertRows({}, row, row);
        newRow_ = row;
        endInsertRows();
    } else if (!inserting && newRow_ >= 0) {
        // Posted, the record is listed in its own place once the list is read again; dropped, it is gone.
        beginRemoveRows({}, newRow_, newRow_);
        newRow_ = -1;
        endRemoveRows();
    }
}

void TableModel::currentChanged(data::TField* field) {
    data::TTable* t = table();
    if (!t || !t->active())
        return;
    if (t->recNo() != 0)
        lastCurrent_ = t->recNo();
    const int row = currentRow();
    if (row < 0)
        return;
    if (field)
        cache_.remove(t->recNo());
    const int column = field ? shown_.indexOf(field->fieldName()) : -1;
    if (field && column < 0)
        return;
    emit dataChanged(index(row, column < 0 ? 0 : column),
                     index(row, column < 0 ? columnCount() - 1 : column));
}

int TableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size()) + (newRow_ >= 0 ? 1 : 0);
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (index.isValid() && role == Qt::TextAlignmentRole) {
        const data::TField* f = fieldAt(index.column());
        const auto look = f && f->dataType() == data::TFieldType::ftBoolean ? logicalLook(*f) : std::nullopt;
        return look && look->alignment ? QVariant::fromValue(look->alignment | Qt::AlignVCenter) : QVariant();
    }
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    data::TField* f = fieldAt(index.column());
    data::TTable* t = table();
    if (!f || !t)
        return {};
    const quint32 recno = recnoAt(index.row());
    // The current record shows what the data set holds, edits included; so does a new one.
    const bool inserting = t->state() == data::TDataSetState::dsInsert;
    if (inserting ? index.row() == newRow_ : recno == t->recNo())
        return role == Qt::EditRole ? f->value() : displayText(*f, f->value());
    if (recno == 0)
        return {};
    auto it = cache_.find(recno);
    if (it == cache_.end()) {
        try {
            it = cache_.insert(recno, t->recordValues(recno));
        } catch (const xbase::Error&) {
            return {};  // a record another user just removed; the next refresh drops the row
        }
    }
    const QVariant& v = it->value(f->index());
    return role == Qt::EditRole ? v : displayText(*f, v);
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const data::TField* field = fieldAt(index.column());
    if (editable_ && field && !field->readOnly() && field->fieldKind() == data::TFieldKind::fkData)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    data::TTable* t = table();
    data::TField* f = fieldAt(index.column());
    if (!editable_ || role != Qt::EditRole || !t || !f)
        return false;
    const quint32 recno = recnoAt(index.row());
    const bool newRecord = index.row() == newRow_;
    if (newRecord ? t->state() != data::TDataSetState::dsInsert : recno == 0)
        return false;
    // An editor left as it opened (the focus moving on, the row moved from) changes nothing: no lock
    // is taken and no record written for it.
    if (!newRecord && data(index, Qt::EditRole) == value)
        return true;
    try {
        // A value for another record than the one being inserted or edited goes to that record,
        // never into the one the data set holds.
        if (!newRecord && (recno != t->recNo() || t->state() == data::TDataSetState::dsInsert))
            t->gotoRecord(recno);
        if (t->state() == data::TDataSetState::dsBrowse)
            t->edit();
        if (value.typeId() == QMetaType::QString)
            f->setAsString(value.toString());
        else
            f->setValue(value);
    } catch (const data::Abort&) {
        return false;
    } catch (const xbase::Error& e) {
        showError(QString::fromStdString(e.what()));
        return false;
    }
    cache_.remove(recno);
    emit dataChanged(index, index);
    return true;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return headComplete_ ? QVariant(section + 1) : QVariant();  // a window's rows have no count
    data::TField* f = fieldAt(section);
    if (!f)
        return {};
    return captions_.value(f->fieldName().toUpper(), f->displayLabel());
}

// ---------------------------------------------------------------- incremental search

IncrementalSearch::IncrementalSearch(QObject* parent) : QObject(parent) {
    timer_.setInterval(700);
    connect(&timer_, &QTimer::timeout, this, &IncrementalSearch::tick);
}

void IncrementalSearch::type(const QString& characters) {
    data::TTable* t = source_ ? source_->dataSet() : nullptr;
    if (!t || !t->active() || t->indexName().isEmpty())
        return;
    text_ += characters;
    typedSinceTick_ = true;
    if (!timer_.isActive())
        timer_.start();
    try {
        t->findNearest({upper_ ? text_.toUpper() : text_});
    } catch (const data::Abort&) {
    } catch (const xbase::Error& e) {
        showError(QString::fromStdString(e.what()));
    }
}

void IncrementalSearch::tick() {
    if (!typedSinceTick_) {
        text_.clear();
        timer_.stop();
    }
    typedSinceTick_ = false;
}

// ---------------------------------------------------------------- grid

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent), model_(new TableModel(this)), search_(new IncrementalSearch(this)) {
    installGridAccessibility();
    // A new record's row goes when the record is posted or dropped: the current cell moving off it is
    // not the user choosing another record. Connected before the item view's own handlers, which move
    // the current cell as the row goes.
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { ++removingRows_; });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { --removingRows_; });
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A grid that only browses is one stop on the way through its window: Tab goes on to the next control.
    setTabKeyNavigation(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { followSelection(current); });
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { resetting_ = true; });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        resetting_ = false;
        sizeColumns();
        followDataSet();
        gridScreenChanged(this);
    });
    // Rows read above the window shift every row under the cells made for the screen.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { gridScreenChanged(this); });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { gridScreenChanged(this); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this] { emit recordActivated(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { readAbove(); });
}

void TDBGrid::setDataSource(data::TDataSource* source) {
    if (model_->dataSource())
        disconnect(model_->dataSource(), nullptr, this, nullptr);
    model_->setDataSource(source);
    search_->setDataSource(source);
    if (source) {
        connect(source, &data::TDataSource::dataChange, this, [this](data::TField* f) {
            if (!f)
                followDataSet();
        });
        // The record is about to be posted (by a move, Post or the window): the editor's value is
        // part of it. Committed later, it would land once the data set stands on another record.
        connect(source, &data::TDataSource::updateData, this, [this] { commitEditor(); });
    }
    followDataSet();
}

void TDBGrid::setEditable(bool on) {
    model_->setEditable(on);
    searching_ = !on;
    setEditTriggers(on ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    // Editing, Tab moves from cell to cell and Ctrl+Tab leaves the grid.
    setTabKeyNavigation(on);
    setSelectionBehavior(on ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
}

bool TDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (!QTableView::edit(index, trigger, event))
        return false;
    if (QWidget* editor = indexWidget(index)) {
        editing_ = index;
        editor->installEventFilter(this);  // after the delegate's, so it sees Ctrl+Tab first
    }
    return true;
}

bool TDBGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        isAncestorOf(static_cast<QWidget*>(watched))) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (leaves(key))
            return true;
        // Up and Down move between rows from any cell editor, a number's or a choice's too, whose own
        // use of the keys would step or change the value.
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
            !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) && watched != this) {
            keyPressEvent(key);
            return true;
        }
        // The first change typed puts the record into edit (its lock), as in a data-aware edit: from
        // then on a move posts the record, and the editor's value with it.
        if (changesText(key) && !beginChange())
            return true;
    }
    return QTableView::eventFilter(watched, event);
}

bool TDBGrid::beginChange() {
    data::TTable* t = dataSource() ? dataSource()->dataSet() : nullptr;
    if (!t || !t->active() || t->state() != data::TDataSetState::dsBrowse ||
        model_->recnoAt(editing_.row()) != t->recNo())
        return true;
    try {
        if (t->tryEdit())
            return true;
        showWarning(QString::fromLatin1(data::kRecordInUse), {}, this);
    } catch (const data::Abort&) {
    } catch (const xbase::Error& e) {
        showError(QString::fromStdString(e.what()), {}, this);
    }
    return false;
}

bool TDBGrid::leaves(QKeyEvent* event) {
    if ((event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) ||
        !(event->modifiers() & Qt::ControlModifier))
        return false;
    commitEditor();
    QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
    return true;
}

void TDBGrid::commitEditor() {
    if (state() != QAbstractItemView::EditingState || !editing_.isValid())
        return;
    // The record being posted takes only its own row's editor: one just opened on the row moved to
    // shows the stored value of the record the data set is about to go to.
    if (editing_.row() != model_->currentRow())
        return;
    QWidget* editor = indexWidget(editing_);
    editing_ = QPersistentModelIndex();
    if (!editor)
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TDBGrid::sizeColumns() {
    data::TTable* t = dataSource() ? dataSource()->dataSet() : nullptr;
    if (!t || !t->active())
        return;
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const QStringList names = model_->columns();
    for (int c = 0; c < names.size(); ++c) {
        const data::TField* f = t->findField(names[c]);
        if (f)
            setColumnWidth(c, digit * (std::min(f->displayWidth(), 40) + 2));
    }
}

void TDBGrid::followDataSet() {
    data::TTable* t = dataSource() ? dataSource()->dataSet() : nullptr;
    if (!t || !t->active())
        return;
    const int row =
        t->state() == data::TDataSetState::dsInsert ? model_->newRow() : model_->rowFor(t->recNo());
    if (row < 0 || row == currentIndex().row())
        return;
    // The rows read anew have no current cell: the user's column is kept all the same.
    const int column = currentIndex().isValid() ? currentIndex().column() : column_;
    const bool was = syncing_;
    syncing_ = true;
    setCurrentIndex(model_->index(row, std::clamp(column, 0, std::max(0, model_->columnCount() - 1))));
    syncing_ = was;
}

void TDBGrid::followSelection(const QModelIndex& current) {
    if (syncing_ || removingRows_ > 0 || !current.isValid())
        return;
    data::TTable* t = dataSource() ? dataSource()->dataSet() : nullptr;
    const quint32 recno = model_->recnoAt(current.row());
    if (!t || !t->active() || recno == 0 || recno == t->recNo())
        return;
    syncing_ = true;
    try {
        t->gotoRecord(recno);
    } catch (const data::Abort&) {
    } catch (const xbase::Error& e) {
        showError(QString::fromStdString(e.what()), {}, this);
    }
    syncing_ = false;
}

void TDBGrid::readAbove() {
    if (readingAbove_ || !model_->canFetchBefore())
        return;
    const int top = rowAt(0);
    if (top < 0 || top > TableModel::kPageRows / 4)
        return;
    readingAbove_ = true;
    const int added = model_->fetchBefore(TableModel::kPageRows);
    if (added > 0)
        scrollTo(model_->index(top + added, 0), QAbstractItemView::PositionAtTop);
    readingAbove_ = false;
}

void TDBGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    if (dy != 0)
        gridScreenChanged(this);
}

void TDBGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    if (event->size().height() != event->oldSize().height())
        gridScreenChanged(this);
}

// QTableView's own versions of these two only tell assistive tools of the change, numbering the cell
// among every row the model holds; the table tools see is the screen (grid_accessibility.h), so its
// events are sent instead and the item view's own work is called directly.
void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // The data set moved on by itself (not by the grid, which moves it after this): an editor still
    // open on the old row was committed before the record was posted, or was opened again on it since
    // and shows it as stored. Committed now, it would take the data set back to the old record.
    data::TTable* t = dataSource() ? dataSource()->dataSet() : nullptr;
    if (QWidget* editor = previous.isValid() ? indexWidget(previous) : nullptr;
        editor && t && t->active() && model_->recnoAt(previous.row()) != t->recNo())
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    // The item view brings the current cell into view first, so the screen told of is the new one.
    QAbstractItemView::currentChanged(current, previous);
    if (current.isValid())
        column_ = current.column();
    gridCurrentChanged(this, current);
}

void TDBGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
    gridSelectionChanged(this, selected, deselected);
}

void TDBGrid::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    QTableView::dataChanged(topLeft, bottomRight, roles);
    // The item view has put the record's value into the open editor again (the record was read anew as
    // it went into edit, say), and with the text went the selection the editor opened with. Not yet
    // typed into, the editor shows it selected again, so typing replaces it as on a click.
    const QModelIndex current = currentIndex();
    if (!current.isValid() || current.row() < topLeft.row() || current.row() > bottomRight.row() ||
        current.column() < topLeft.column() || current.column() > bottomRight.column())
        return;
    QWidget* editor = indexWidget(current);
    auto* line = editor ? qobject_cast<QLineEdit*>(editor) : nullptr;
    if (editor && !line)
        line = editor->findChild<QLineEdit*>();
    if (line && !line->isModified())
        line->selectAll();
}

bool TDBGrid::focusNextPrevChild(bool next) {
    // The cell editor, hidden as the rows are read anew or its row goes, hands its focus on. Passed on as
    // Tab from cell to cell, it would make the first cell of the first row current: it stays in the grid.
    if (resetting_ || removingRows_ > 0) {
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QTableView::focusNextPrevChild(next);
}

void TDBGrid::focusInEvent(QFocusEvent* event) {
    if (!currentIndex().isValid())
        followDataSet();
    QTableView::focusInEvent(event);
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    if (leaves(event))
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit recordActivated();
        return;
    }
    // Ctrl+Home and Ctrl+End go to the list's first and last records, not the window's: the data set
    // moves there and the grid follows it.
    const bool home = event->key() == Qt::Key_Home, end = event->key() == Qt::Key_End;
    data::TTable* t = dataSource() ? dataSource()->dataSet() : nullptr;
    if ((event->modifiers() & Qt::ControlModifier) && t && t->active() &&
        ((home && model_->canFetchBefore()) || (end && model_->canFetchMore({})))) {
        try {
            home ? t->first() : t->last();
        } catch (const data::Abort&) {
        } catch (const xbase::Error& e) {
            showError(QString::fromStdString(e.what()), {}, this);
        }
        return;
    }
    const QString text = event->text();
    if (searching_ && !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) && text.size() == 1 &&
        text.at(0).isPrint() && (!text.at(0).isSpace() || !search_->searchText().isEmpty())) {
        search_->type(text);
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace ui
