#pragma once
// A grid over a data set: TableModel shows the visible records in the current order as rows and the
// chosen fields as columns; TDBGrid keeps the data set's current record on the selected row and the other
// way round, opens a record on Enter or double-click, and feeds plain letters to an incremental search
// on the active index tag.
//
// The model holds a window of the list, never the whole of it: a page from the top when the list is
// (re)loaded, another page each time the view scrolls near the last row it has (Qt's
// canFetchMore/fetchMore) or near the first when the window does not start at the top (fetchBefore).
// When the grid must show a record outside the window and not just past it (a find, a seek, the last
// record), the window is laid anew around that record, so a jump far down a large list reads a page or
// two, never the rows on the way. Rows are so never read for more than what the user has been shown.
// Assistive tools see only the rows on screen (see grid_accessibility.h), not the whole window.

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include "platform/data/data_source.h"

namespace ui {

// Shows a field's value as the grid and the lookup lists do.
QString displayText(const data::TField& field, const QVariant& value);

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableModel(QObject* parent = nullptr);

    void setDataSource(data::TDataSource* source);
    data::TDataSource* dataSource() const { return source_; }
    // Field names shown as columns; empty: every visible field. `captions`, where given, head the
    // columns in place of the fields' display labels (a grid with hidden headers still has its columns
    // read out by assistive tools).
    void setColumns(const QStringList& fieldNames, const QStringList& captions = {});
    QStringList columns() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Editable: the cells of the current record take typed values; the first change puts the record
    // into edit mode (the engine's record lock), moving to another record posts it.
    void setEditable(bool on) { editable_ = on; }
    bool editable() const { return editable_; }
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // The window starts after the list's first record: rows can be read above it.
    bool canFetchBefore() const { return !headComplete_; }
    // Reads up to `count` rows above the first and inserts them; returns how many were inserted.
    int fetchBefore(int count);

    // The record a row shows; 0 for the new record's row and past the rows.
    quint32 recnoAt(int row) const {
        const int i = listIndex(row);
        return i >= 0 && i < rows_.size() ? rows_[i] : 0;
    }
    // The row of a record among the rows read so far; -1 when it is not (yet) there.
    int rowOf(quint32 recno) const {
        const int i = rowIndex_.value(recno, -1);
        return i < 0 ? -1 : modelRow(i);
    }
    // While the data set holds a new record (inserting), an editable model gives it a row of its own,
    // where the record current at the insert was (that one and those after it move one down); -1
    // otherwise.
    int newRow() const { return newRow_; }
    // The row of the data set's current record, the new record's included; -1 when not among the rows.
    int currentRow() const;
    // The row of a record, reading the next page or laying the window anew around it; -1 when it is not
    // in the list.
    int rowFor(quint32 recno);
    // Rows are read this many at a time.
    static constexpr int kPageRows = 128;
    // Reads the record list again from the top.
    void reload();

private:
    data::TTable* table() const { return source_ ? source_->dataSet() : nullptr; }
    data::TField* fieldAt(int column) const;
    void currentChanged(data::TField* field);
    // Reads up to `count` more rows; false when the list has no more.
    bool fetchRows(int count);
    // Replaces the rows with a window of the list around `recno` (which must be listed).
    void windowAround(quint32 recno);
    void indexRows();
    // The new record's row comes and goes with the data set's insert state.
    void followState();
    // Rows of the model against places in rows_, which holds only stored records.
    int modelRow(int listIndex) const { return newRow_ >= 0 && listIndex >= newRow_ ? listIndex + 1 : listIndex; }
    int listIndex(int row) const {
        return newRow_ < 0 || row < newRow_ ? row : row == newRow_ ? -1 : row - 1;
    }

    QPointer<data::TDataSource> source_;
    bool editable_ = false;
    QStringList wanted_;
    QHash<QString, QString> captions_;  // by field name, upper case
    QStringList shown_;
    QVector<quint32> rows_;
    QHash<quint32, int> rowIndex_;
    bool complete_ = true;      // the rows reach the list's last record
    bool headComplete_ = true;  // the rows start at the list's first record
    quint32 walkedTo_ = 0;      // the record the last page ended on: the next page goes on from there
    quint32 walkedFrom_ = 0;    // the record the first page began with: a page above ends before it
    int newRow_ = -1;           // the new record's row while inserting
    quint32 lastCurrent_ = 0;   // the stored record last current: a new record's row goes there
    mutable QHash<quint32, QVector<QVariant>> cache_;
};

// Plain letters typed on a grid build a search text that positions the data set on the nearest key of
// its active tag. A timer (700 ms by default) empties the text at its first tick after a tick without
// typing.
class IncrementalSearch : public QObject {
    Q_OBJECT
public:
    explicit IncrementalSearch(QObject* parent = nullptr);

    void setDataSource(data::TDataSource* source) { source_ = source; }
    void setInterval(int ms) { timer_.setInterval(ms); }
    int interval() const { return timer_.interval(); }
    // Upper-cases the text before seeking (tags on UPPER(...) keys); on by default.
    void setUpperCase(bool on) { upper_ = on; }

    void type(const QString& characters);
    QString searchText() const { return text_; }
    void clear() { text_.clear(); }
    // One timer tick; public so tests can step it.
    void tick();

private:
    QPointer<data::TDataSource> source_;
    QTimer timer_;
    QString text_;
    bool typedSinceTick_ = false;
    bool upper_ = true;
};

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);

    void setDataSource(data::TDataSource* source);
    data::TDataSource* dataSource() const { return model_->dataSource(); }
    void setColumns(const QStringList& fieldNames, const QStringList& captions = {}) {
        model_->setColumns(fieldNames, captions);
    }
    TableModel* tableModel() const { return model_; }
    IncrementalSearch* search() const { return search_; }
    // Off: letters typed on the grid do not search.
    void setIncrementalSearch(bool on) { searching_ = on; }
    // Read-only (the default) or editing cells in place; editing switches incremental search off.
    // Read-only, Tab and Shift+Tab go on to the window's next or previous control; editing, they move
    // from cell to cell and Ctrl+Tab (Ctrl+Shift+Tab) leaves the grid.
    // The first change typed into a cell's editor puts the record into edit (its lock; a refused lock
    // is reported and the key dropped), and the record takes the editor's value before it is posted,
    // so the value lands in the record the editor stood on whatever moves the data set on.
    void setEditable(bool on);
    bool editable() const { return model_->editable(); }

signals:
    // Enter or double-click on a record.
    void recordActivated();

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Rows read anew have no current cell, and the item view would make the first cell of the first row
    // current as the focus comes back: the data set's record, in the user's column, is current instead.
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    // These tell assistive tools that the rows on screen or the current cell changed.
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void followDataSet();
    void sizeColumns();
    void followSelection(const QModelIndex& current);
    // Reads the rows above the window when the screen comes near its top, keeping the screen still.
    void readAbove();
    // The open cell editor writes its value into the record and closes.
    void commitEditor();
    // Ctrl+Tab (Ctrl+Shift+Tab): true when the key leaves the grid for the next (previous) control.
    bool leaves(QKeyEvent* event);
    // The user starts changing a cell: puts its record into edit; false (reported) when it is locked.
    bool beginChange();

    TableModel* model_;
    QPersistentModelIndex editing_;  // the cell whose editor is open
    IncrementalSearch* search_;
    bool syncing_ = false;
    bool searching_ = true;
    int column_ = 0;  // the column the user works in: kept when the rows are read anew
    int removingRows_ = 0;
    bool resetting_ = false;
    bool readingAbove_ = false;
};

}  // namespace ui
