// What assistive tools read of a grid over a table of several pages: the rows on screen, as the grid
// shows them, following the scroll and the current record.

#include <gtest/gtest.h>

#include "tests/support/qt_printers.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "platform/data/data_source.h"
#include "platform/data/table.h"
#include "platform/ui/grid.h"
#include "tests/support/staff_fixture.h"

using namespace ui;

namespace {

class GridAccessibility : public ::testing::Test {
protected:
    void SetUp() override {
        {
            data::TTable fill;
            fill.setDatabaseName(dir.path());
            fill.setTableName(QStringLiteral("STAFF"));
            fill.open();
            for (int i = 0; i < 3 * TableModel::kPageRows; ++i) {
                fill.append();
                fill.fieldByName(QStringLiteral("LOGIN"))
                    ->setAsString(QStringLiteral("U%1").arg(i, 4, 10, QLatin1Char('0')));
                fill.fieldByName(QStringLiteral("NAME"))->setAsString(QStringLiteral("User %1").arg(i));
                fill.post();
            }
        }
        staff.setDatabaseName(dir.path());
        staff.setTableName(QStringLiteral("STAFF"));
        staff.open();
        auto* column = new QVBoxLayout(&form);
        column->addWidget(grid);
        grid->setAccessibleName(QStringLiteral("Staff"));
        grid->setDataSource(&source);
        grid->setColumns({QStringLiteral("LOGIN"), QStringLiteral("NAME"), QStringLiteral("LEVEL")});
        form.resize(400, 300);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    QAccessibleInterface* accessible() const { return QAccessible::queryAccessibleInterface(grid); }
    QAccessibleTableInterface* table() const { return accessible()->tableInterface(); }
    // The model rows the viewport shows, each at least in part, found from the rows' own rectangles.
    QList<int> rowsOnScreen() const {
        QList<int> rows;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            if (grid->visualRect(grid->model()->index(row, 0)).intersects(grid->viewport()->rect()))
                rows << row;
        return rows;
    }
    // The accessible table shows exactly these rows, cell by cell as the grid shows them.
    void expectScreen(const QList<int>& rows) {
        ASSERT_EQ(table()->rowCount(), rows.size());
        ASSERT_EQ(table()->columnCount(), 3);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < 3; ++c) {
                SCOPED_TRACE(testing::Message() << "screen row " << r << ", column " << c);
                QAccessibleInterface* cell = table()->cellAt(r, c);
                ASSERT_NE(cell, nullptr);
                EXPECT_EQ(cell->text(QAccessible::Name), grid->model()->index(rows[r], c).data().toString());
                EXPECT_EQ(cell->role(), QAccessible::Cell);
                EXPECT_EQ(cell->tableCellInterface()->rowIndex(), r);
                EXPECT_EQ(accessible()->child(accessible()->indexOfChild(cell)), cell);
            }
    }

    fixture::StaffDirectory dir;
    data::TTable staff;
    data::TDataSource source{&staff, nullptr};
    QWidget form;
    TDBGrid* grid = new TDBGrid(&form);
};

}  // namespace

TEST_F(GridAccessibility, TheTableIsTheRowsOnScreenNamedAsTheGridShowsThem) {
    ASSERT_EQ(grid->model()->rowCount(), TableModel::kPageRows);
    const QList<int> rows = rowsOnScreen();
    ASSERT_FALSE(rows.isEmpty());
    ASSERT_LT(rows.size(), 40);
    EXPECT_EQ(rows.first(), 0);

    EXPECT_EQ(accessible()->role(), QAccessible::Table);
    EXPECT_EQ(accessible()->text(QAccessible::Name), QStringLiteral("Staff"));
    expectScreen(rows);
    EXPECT_EQ(table()->cellAt(0, 0)->text(QAccessible::Name),
              QString::fromLatin1(fixture::StaffDirectory::rows()[0].login));
    EXPECT_EQ(table()->cellAt(int(rows.size()), 0), nullptr);
    // The header row and the row headers come before the cells; nothing is made for rows off screen.
    EXPECT_EQ(accessible()->childCount(), (rows.size() + 1) * 4);
    EXPECT_EQ(table()->columnDescription(1), grid->model()->headerData(1, Qt::Horizontal).toString());
    const QList<QAccessibleInterface*> headers =
        table()->cellAt(0, 1)->tableCellInterface()->columnHeaderCells();
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers[0]->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(headers[0]->text(QAccessible::Name), table()->columnDescription(1));
    EXPECT_EQ(accessible()->child(2), headers[0]);
}

TEST_F(GridAccessibility, ScrollingShowsTheNewScreenAndReleasesTheCellsOfTheOld) {
    const QAccessible::Id firstCell = QAccessible::uniqueId(table()->cellAt(0, 0));
    QScrollBar* bar = grid->verticalScrollBar();
    // Scrolled to the end of what is read, the view reads another page, and the end moves on.
    bar->setValue(bar->maximum());
    bar->setValue(bar->maximum());
    ASSERT_GT(grid->model()->rowCount(), TableModel::kPageRows);
    const QList<int> rows = rowsOnScreen();
    ASSERT_GT(rows.first(), TableModel::kPageRows - 40);
    expectScreen(rows);
    EXPECT_EQ(QAccessible::accessibleInterface(firstCell), nullptr);
}

TEST_F(GridAccessibility, TheCurrentRowIsTheFocusedCellAndTheSelectedRow) {
    grid->verticalScrollBar()->setValue(60);
    const QList<int> rows = rowsOnScreen();
    ASSERT_GT(rows.size(), 3);
    grid->setCurrentIndex(grid->model()->index(rows[2], 1));
    EXPECT_EQ(staff.recNo(), grid->tableModel()->recnoAt(rows[2]));
    EXPECT_EQ(rowsOnScreen(), rows);

    QAccessibleInterface* focused = accessible()->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->tableCellInterface()->rowIndex(), 2);
    EXPECT_EQ(focused->tableCellInterface()->columnIndex(), 1);
    EXPECT_EQ(focused->text(QAccessible::Name), grid->model()->index(rows[2], 1).data().toString());
    EXPECT_EQ(table()->selectedRows(), QList<int>{2});
    EXPECT_EQ(table()->selectedCellCount(), 3);
    EXPECT_TRUE(focused->state().selected);

    // A tool choosing a row moves the grid, and so the data set, there.
    EXPECT_TRUE(table()->selectRow(4));
    EXPECT_EQ(grid->currentIndex().row(), rows[4]);
    EXPECT_EQ(staff.recNo(), grid->tableModel()->recnoAt(rows[4]));
    EXPECT_EQ(table()->selectedRows(), QList<int>{4});
    EXPECT_FALSE(table()->selectRow(int(rows.size())));

    // The current row scrolled off screen is no cell of the table.
    grid->verticalScrollBar()->setValue(0);
    EXPECT_EQ(accessible()->focusChild(), nullptr);
    EXPECT_TRUE(table()->selectedRows().isEmpty());
}

TEST_F(GridAccessibility, TheGridGoingReleasesItsCells) {
    const QAccessible::Id cell = QAccessible::uniqueId(table()->cellAt(1, 1));
    const QAccessible::Id header = QAccessible::uniqueId(accessible()->child(1));
    ASSERT_NE(QAccessible::accessibleInterface(cell), nullptr);
    delete grid;
    EXPECT_EQ(QAccessible::accessibleInterface(cell), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(header), nullptr);
}

TEST_F(GridAccessibility, AJumpFarDownAndTheRowsReadAboveItKeepTheTableOnTheScreen) {
    staff.last();
    const int windowRows = grid->model()->rowCount();
    ASSERT_LT(windowRows, 3 * TableModel::kPageRows);  // a window around the last record, not the list
    expectScreen(rowsOnScreen());
    QAccessibleInterface* focused = accessible()->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(grid->tableModel()->recnoAt(rowsOnScreen()[focused->tableCellInterface()->rowIndex()]),
              staff.recNo());

    // Scrolled up to the window's top, the rows above it are read in: every row under the old cells moves.
    const QAccessible::Id firstCell = QAccessible::uniqueId(table()->cellAt(0, 0));
    grid->verticalScrollBar()->setValue(0);
    ASSERT_GT(grid->model()->rowCount(), windowRows);
    expectScreen(rowsOnScreen());
    EXPECT_EQ(QAccessible::accessibleInterface(firstCell), nullptr);
}
