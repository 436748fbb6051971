#include "platform/ui/grid_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QWindow>

#include "platform/ui/accessible_names.h"
#include "platform/ui/grid.h"

namespace ui {
namespace {

// One child of the grid's table: a cell of a row on screen, a column or row header, or the corner
// between the headers. It keeps the model row and column it stands for and reads everything else from
// the grid when asked, so a cell never holds data the grid no longer shows.
class CellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    enum class Kind { Corner, ColumnHeader, RowHeader, Cell };

    CellAccessible(TDBGrid* grid, Kind kind, int row, int column)
        : grid_(grid), kind_(kind), row_(row), column_(column) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(grid_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::TableCellInterface && kind_ == Kind::Cell
                   ? static_cast<QAccessibleTableCellInterface*>(this)
                   : nullptr;
    }

    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override { return column_; }
    int rowIndex() const override;
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    TDBGrid* grid() const { return grid_; }
    Kind kind() const { return kind_; }
    int modelRow() const { return row_; }

private:
    QModelIndex index() const { return grid_ ? grid_->model()->index(row_, column_) : QModelIndex(); }

    QPointer<TDBGrid> grid_;
    Kind kind_;
    int row_;     // the model's row; -1 in the header row
    int column_;  // the model's column; -1 in the row-header column
};

// The rows on screen: model rows first .. first + count - 1.
struct Screen {
    int first = 0;
    int count = 0;
    bool operator==(const Screen&) const = default;
};

class GridAccessible;

// The table interface of each grid a tool has asked about, for the grid's notifications.
// Never destroyed: Qt's cache deletes the tables of grids still alive at exit, after static objects.
QHash<const TDBGrid*, GridAccessible*>& tables() {
    static auto* all = new QHash<const TDBGrid*, GridAccessible*>;
    return *all;
}

class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridAccessible(TDBGrid* grid) : QAccessibleWidget(grid, QAccessible::Table), grid_(grid) {
        tables().insert(grid, this);
    }
    // Qt's cache deletes the table when the grid is destroyed; the grid may be half gone by then, so
    // nothing here may touch it.
    ~GridAccessible() override {
        tables().remove(grid_);
        releaseCells();
    }

    // QAccessibleInterface
    // A grid that no label names (a list window's one list) is known by its window's caption as it
    // reads now: a filter changes "Open Work Orders" to "Closed Work Orders".
    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = formCaption(grid_);
        return text;
    }
    int childCount() const override { return (screen().count + headerRow()) * rowWidth(); }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int columnCount() const override { return grid_->model()->columnCount(); }
    int rowCount() const override { return screen().count; }
    QString columnDescription(int column) const override {
        // A grid that hides its headers and shows one column reads that column by the grid's own name
        // rather than by the stored field's ("DESCRIPT").
        const QString header = grid_->model()->headerData(column, Qt::Horizontal).toString();
        const QStringList fields = grid_->tableModel()->columns();
        if (grid_->horizontalHeader()->isHidden() && fields.size() == 1 &&
            header.compare(fields.front(), Qt::CaseInsensitive) == 0)
            return text(QAccessible::Name);
        return header;
    }
    QString rowDescription(int row) const override {
        const Screen s = screen();
        return row >= 0 && row < s.count ? grid_->model()->headerData(s.first + row, Qt::Vertical).toString()
                                         : QString();
    }
    int selectedCellCount() const override { return int(selectedCells().size()); }
    QList<QAccessibleInterface*> selectedCells() const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    // The grid selects rows; a column of a list read a page at a time is never wholly selected.
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override { releaseCells(); }

    // The row of the screen that model row `row` is on; -1 off screen.
    int screenRow(int row) const {
        const Screen s = screen();
        return row >= s.first && row < s.first + s.count ? row - s.first : -1;
    }
    // Releases the cells when the screen is no longer the one they were made for. Called where the
    // table hands out cells, never from a cell: the cell asking would be among those released.
    void syncCells() const;
    QAccessibleInterface* cellFor(CellAccessible::Kind kind, int row, int column) const;
    // Releases every cell made so far; their ids stop resolving.
    void releaseCells() const {
        const auto ids = cells_;
        cells_.clear();
        for (const QAccessible::Id id : ids)
            QAccessible::deleteAccessibleInterface(id);
    }

private:
    Screen screen() const;
    int headerRow() const { return grid_->horizontalHeader()->isHidden() ? 0 : 1; }
    int headerColumn() const { return grid_->verticalHeader()->isHidden() ? 0 : 1; }
    int rowWidth() const { return columnCount() + headerColumn(); }

    TDBGrid* grid_;
    // The cells made for the screen `cellsFor_`, by model row and column (-1 for a header).
    mutable QHash<QPair<int, int>, QAccessible::Id> cells_;
    mutable Screen cellsFor_;
};

Screen GridAccessible::screen() const {
    const QAbstractItemModel* model = grid_->model();
    const int first = grid_->rowAt(0);
    if (first < 0)
        return {};
    int last = grid_->rowAt(grid_->viewport()->height() - 1);
    if (last < 0)  // the rows end above the bottom of the view
        last = model->rowCount() - 1;
    return {first, last - first + 1};
}

void GridAccessible::syncCells() const {
    // Whatever moved the screen without telling (a tool asking in the middle of a scroll), the cells
    // handed out are those of the screen now.
    if (const Screen s = screen(); !(s == cellsFor_)) {
        releaseCells();
        cellsFor_ = s;
    }
}

QAccessibleInterface* GridAccessible::cellFor(CellAccessible::Kind kind, int row, int column) const {
    const QPair<int, int> key(
        kind == CellAccessible::Kind::Corner || kind == CellAccessible::Kind::ColumnHeader ? -1 : row,
        kind == CellAccessible::Kind::Corner || kind == CellAccessible::Kind::RowHeader ? -1 : column);
    if (const QAccessible::Id id = cells_.value(key))
        if (QAccessibleInterface* made = QAccessible::accessibleInterface(id))
            return made;
    auto* cell = new CellAccessible(grid_, kind, key.first, key.second);
    cells_.insert(key, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

QAccessibleInterface* GridAccessible::child(int index) const {
    const int width = rowWidth();
    if (index < 0 || width == 0 || index >= childCount())
        return nullptr;
    syncCells();
    const int row = index / width - headerRow();
    const int column = index % width - headerColumn();
    using Kind = CellAccessible::Kind;
    if (row < 0)
        return cellFor(column < 0 ? Kind::Corner : Kind::ColumnHeader, -1, column);
    const int modelRow = screen().first + row;
    return cellFor(column < 0 ? Kind::RowHeader : Kind::Cell, modelRow, column);
}

int GridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* cell = dynamic_cast<const CellAccessible*>(child);
    if (!cell || cell->grid() != grid_)
        return -1;
    int row = 0;
    if (cell->kind() == CellAccessible::Kind::RowHeader || cell->kind() == CellAccessible::Kind::Cell) {
        row = screenRow(cell->modelRow());
        if (row < 0)
            return -1;
        row += headerRow();
    }
    return row * rowWidth() + cell->columnIndex() + headerColumn();
}

QAccessibleInterface* GridAccessible::childAt(int x, int y) const {
    syncCells();
    const QPoint inView = grid_->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = grid_->indexAt(inView);
    if (grid_->viewport()->rect().contains(inView) && index.isValid() && screenRow(index.row()) >= 0)
        return cellFor(CellAccessible::Kind::Cell, index.row(), index.column());
    const QHeaderView* header = grid_->horizontalHeader();
    const QPoint inHeader = header->viewport()->mapFromGlobal(QPoint(x, y));
    if (!header->isHidden() && header->viewport()->rect().contains(inHeader)) {
        const int column = header->logicalIndexAt(inHeader);
        if (column >= 0)
            return cellFor(CellAccessible::Kind::ColumnHeader, -1, column);
    }
    return nullptr;
}

QAccessibleInterface* GridAccessible::focusChild() const {
    const QModelIndex current = grid_->currentIndex();
    if (!current.isValid() || screenRow(current.row()) < 0)
        return nullptr;
    syncCells();
    return cellFor(CellAccessible::Kind::Cell, current.row(), current.column());
}

QAccessibleInterface* GridAccessible::cellAt(int row, int column) const {
    const Screen s = screen();
    if (row < 0 || row >= s.count || column < 0 || column >= columnCount())
        return nullptr;
    syncCells();
    return cellFor(CellAccessible::Kind::Cell, s.first + row, column);
}

QList<QAccessibleInterface*> GridAccessible::selectedCells() const {
    syncCells();
    QList<QAccessibleInterface*> cells;
    const QItemSelectionModel* selection = grid_->selectionModel();
    const Screen s = screen();
    for (int row = s.first; row < s.first + s.count; ++row)
        for (int column = 0; column < columnCount(); ++column)
            if (selection->isSelected(grid_->model()->index(row, column)))
                cells << cellFor(CellAccessible::Kind::Cell, row, column);
    return cells;
}

QList<int> GridAccessible::selectedRows() const {
    QList<int> rows;
    const Screen s = screen();
    for (int row = 0; row < s.count; ++row)
        if (isRowSelected(row))
            rows << row;
    return rows;
}

bool GridAccessible::isRowSelected(int row) const {
    const Screen s = screen();
    return row >= 0 && row < s.count && grid_->selectionModel()->isRowSelected(s.first + row, {});
}

bool GridAccessible::selectRow(int row) {
    const Screen s = screen();
    const QModelIndex index = grid_->model()->index(s.first + row, 0);
    if (row < 0 || row >= s.count || !index.isValid() ||
        grid_->selectionMode() == QAbstractItemView::NoSelection)
        return false;
    // A single-selection grid shows the data set's current record on its selected row: choosing a row
    // moves there, as a click does.
    if (grid_->selectionMode() == QAbstractItemView::SingleSelection)
        grid_->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        grid_->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return true;
}

bool GridAccessible::unselectRow(int row) {
    const Screen s = screen();
    const QModelIndex index = grid_->model()->index(s.first + row, 0);
    if (row < 0 || row >= s.count || !index.isValid())
        return false;
    grid_->selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return true;
}

// ---------------------------------------------------------------- cell

bool CellAccessible::isValid() const {
    if (!grid_)
        return false;
    const QAbstractItemModel* model = grid_->model();
    return row_ < model->rowCount() && column_ < model->columnCount();
}

QString CellAccessible::text(QAccessible::Text t) const {
    if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value))
        return {};
    switch (kind_) {
        case Kind::Corner:
            return {};
        case Kind::ColumnHeader:
            return t == QAccessible::Name ? grid_->model()->headerData(column_, Qt::Horizontal).toString()
                                          : QString();
        case Kind::RowHeader:
            return t == QAccessible::Name ? grid_->model()->headerData(row_, Qt::Vertical).toString()
                                          : QString();
        case Kind::Cell:
            return index().data(Qt::DisplayRole).toString();
    }
    return {};
}

QRect CellAccessible::rect() const {
    if (!isValid())
        return {};
    const QHeaderView* top = grid_->horizontalHeader();
    const QHeaderView* side = grid_->verticalHeader();
    switch (kind_) {
        case Kind::Corner:
            return {grid_->viewport()->mapToGlobal(QPoint(-side->width(), -top->height())),
                    QSize(side->width(), top->height())};
        case Kind::ColumnHeader:
            return {top->viewport()->mapToGlobal(QPoint(top->sectionViewportPosition(column_), 0)),
                    QSize(top->sectionSize(column_), top->height())};
        case Kind::RowHeader:
            return {side->viewport()->mapToGlobal(QPoint(0, side->sectionViewportPosition(row_))),
                    QSize(side->width(), side->sectionSize(row_))};
        case Kind::Cell: {
            const QRect r = grid_->visualRect(index());
            return {grid_->viewport()->mapToGlobal(r.topLeft()), r.size()};
        }
    }
    return {};
}

QAccessible::Role CellAccessible::role() const {
    switch (kind_) {
        case Kind::Corner:
            return QAccessible::Pane;
        case Kind::ColumnHeader:
            return QAccessible::ColumnHeader;
        case Kind::RowHeader:
            return QAccessible::RowHeader;
        case Kind::Cell:
            break;
    }
    return QAccessible::Cell;
}

QAccessible::State CellAccessible::state() const {
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    if (kind_ != Kind::Cell)
        return s;
    const QModelIndex i = index();
    s.selectable = grid_->selectionMode() != QAbstractItemView::NoSelection;
    s.selected = grid_->selectionModel()->isSelected(i);
    s.focusable = true;
    s.focused = grid_->hasFocus() && grid_->currentIndex() == i;
    s.active = grid_->currentIndex() == i;
    s.editable = i.flags().testFlag(Qt::ItemIsEditable);
    s.readOnly = !s.editable;
    return s;
}

bool CellAccessible::isSelected() const {
    return isValid() && grid_->selectionModel()->isSelected(index());
}

QList<QAccessibleInterface*> CellAccessible::columnHeaderCells() const {
    GridAccessible* t = grid_ ? tables().value(grid_) : nullptr;
    if (!t || grid_->horizontalHeader()->isHidden())
        return {};
    return {t->cellFor(Kind::ColumnHeader, -1, column_)};
}

QList<QAccessibleInterface*> CellAccessible::rowHeaderCells() const {
    GridAccessible* t = grid_ ? tables().value(grid_) : nullptr;
    if (!t || grid_->verticalHeader()->isHidden())
        return {};
    return {t->cellFor(Kind::RowHeader, row_, -1)};
}

int CellAccessible::rowIndex() const {
    GridAccessible* t = grid_ ? tables().value(grid_) : nullptr;
    return t ? t->screenRow(row_) : -1;
}

QAccessibleInterface* gridFactory(const QString& className, QObject* object) {
    if (className != QLatin1String(TDBGrid::staticMetaObject.className()))
        return nullptr;
    auto* grid = qobject_cast<TDBGrid*>(object);
    return grid ? new GridAccessible(grid) : nullptr;
}

}  // namespace

void installGridAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(gridFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void gridScreenChanged(TDBGrid* grid) {
    GridAccessible* table = tables().value(grid);
    if (!table)
        return;
    table->releaseCells();
    QAccessibleTableModelChangeEvent event(grid, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&event);
}

void gridCurrentChanged(TDBGrid* grid, const QModelIndex& current) {
    GridAccessible* table = tables().value(grid);
    if (!table || !current.isValid() || table->screenRow(current.row()) < 0)
        return;
    table->syncCells();
    QAccessibleEvent event(table->cellFor(CellAccessible::Kind::Cell, current.row(), current.column()),
                           QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void gridSelectionChanged(TDBGrid* grid, const QItemSelection& selected, const QItemSelection& deselected) {
    GridAccessible* table = tables().value(grid);
    if (!table)
        return;
    // A row is selected whole: its first cell on screen stands for it, as the view's own events did.
    auto tell = [table](const QItemSelection& selection, QAccessible::Event type) {
        const QModelIndexList indexes = selection.indexes();
        if (indexes.isEmpty() || !indexes.first().isValid() || table->screenRow(indexes.first().row()) < 0)
            return;
        table->syncCells();
        QAccessibleEvent event(
            table->cellFor(CellAccessible::Kind::Cell, indexes.first().row(), indexes.first().column()),
            type);
        QAccessible::updateAccessibility(&event);
    };
    tell(deselected, QAccessible::SelectionRemove);
    tell(selected, QAccessible::SelectionAdd);
}

}  // namespace ui
