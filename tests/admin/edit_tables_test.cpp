// Edit a Data File on a real data directory: the chooser, viewing and editing modes, the filter (built
// from typed values through literals, or typed whole), and a change saved when another table is chosen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMdiSubWindow>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "admin/filter_build.h"
#include "admin/frm_edit_tables.h"
#include "core/access_control.h"
#include "core/fts_wrapper.h"
#include "core/main_form.h"
#include "core/main_form_commands.h"
#include "core/new_data_directory.h"
#include "platform/data/table.h"
#include "platform/ui/grid.h"
#include "platform/ui/navigator.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "tests/support/scripted_messages.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;
using admin::TfrmEditTables;
using ui::TNavigateBtn;

// Each test gets a new data directory holding the administrator plus ANNA, BOB, BOBBY and CAROL,
// and makes it the current directory. The cursors here set only a table name, so they find the
// files there. TearDown deletes the window before restoring the previous directory.
class EditTables : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        xbase::setDeleted(true);
        root_ = std::filesystem::path(dir_.path().toStdString());
        core::createDataDirectory(root_, {{"ADMIN", "secret"}, false});
        for (const char* name : {"ANNA", "BOB", "BOBBY", "CAROL"})
            add("STAF.DBF", {{"NAME", name}, {"TITLE", "IT"}});
        previous_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        // window_ is a QPointer, so it becomes null if the window is deleted elsewhere; TearDown's
        // delete then does nothing.
        window_ = new TfrmEditTables;
        window_->show();
    }
    void TearDown() override {
        delete window_.data();
        QDir::setCurrent(previous_);
    }
    void add(const char* file, const Values& values) {
        auto t = xbase::Table::open((root_ / file).string());
        core::appendRecord(*t, values);
    }
    // A fresh cursor's count reflects the file, not edits the window has not posted.
    int staffCount() {
        data::TTable t;
        t.setTableName("STAF.DBF");
        t.open();
        return t.recordCount();
    }
    QString firstName(const char* file, const char* field) {
        data::TTable t;
        t.setTableName(file);
        t.open();
        t.first();
        return t.fieldByName(field)->asString().trimmed();
    }
    // Counts the navigator buttons that exist and are not hidden, out of ten kinds; the tests
    // expect 4 while viewing and 6 while editing.
    int visibleButtons() {
        int n = 0;
        for (auto b :
             {TNavigateBtn::nbFirst, TNavigateBtn::nbPrior, TNavigateBtn::nbNext, TNavigateBtn::nbLast,
              TNavigateBtn::nbInsert, TNavigateBtn::nbDelete, TNavigateBtn::nbEdit, TNavigateBtn::nbPost,
              TNavigateBtn::nbCancel, TNavigateBtn::nbRefresh})
            if (auto* button = window_->DBNavigator1->button(b); button && !button->isHidden())
                ++n;
        return n;
    }
    // Returns the part of the counter after ' / ': for '2 / 5' that is 5, the total the filter
    // tests compare.
    QString total() { return window_->lblCount->text().section(" / ", 1); }

    QTemporaryDir dir_;
    std::filesystem::path root_;
    QString previous_;
    QPointer<TfrmEditTables> window_;
};

// The chooser holds one item per data file, and the counter is blank before any choice. While
// viewing, the grid shows one column per field and refuses edits through both the item flags and
// setData, so nothing reaches the file.
TEST_F(EditTables, ChooserListsTheDataFilesAndViewingIsReadOnly) {
    const QStringList files = TfrmEditTables::dataFiles();
    EXPECT_TRUE(files.contains("STAF.DBF"));
    EXPECT_EQ(window_->cbTables->count(), files.size());
    EXPECT_TRUE(window_->lblCount->text().isEmpty());

    window_->chooseTable("STAF.DBF");
    EXPECT_EQ(window_->windowTitle(), "Viewing Table   (STAF.DBF)");
    EXPECT_EQ(visibleButtons(), 4);
    EXPECT_EQ(total(), QString::number(staffCount()));
    auto* model = window_->DBGrid1->tableModel();
    EXPECT_EQ(model->columnCount(), window_->Table1->fieldCount());
    const QModelIndex cell = model->index(0, 0);
    EXPECT_FALSE(model->flags(cell) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->setData(cell, "CHANGED"));
    EXPECT_NE(firstName("STAF.DBF", "NAME"), "CHANGED");
}

// Edit mode shows 6 navigator buttons. A change made through the model stays pending until another
// table is chosen; that choice saves it and drops the window back to viewing.
TEST_F(EditTables, EditingSavesTheChangeWhenAnotherTableIsChosen) {
    window_->chooseTable("STAF.DBF");
    window_->btnEditClick();
    EXPECT_EQ(window_->windowTitle(), "Editing Table (STAF.DBF)");
    EXPECT_EQ(visibleButtons(), 6);
    auto* model = window_->DBGrid1->tableModel();
    const int nameColumn = model->columns().indexOf("NAME");
    ASSERT_GE(nameColumn, 0);
    const QModelIndex cell = model->index(0, nameColumn);
    EXPECT_TRUE(model->flags(cell) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->setData(cell, "CHANGED"));

    window_->chooseTable("DEPT.DBF");
    EXPECT_EQ(firstName("STAF.DBF", "NAME"), "CHANGED");
    EXPECT_FALSE(window_->editing());
    EXPECT_EQ(window_->windowTitle(), "Viewing Table   (DEPT.DBF)");
}

TEST_F(EditTables, DeleteAsksFirst) {
    window_->chooseTable("STAF.DBF");
    window_->btnEditClick();
    const int before = staffCount();
    {
        ScriptedMessages messages;
        // The two answers are used in order: Cancel leaves the count unchanged, then OK removes
        // one record.
        messages.expect("Delete record?", ui::mbCancel).expect("Delete record?", ui::mbOK);
        window_->DBNavigator1->btnClick(TNavigateBtn::nbDelete);
        EXPECT_EQ(staffCount(), before);
        window_->DBNavigator1->btnClick(TNavigateBtn::nbDelete);
        EXPECT_TRUE(messages.allAnswered());
    }
    EXPECT_EQ(staffCount(), before - 1);
}

// A save the engine refuses (a rate too large for its field) keeps the typed values on screen; neither
// choosing another table nor closing loses them, until they are saved or dropped with Escape.
TEST_F(EditTables, FailedSaveKeepsTheEditsUntilSavedOrDropped) {
    window_->chooseTable("STAF.DBF");
    window_->btnEditClick();
    auto* model = window_->DBGrid1->tableModel();
    const QModelIndex rate = model->index(0, model->columns().indexOf("RATE"));
    // Fourteen digits are more than RATE can store, so the save that the next table choice
    // attempts fails with a 'too large' message.
    ASSERT_TRUE(model->setData(rate, "12345678901234"));
    ScriptedMessages messages;
    messages.expect("too large");
    // Choosing another table tries to save first. On failure the window stays on STAF.DBF, in
    // edit, with the typed rate still in the record buffer.
    window_->chooseTable("DEPT.DBF");
    EXPECT_EQ(window_->windowTitle(), "Editing Table (STAF.DBF)");
    EXPECT_EQ(window_->Table1->state(), data::TDataSetState::dsEdit);
    EXPECT_EQ(window_->Table1->fieldByName("RATE")->asFloat(), 12345678901234.0);
    messages.expect("too large");
    // close() returns false when the save fails, and the QPointer is still set, so the window was
    // not deleted.
    EXPECT_FALSE(window_->close());
    EXPECT_TRUE(window_);
    EXPECT_TRUE(messages.allAnswered());

    // Corrected, the next try saves it.
    ASSERT_TRUE(model->setData(rate, "42.5"));
    window_->chooseTable("DEPT.DBF");
    EXPECT_EQ(window_->windowTitle(), "Viewing Table   (DEPT.DBF)");
    data::TTable staff;
    staff.setTableName("STAF.DBF");
    staff.open();
    staff.first();
    EXPECT_EQ(staff.fieldByName("RATE")->asFloat(), 42.5);

    // Dropped with Escape, the window moves on without saving.
    window_->chooseTable("STAF.DBF");
    window_->btnEditClick();
    ASSERT_TRUE(model->setData(model->index(0, model->columns().indexOf("RATE")), "12345678901234"));
    messages.expect("too large");
    // The first choice fails and keeps the edit. Escape in the grid cancels it, so the second
    // choice moves on, and RATE keeps the 42.5 saved earlier.
    window_->chooseTable("DEPT.DBF");
    QTest::keyClick(window_->DBGrid1, Qt::Key_Escape);
    window_->chooseTable("DEPT.DBF");
    EXPECT_EQ(window_->windowTitle(), "Viewing Table   (DEPT.DBF)");
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ(firstName("STAF.DBF", "RATE"), QStringLiteral("42.5"));
}

// Exit (and the main window's close box) asks this window before any closes: a save that fails keeps
// every window open, the one opened before it included.
TEST_F(EditTables, AFailedSaveStopsExitBeforeAnyWindowCloses) {
    // The main window gets level 1 in every right for ADMIN. 'before' is a plain child added ahead
    // of the editor, showing that a failed save stops the whole exit, not only the editor's own
    // close.
    TfrmMainForm mainForm(core::MainFormCommands{}, [](TfrmMainForm*) {
        TAccessControl::Rights rights{};
        rights.fill(1);
        return std::make_unique<TAccessControl>(QStringLiteral("ADMIN"), QStringLiteral("Admin"), rights);
    });
    mainForm.show();
    QPointer<QWidget> before = new QWidget;
    mainForm.addChild(before);
    QPointer<TfrmEditTables> editor = admin::ShowEditTables(&mainForm);
    editor->chooseTable("STAF.DBF");
    editor->btnEditClick();
    auto* model = editor->DBGrid1->tableModel();
    ASSERT_TRUE(model->setData(model->index(0, model->columns().indexOf("RATE")), "12345678901234"));
    {
        ScriptedMessages messages;
        messages.expect("too large");
        EXPECT_FALSE(mainForm.close());
        EXPECT_TRUE(messages.allAnswered());
    }
    // Runs pending deferred deletions, so any window scheduled for deletion would now be gone and
    // its QPointer null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(before);
    ASSERT_TRUE(editor);
    // Both child windows remain in the MDI area.
    EXPECT_EQ(mainForm.mdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(editor->Table1->state(), data::TDataSetState::dsEdit);

    QTest::keyClick(editor->DBGrid1, Qt::Key_Escape);  // dropped: now Exit closes everything
    EXPECT_TRUE(mainForm.close());
    // After the successful close, flushing deferred deletions must leave both QPointers null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(before);
    EXPECT_FALSE(editor);
}

// Work orders changed here are found by the work-order search, as those saved by the work-order window.
TEST_F(EditTables, WorkOrderChangesKeepTheFullTextIndexCurrent) {
    add("TASKS.DBF", {{"WO_NUM", "1"}, {"TASK", "printer jammed"}});
    add("TASKS.DBF", {{"WO_NUM", "2"}, {"TASK", "monitor flickers"}});
    // Searches the full-text index file tasks.ia in the data directory and returns matching record
    // numbers. A failed open returns {-1}, so it cannot pass for an empty result.
    const auto search = [&](const QString& words) {
        core::TFts fts;
        std::vector<int> hits;
        if (fts.Open(dir_.filePath("tasks.ia"), core::TFts::OpenSearch, 0) < 0)
            return std::vector<int>{-1};
        if (fts.SetSearch(words) == 1)
            for (int n = fts.NextRec(); n > 0; n = fts.NextRec())
                hits.push_back(n);
        return hits;
    };
    window_->chooseTable("TASKS.DBF");
    window_->btnEditClick();
    auto* model = window_->DBGrid1->tableModel();
    const int task = model->columns().indexOf("TASK");
    ASSERT_TRUE(model->setData(model->index(0, task), "scanner offline"));
    // post() saves the changed TASK; the index must then find record 1 under the new word and no
    // longer under the old one.
    window_->Table1->post();
    EXPECT_EQ(search("scanner"), std::vector<int>({1}));
    EXPECT_EQ(search("printer"), std::vector<int>());

    // The appended record is number 3, after the two seeded ones.
    window_->Table1->append();
    window_->Table1->fieldByName("TASK")->setAsString("keyboard sticky");
    window_->Table1->post();
    EXPECT_EQ(search("keyboard"), std::vector<int>({3}));

    ScriptedMessages messages;
    messages.expect("Delete record?", ui::mbOK);
    // Deleting record 2 through the navigator, confirmed with OK, removes its words from the
    // index.
    window_->Table1->gotoRecord(2);
    window_->DBNavigator1->btnClick(TNavigateBtn::nbDelete);
    EXPECT_EQ(search("monitor"), std::vector<int>());
}

// A value typed into a cell lands in the record the cell shows, whatever moves the table on while the
// cell's editor is still open: the table goes where it was sent and stays there.
TEST_F(EditTables, ATypedCellIsStoredInItsOwnRecordWhenTheTableMovesOn) {
    window_->chooseTable("STAF.DBF");
    window_->btnEditClick();  // the record is in edit: the move posts it
    // The cell editor needs real keyboard focus, so the window is activated and the test waits
    // until it is active.
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    auto* grid = window_->DBGrid1;
    auto* model = grid->tableModel();
    const int title = model->columns().indexOf("TITLE");
    ASSERT_GE(title, 0);
    // Reads the stored title through its own cursor, so it sees only what has been posted.
    const auto titleOf = [](quint32 recno) {
        data::TTable t;
        t.setTableName("STAF.DBF");
        t.open();
        t.gotoRecord(recno);
        return t.fieldByName("TITLE")->asString().trimmed();
    };
    struct Move {
        const char* how;
        std::function<void(quint32 to)> move;
    };
    // Two ways of moving on: a direct gotoRecord while the row is still in edit, then the
    // navigator's Next from browse. Each must post the typed value into the record it was typed
    // in.
    const Move moves[] = {
        {"gotoRecord on a record in edit", [&](quint32 to) { EXPECT_TRUE(window_->Table1->gotoRecord(to)); }},
        // The table is in browse now, after the move posted it.
        {"the navigator's Next", [&](quint32) { window_->DBNavigator1->btnClick(TNavigateBtn::nbNext); }},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.how);
        // Each pass types into the current record's row, then moves to the record on the next grid
        // row; a 0 from recnoAt would mean there is no next row, which the assert rules out.
        const quint32 typedIn = window_->Table1->recNo();
        const int row = model->rowOf(typedIn);
        ASSERT_GE(row, 0);
        const quint32 next = model->recnoAt(row + 1);
        ASSERT_NE(next, 0u);
        const QModelIndex cell = model->index(row, title);
        grid->setCurrentIndex(cell);
        static_cast<QAbstractItemView*>(grid)->edit(
            cell);  // as a double-click does, if moving there has not opened it yet
        QWidget* editor = grid->indexWidget(cell);
        ASSERT_NE(editor, nullptr) << "no cell editor opened";
        // Ctrl+A selects the cell text, so ZED replaces it instead of adding to it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, "ZED");
        m.move(next);
        // Lets queued events run before checking where the table and the grid ended up.
        QApplication::processEvents();
        EXPECT_EQ(window_->Table1->recNo(), next);
        EXPECT_EQ(model->recnoAt(grid->currentIndex().row()), next);
        EXPECT_EQ(titleOf(typedIn), QStringLiteral("ZED"));
    }
}

// Editing by keys alone, as a person at the keyboard does: Up and Down move between rows and change no
// value, the cell editor stays in its column, a new row keeps what was typed into it, and typing into a
// cell reached by a move replaces its text.
class EditTablesByKeys : public EditTables {
protected:
    // Adds four locations as LOCATION records 1 to 4 in this order, and activates the window so
    // key clicks reach the focus widget.
    void SetUp() override {
        EditTables::SetUp();
        for (const char* place : {"Annex", "Branch Office", "Head Office", "Warehouse"})
            add("LOCATION.DBF", {{"LOCATION", place}});
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    }
    // Keys go where a person's do: to whatever has the focus, the cell editor included.
    static QWidget* focus() { return QApplication::focusWidget(); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(focus(), k, modifiers); }
    // Sends each character as its own key click to whatever holds the focus at that moment, so
    // keys follow the focus if a cell editor takes it. toLatin1 limits the text to Latin-1
    // characters.
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(focus(), c.toLatin1());
    }
    void editTable(const QString& file) {
        window_->chooseTable(file);
        key(Qt::Key_I, Qt::AltModifier);  // Ed&it: the button clicks a moment after its key
        // QTRY_VERIFY keeps processing events until the delayed click has switched the window to
        // editing, or gives up after a timeout.
        QTRY_VERIFY(window_->editing());
        window_->DBGrid1->setFocus();
    }
    // The field of every record, in record order, joined by "|".
    std::string stored(const char* file, const char* field) {
        data::TTable t;
        t.setTableName(file);
        t.open();
        QStringList values;
        for (t.first(); !t.eof(); t.next())
            values << t.fieldByName(field)->asString().trimmed();
        return values.join(QLatin1Char('|')).toStdString();
    }
    int column(const char* field) { return window_->DBGrid1->tableModel()->columns().indexOf(field); }
};

// Runs once per direction. The cursor is put on the second row, Insert adds a row, and the typed
// name goes into it; leaving with Down or Up must store it after the existing values. Choosing
// another table afterwards changes nothing more, and the second pass starts from the first pass's
// result.
TEST_F(EditTablesByKeys, ANewRowKeepsWhatWasTypedWhicheverWayTheCursorLeaves) {
    for (const Qt::Key away : {Qt::Key_Down, Qt::Key_Up}) {
        SCOPED_TRACE(away == Qt::Key_Down ? "Down" : "Up");
        const std::string before = stored("LOCATION.DBF", "LOCATION");
        editTable("LOCATION.DBF");
        window_->DBGrid1->setCurrentIndex(window_->DBGrid1->tableModel()->index(1, column("LOCATION")));
        QTest::mouseClick(window_->DBNavigator1->button(TNavigateBtn::nbInsert), Qt::LeftButton);
        const QString typed = away == Qt::Key_Down ? QStringLiteral("Depot") : QStringLiteral("Yard");
        type(typed);
        key(away);
        QApplication::processEvents();
        const std::string after = before + "|" + typed.toStdString();
        EXPECT_EQ(stored("LOCATION.DBF", "LOCATION"), after);
        window_->chooseTable("STAF.DBF");  // nothing else pending
        EXPECT_EQ(stored("LOCATION.DBF", "LOCATION"), after);
    }
}

// Three workstations are numbered 1 to 3. Typing over the name on row 1 and then moving Down and
// Up must keep the NAME column and store only that one change.
TEST_F(EditTablesByKeys, UpAndDownMoveInTheSameColumnAndChangeNothing) {
    int number = 0;
    for (const char* name : {"Chris Hale", "Robin Baker", "Sam Lee"})
        add("WORKSTAT.DBF", {{"WS_NUM", std::to_string(++number)}, {"NAME", name}});
    const std::string numbers = stored("WORKSTAT.DBF", "WS_NUM");
    const std::string names = stored("WORKSTAT.DBF", "NAME");
    editTable("WORKSTAT.DBF");
    auto* grid = window_->DBGrid1;
    grid->setCurrentIndex(grid->tableModel()->index(1, column("NAME")));  // Chris Hale, after record 1
    type("Chris Hall");
    for (const Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}) {
        key(k);
            EXPECT_EQ(grid->currentIndex().column(), column("NAME"));
    }
    // In the number's own column too: the keys move, they do not step the number.
    grid->setCurrentIndex(grid->tableModel()->index(1, column("WS_NUM")));
    // In WS_NUM, Down and Up move between rows; they must not step the number.
    for (const Qt::Key k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}) {
        key(k);
        EXPECT_EQ(grid->currentIndex().column(), column("WS_NUM"));
    }
    // Down, Up, Up, Down from row 1 ends back on row 1.
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(stored("WORKSTAT.DBF", "WS_NUM"), numbers);
    // Only the typed-over name differs from what was stored before.
    EXPECT_EQ(stored("WORKSTAT.DBF", "NAME"), QString::fromStdString(names).replace("Chris Hale", "Chris Hall").toStdString());
}

// Typing on row 2 replaces Head Office with Depot; Down reaches Warehouse on row 3, replaced by
// Yard. Up posts that row, and choosing another table saves the rest.
TEST_F(EditTablesByKeys, TypingIntoACellReachedByAMoveReplacesItsText) {
    editTable("LOCATION.DBF");
    auto* grid = window_->DBGrid1;
    grid->setCurrentIndex(grid->tableModel()->index(2, column("LOCATION")));
    type("Depot");
    key(Qt::Key_Down);
    type("Yard");
    key(Qt::Key_Up);
    window_->chooseTable("STAF.DBF");
    EXPECT_EQ(stored("LOCATION.DBF", "LOCATION"), "Annex|Branch Office|Depot|Yard");
}

// The staff passwords (one-way forms) are shown masked, and the column takes nothing typed.
TEST_F(EditTables, StaffPasswordsAreMaskedAndCannotBeTyped) {
    window_->chooseTable("STAF.DBF");
    window_->btnEditClick();
    auto* model = window_->DBGrid1->tableModel();
    const int column = model->columns().indexOf("PASSWORD");
    ASSERT_GE(column, 0);
    int admin = -1;  // the one member with a password
    // Keeps the last row with a non-empty password; in a new directory only the administrator has
    // one.
    for (int row = 0; row < model->rowCount(); ++row)
        if (!model->index(row, column).data().toString().trimmed().isEmpty())
            admin = row;
    ASSERT_GE(admin, 0);
    const QModelIndex cell = model->index(admin, column);
    // The PASSWORD column has its own delegate, which displays the stored value as eight
    // asterisks.
    auto* delegate = window_->DBGrid1->itemDelegateForColumn(column);
    ASSERT_TRUE(delegate);
    EXPECT_EQ(static_cast<QStyledItemDelegate*>(delegate)->displayText(cell.data(), QLocale()), "********");
    EXPECT_FALSE(model->flags(cell) & Qt::ItemIsEditable);
    {
        ScriptedMessages messages;
        // Besides the cell not being editable, setData itself is refused with a message naming the
        // field.
        messages.expect("Field 'PASSWORD' cannot be modified");
        EXPECT_FALSE(model->setData(cell, "plain"));
    }
    // Another table's columns are shown as they are.
    window_->chooseTable("DEPT.DBF");
    // On DEPT.DBF no column has a delegate, so every value is drawn as stored.
    for (int c = 0; c < window_->DBGrid1->tableModel()->columnCount(); ++c)
        EXPECT_EQ(window_->DBGrid1->itemDelegateForColumn(c), nullptr);
}

struct FilterCase {
    const char* what;
    QString condition;
    bool valid;
    int total;  // -1: every record
};

// Each case sets filterBuilder to return its condition text, so btnFilterClick applies it without
// a dialog. A valid condition restricts the counter's total; an invalid one shows the message, and
// the counter shows every record.
TEST_F(EditTables, FilterRestrictsTheCounterOrShowsAllWhenInvalid) {
    window_->chooseTable("STAF.DBF");
    const int all = staffCount();
    const FilterCase cases[] = {
        {"exact name", R"(NAME = "BOB")", true, 2},  // string comparison is not exact: BOB and BOBBY
        {"contained", R"("ARO" $ NAME)", true, 1},  {"empty shows all", "", true, -1},
        {"malformed", "NAME = = ", false, -1},      {"unknown field", "NOSUCH = 1", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window_->filterBuilder = [&](QWidget*, data::TTable&, const QString&, const QString&) {
            return std::optional<QString>(c.condition);
        };
        ScriptedMessages messages;
        if (!c.valid)
            messages.expect("Filter Condition is not Valid");
        window_->btnFilterClick();
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_EQ(total(), QString::number(c.total < 0 ? all : c.total));
    }
    // Cancelled: the filter in force stays.
    window_->filterBuilder = [](QWidget*, data::TTable&, const QString&, const QString&) {
        return std::optional<QString>(R"(NAME = "ANNA")");
    };
    window_->btnFilterClick();
    window_->filterBuilder = [](QWidget*, data::TTable&, const QString&, const QString&) {
        return std::optional<QString>();
    };
    window_->btnFilterClick();
    EXPECT_EQ(total(), "1");
    // A new table opens unfiltered.
    window_->chooseTable("STAF.DBF");
    EXPECT_EQ(total(), QString::number(all));
}

struct TermCase {
    const char* field;
    const char* op;
    QString value;
    const char* expected;  // nullptr: refused
};

// conditionFor turns a field, an operator and a typed value into condition text. Strings are
// quoted so the value stays a literal, in single quotes when it holds a double quote, with $
// placing the value first. A value holding double quote, single quote and ] is refused, as are
// unknown fields and operators.
TEST_F(EditTables, FilterTermsEnterValuesOnlyAsLiterals) {
    window_->chooseTable("STAF.DBF");
    data::TTable tasks;
    tasks.setTableName("TASKS.DBF");
    tasks.open();
    const TermCase staff[] = {
        {"NAME", "=", "BOB", R"(NAME = "BOB")"},
        {"NAME", "=", R"(X") .OR. .T. .OR. (")", R"(NAME = 'X") .OR. .T. .OR. ("')"},
        {"NAME", "$", "AR", R"("AR" $ NAME)"},
        {"NAME", "=", R"(a"b'c])", nullptr},
        {"NOSUCH", "=", "1", nullptr},
        {"NAME", "LIKE", "1", nullptr},
    };
    for (const auto& c : staff) {
        SCOPED_TRACE(c.value.toStdString());
        // Every condition that is produced must also compile against the table it was built for.
        const auto got = admin::conditionFor(*window_->Table1, c.field, c.op, c.value);
        ASSERT_EQ(got.has_value(), c.expected != nullptr);
        if (got) {
            EXPECT_EQ(*got, c.expected);
            EXPECT_TRUE(admin::conditionCompiles(*window_->Table1, *got));
        }
    }
    QString error;
    // A non-numeric value for a numeric field is refused, and error receives the reason.
    EXPECT_FALSE(admin::conditionFor(tasks, "WS_NUM", "=", "12 .OR. .T.", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(admin::conditionFor(tasks, "COMPLETED", ">=", "not a date"));
    // A date value is refused unless it reads as a date; accepted, it is placed inside CTOD()
    // exactly as typed.
    const auto date = admin::conditionFor(tasks, "COMPLETED", ">=", "03/04/2024");
    ASSERT_TRUE(date);
    EXPECT_EQ(*date, R"(COMPLETED >= CTOD("03/04/2024"))");
    EXPECT_TRUE(admin::conditionCompiles(tasks, *date));
    EXPECT_FALSE(admin::conditionCompiles(tasks, "COMPLETED >="));
}

}  // namespace
