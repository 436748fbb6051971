/*
 * Exercises the TTable data set against a staff fixture directory: field typing and reading,
 * navigation, edit, append and delete with their events and record locks, tags, ranges, filters,
 * queries, the listing helpers and the TApollo work-area calls. Each test gets a fresh
 * StaffDirectory and a staff table pointed at it but left closed, so options that must come before
 * open() can be set first. Many tests open a second TTable on the same files to show what another
 * user sees. Several tests fork children that hold locks, drop to another user, mount the
 * directory read-only or append and edit at once, and then check the files through the xbase
 * engine.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>

#include <algorithm>
#include <random>

#include <functional>

#include "tests/support/qt_printers.h"

#include <QDir>
#include <QFile>

#include "platform/data/apollo.h"
#include "platform/data/errors.h"
#include "platform/data/listed_values.h"
#include "platform/data/record_membership.h"
#include "platform/data/table.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/error.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/table.h"
#include "tests/support/lock_holder_process.h"
#include "tests/support/staff_fixture.h"

using namespace data;

namespace {

// Each test starts from its own StaffDirectory, with the staff table named but not opened.
class TableTest : public ::testing::Test {
protected:
    // The TApolloEnv is a local, so it lives only until SetUp returns.
    void SetUp() override {
        TApolloEnv env({true, true, false});
        prepare(staff);
    }
    // Gives any table the fixture's directory and the "staff" table name. The second cursors that
    // stand for other users use it too, and the caller still has to open them.
    void prepare(TTable& t) {
        t.setDatabaseName(dir.path());
        t.setTableName(QStringLiteral("staff"));
    }
    // Reads NAME from whichever record is current.
    QString name(TTable& t) { return t.fieldByName("NAME")->asString(); }

    // Declared before staff, so it is built first and destroyed after the table that uses its
    // files.
    fixture::StaffDirectory dir;
    TTable staff;
};

// Walks from first() until eof(), so it leaves the cursor at the end. The order it gives is that
// of the index, range, filter or query in force.
QStringList namesInOrder(TTable& t) {
    QStringList out;
    for (t.first(); !t.eof(); t.next())
        out << t.fieldByName("NAME")->asString();
    return out;
}

}  // namespace

// A field is found whatever the case of its name ("level" finds LEVEL), and an unknown name throws
// DataError.
TEST_F(TableTest, FieldsAreTypedAndReadAsTheTableLayerReadsThem) {
    staff.open();
    EXPECT_EQ(staff.fieldByName("LOGIN")->dataType(), TFieldType::ftString);
    EXPECT_EQ(staff.fieldByName("level")->dataType(), TFieldType::ftSmallint);
    EXPECT_EQ(staff.fieldByName("RATE")->dataType(), TFieldType::ftFloat);
    EXPECT_EQ(staff.fieldByName("HIRED")->dataType(), TFieldType::ftDate);
    EXPECT_EQ(staff.fieldByName("ACTIVE")->dataType(), TFieldType::ftBoolean);
    EXPECT_EQ(staff.fieldByName("NOTES")->dataType(), TFieldType::ftMemo);
    EXPECT_THROW(staff.fieldByName("NOPE"), DataError);

    // First record: text without trailing blanks, an empty date is null.
    EXPECT_EQ(staff.fieldByName("LOGIN")->asString(), QStringLiteral("ADMIN"));
    EXPECT_TRUE(staff.fieldByName("HIRED")->isNull());
    staff.next();
    EXPECT_EQ(staff.fieldByName("NAME")->asString(), QStringLiteral("Bob Smith"));
    EXPECT_EQ(staff.fieldByName("LEVEL")->asInteger(), 2);
    EXPECT_DOUBLE_EQ(staff.fieldByName("RATE")->asFloat(), 25.5);
    EXPECT_EQ(staff.fieldByName("HIRED")->asDate(), QDate(1999, 12, 31));
    EXPECT_TRUE(staff.fieldByName("ACTIVE")->asBoolean());
    EXPECT_EQ(staff.fieldByName("NOTES")->asString(), QStringLiteral("Prefers mornings"));
}

// Record 5 is the last of the five fixture rows, so walking past it sets eof while keeping it
// current.
TEST_F(TableTest, NavigationSetsEofAndBofAsADataSetDoes) {
    staff.open();
    EXPECT_TRUE(staff.bof());
    EXPECT_EQ(staff.recordCount(), fixture::StaffDirectory::rowCount());
    EXPECT_EQ(namesInOrder(staff).size(), fixture::StaffDirectory::rowCount());
    EXPECT_TRUE(staff.eof());
    EXPECT_EQ(staff.recNo(), 5u);  // Eof leaves the last record current
    staff.prior();
    EXPECT_FALSE(staff.eof());
    EXPECT_EQ(staff.recNo(), 4u);
    // From record 4 only three steps back remain (4 to 1). moveBy returns those -3 steps taken,
    // not the -10 asked for, and sets bof.
    EXPECT_EQ(staff.moveBy(-10), -3);
    EXPECT_TRUE(staff.bof());
    // last() reports eof here as well as moving to record 5.
    staff.last();
    EXPECT_TRUE(staff.eof());
    EXPECT_EQ(name(staff), QStringLiteral("Erin Jolie"));
    EXPECT_TRUE(staff.gotoRecord(3));
    EXPECT_EQ(name(staff), QStringLiteral("Carol Jones"));
    // A record number past the file fails and leaves record 3 current.
    EXPECT_FALSE(staff.gotoRecord(99));
    EXPECT_EQ(staff.recNo(), 3u);
}

// A backslash-style relative database name is resolved against the current directory. The table
// name is matched whatever its case and with its .dbf extension.
TEST_F(TableTest, TableNameWithOrWithoutExtensionAndADatabaseRelativeToTheCurrentDirectory) {
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    TTable t;
    t.setDatabaseName(QStringLiteral(".\\"));
    t.setTableName(QStringLiteral("Staff.Dbf"));
    EXPECT_NO_THROW(t.open());
    EXPECT_EQ(t.recordCount(), 5);
    t.close();
    // Only EXPECT checks come before this line, so a failure above still lets the previous current
    // directory be restored for the tests that follow.
    QDir::setCurrent(before);
}

// The events must fire in the order BeforeEdit, AfterEdit, BeforePost, AfterPost, and a change
// made inside BeforePost must still be written.
TEST_F(TableTest, EditAndPostWritesTheRecordAndRunsTheEventsInOrder) {
    QStringList events;
    staff.BeforeEdit = [&](TTable&) { events << "BeforeEdit"; };
    staff.AfterEdit = [&](TTable&) { events << "AfterEdit"; };
    staff.BeforePost = [&](TTable& t) {
        events << "BeforePost";
        t.fieldByName("RATE")->setAsFloat(99.75);  // handlers may still change fields
    };
    staff.AfterPost = [&](TTable&) { events << "AfterPost"; };
    staff.open();
    staff.gotoRecord(2);
    staff.edit();
    EXPECT_EQ(staff.state(), TDataSetState::dsEdit);
    staff.fieldByName("NAME")->setAsString(QStringLiteral("Robert Smith"));
    // clear() makes HIRED null, which the second cursor later reads back as null.
    staff.fieldByName("HIRED")->clear();
    EXPECT_TRUE(staff.modified());
    staff.post();
    EXPECT_EQ(staff.state(), TDataSetState::dsBrowse);
    EXPECT_EQ(events, (QStringList{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}));

    // A second cursor reads what was written, and the lock was released.
    TTable other;
    prepare(other);
    other.open();
    other.gotoRecord(2);
    EXPECT_EQ(name(other), QStringLiteral("Robert Smith"));
    EXPECT_DOUBLE_EQ(other.fieldByName("RATE")->asFloat(), 99.75);
    EXPECT_TRUE(other.fieldByName("HIRED")->isNull());
    // The second cursor can lock record 2, which shows that post released the edit lock.
    EXPECT_TRUE(other.tryEdit());
    other.cancel();
}

// cancel() puts back the field values as read and frees the lock, so another cursor can take it
// and still sees the old name.
TEST_F(TableTest, CancelPutsTheRecordBackAndReleasesTheLock) {
    staff.open();
    staff.gotoRecord(2);
    staff.edit();
    staff.fieldByName("NAME")->setAsString(QStringLiteral("Nobody"));
    staff.cancel();
    EXPECT_EQ(name(staff), QStringLiteral("Bob Smith"));
    TTable other;
    prepare(other);
    other.open();
    other.gotoRecord(2);
    EXPECT_TRUE(other.tryEdit());
    EXPECT_EQ(name(other), QStringLiteral("Bob Smith"));
    other.cancel();
}

TEST_F(TableTest, SettingAFieldOutsideEditIsRefused) {
    staff.open();
    // A field write is refused unless the table is in edit or insert state.
    EXPECT_THROW(staff.fieldByName("NAME")->setAsString("x"), DataError);
}

// A record lock held by another TTable in the same process blocks this one.
TEST_F(TableTest, ALockHeldByASecondTableObjectIsRefused) {
    staff.open();
    staff.gotoRecord(3);
    TTable other;
    prepare(other);
    other.open();
    other.gotoRecord(3);
    ASSERT_TRUE(other.tryEdit());

    // tryEdit reports the refusal and leaves the table browsing. edit() throws LockRefused with
    // exactly this text instead.
    EXPECT_FALSE(staff.tryEdit());
    EXPECT_EQ(staff.state(), TDataSetState::dsBrowse);
    try {
        staff.edit();
        FAIL() << "edit took a held lock";
    } catch (const LockRefused& e) {
        EXPECT_STREQ(e.what(), "Record is currently in use. Please try later..");
    }
    // Deleting needs the same record lock, so it is refused too and the count stays at 5.
    EXPECT_THROW(staff.deleteRecord(), LockRefused);
    EXPECT_EQ(staff.recordCount(), 5);

    // When the holder posts, its lock is freed and this table can take the record.
    other.post();
    EXPECT_TRUE(staff.tryEdit());
    staff.cancel();
}

// A child process holds the lock on record 4 alone. The ASSERT stops the test if the child could
// not take it.
TEST_F(TableTest, ALockHeldByASecondProcessIsRefused) {
    LockHolderProcess holder(dir.file("STAFF.DBF"), 4);
    ASSERT_TRUE(holder.holding());
    staff.open();
    staff.gotoRecord(4);
    EXPECT_FALSE(staff.tryEdit());
    staff.gotoRecord(5);
    EXPECT_TRUE(staff.tryEdit());  // only that record is held
    staff.cancel();
    holder.release();
    staff.gotoRecord(4);
    EXPECT_TRUE(staff.tryEdit());
    staff.cancel();
}

// A required field left empty and a number wider than its column both make post throw, and the
// table stays in insert state so the user can correct it.
TEST_F(TableTest, RequiredFieldsAndNumbersTooWideStopThePost) {
    staff.open();
    staff.fieldByName("LOGIN")->setRequired(true);
    staff.append();
    staff.fieldByName("NAME")->setAsString(QStringLiteral("No login"));
    EXPECT_THROW(staff.post(), DataError);
    EXPECT_EQ(staff.state(), TDataSetState::dsInsert);
    staff.fieldByName("LOGIN")->setAsString(QStringLiteral("zed"));
    // 123 needs three digits, one more than the column holds.
    staff.fieldByName("LEVEL")->setAsInteger(123);  // N(2)
    EXPECT_THROW(staff.post(), DataError);
    staff.cancel();
    // The refused insert was cancelled, so the count is still the five fixture rows.
    EXPECT_EQ(staff.recordCount(), 5);
}

// OnNewRecord runs at append and can fill defaults. An appended record has number 0 until post
// gives it the next physical number, 6 after the five rows.
TEST_F(TableTest, AppendRunsOnNewRecordAndPostGivesTheNewRecordNumber) {
    staff.OnNewRecord = [](TTable& t) { t.fieldByName("ACTIVE")->setAsBoolean(true); };
    staff.open();
    staff.gotoRecord(2);
    staff.append();
    EXPECT_EQ(staff.recNo(), 0u);
    staff.fieldByName("LOGIN")->setAsString(QStringLiteral("frank"));
    staff.post();
    EXPECT_EQ(staff.recNo(), 6u);
    EXPECT_TRUE(staff.fieldByName("ACTIVE")->asBoolean());

    // A cancelled insert leaves nothing and returns to the record it came from.
    staff.gotoRecord(2);
    // An insert that is cancelled goes back to record 2, and the count stays at the 6 reached by
    // the posted append.
    staff.insert();
    staff.fieldByName("LOGIN")->setAsString(QStringLiteral("gone"));
    staff.cancel();
    EXPECT_EQ(staff.recNo(), 2u);
    EXPECT_EQ(staff.recordCount(), 6);
}

// OnCalcFields fills the calculated field before AfterScroll reads it. For record 2 it joins LOGIN
// "bob" and RATE 25.5 into "bob:25.5".
TEST_F(TableTest, CalculatedFieldsAreFilledBeforeAnyEventSeesTheRecord) {
    staff.addCalcField(QStringLiteral("PAYLABEL"), TFieldType::ftString, 40);
    staff.OnCalcFields = [](TTable& t) {
        t.fieldByName("PAYLABEL")
            ->setAsString(t.fieldByName("LOGIN")->asString() + ":" + t.fieldByName("RATE")->asString());
    };
    QStringList seen;
    staff.AfterScroll = [&](TTable& t) { seen << t.fieldByName("PAYLABEL")->asString(); };
    staff.open();
    staff.next();
    EXPECT_EQ(seen.back(), QStringLiteral("bob:25.5"));
    staff.edit();
    // Changing RATE during edit recalculates at once, so 26 shows up as "bob:26".
    staff.fieldByName("RATE")->setAsFloat(26);
    EXPECT_EQ(staff.fieldByName("PAYLABEL")->asString(), QStringLiteral("bob:26"));
    staff.cancel();
    // The grid's row values carry calculated fields too.
    const auto row = staff.recordValues(3);
    EXPECT_EQ(row[staff.fieldByName("PAYLABEL")->index()].toString(), QStringLiteral("carol:30"));
    EXPECT_EQ(staff.recNo(), 2u);
}

// Deleting record 2 runs both delete events and moves to record 3, and the count drops from 5 to
// 4.
TEST_F(TableTest, DeleteMovesOnAndTheRecordIsGoneForEveryone) {
    staff.open();
    staff.gotoRecord(2);
    bool before = false, after = false;
    staff.BeforeDelete = [&](TTable&) { before = true; };
    staff.AfterDelete = [&](TTable&) { after = true; };
    staff.deleteRecord();
    EXPECT_TRUE(before && after);
    EXPECT_EQ(staff.recNo(), 3u);
    EXPECT_EQ(staff.recordCount(), 4);
    // A cursor opened afterwards no longer lists the deleted record.
    TTable other;
    prepare(other);
    other.open();
    EXPECT_FALSE(namesInOrder(other).contains(QStringLiteral("Bob Smith")));
}

// The table opens with the tags LOGIN and NAME. A tag is chosen whatever the case of its name, and
// a tag that does not exist throws.
TEST_F(TableTest, TagOrderFindKeyNearestAndRanges) {
    staff.open();
    EXPECT_EQ(staff.tagNames(), (QStringList{"LOGIN", "NAME"}));
    staff.setIndexName(QStringLiteral("name"));
    EXPECT_EQ(namesInOrder(staff),
              (QStringList{"Administrator", "Bob Smith", "Carol Jones", "Dave Johnson", "Erin Jolie"}));
    staff.setIndexName(QStringLiteral("LOGIN"));
    // With the LOGIN tag, findKey("BOB") lands on the record named Bob Smith.
    EXPECT_TRUE(staff.findKey({QStringLiteral("BOB")}));
    EXPECT_EQ(name(staff), QStringLiteral("Bob Smith"));
    // An exact search for a part of a key finds nothing and stays put.
    EXPECT_FALSE(staff.findKey({QStringLiteral("CA")}));
    EXPECT_EQ(name(staff), QStringLiteral("Bob Smith"));
    // findNearest goes to the first key at or after "CA", which is Carol's. "ZZZ" sorts after
    // every key, so the cursor ends at eof.
    staff.findNearest({QStringLiteral("CA")});
    EXPECT_EQ(name(staff), QStringLiteral("Carol Jones"));
    staff.findNearest({QStringLiteral("ZZZ")});
    EXPECT_TRUE(staff.eof());

    // The range is inclusive at both ends: "C" up to "DZZ" takes the keys that start with C and D,
    // Carol's and Dave's. recordCount then counts only those two.
    staff.setRange({QStringLiteral("C")}, {QStringLiteral("DZZ")});
    EXPECT_EQ(namesInOrder(staff), (QStringList{"Carol Jones", "Dave Johnson"}));
    EXPECT_EQ(staff.recordCount(), 2);
    staff.cancelRange();
    EXPECT_EQ(staff.recordCount(), 5);
    EXPECT_THROW(staff.setIndexName(QStringLiteral("NOTAG")), DataError);
}

// The query expression keeps the two HELP records, in table order.
TEST_F(TableTest, AQueryFollowsAPostedChange) {
    staff.open();
    TApollo ap(&staff);
    ap.query(QStringLiteral("DEPT = \"HELP\""));
    EXPECT_EQ(ap.queryCount(), 2);
    EXPECT_EQ(namesInOrder(staff), (QStringList{"Bob Smith", "Carol Jones"}));

    // Moved out of the query by a post.
    staff.first();
    staff.edit();
    staff.fieldByName("DEPT")->setAsString(QStringLiteral("SALES"));
    // After a post the record is tested again, and this one no longer matches, so it leaves the
    // set.
    staff.post();
    EXPECT_EQ(namesInOrder(staff), (QStringList{"Carol Jones"}));
    EXPECT_EQ(staff.recordCount(), 1);

    // A new record that satisfies it joins.
    staff.append();
    staff.fieldByName("NAME")->setAsString(QStringLiteral("Helen Help"));
    staff.fieldByName("DEPT")->setAsString(QStringLiteral("HELP"));
    // An appended record that matches the query joins the set.
    staff.post();
    EXPECT_EQ(namesInOrder(staff), (QStringList{"Carol Jones", "Helen Help"}));

    // Another user's change is seen at the next refresh.
    TTable other;
    prepare(other);
    other.open();
    other.gotoRecord(4);
    other.edit();
    other.fieldByName("DEPT")->setAsString(QStringLiteral("HELP"));
    other.post();
    // Another cursor's change to record 4 only shows after refresh: Carol, Helen and record 4 make
    // 3.
    staff.refresh();
    EXPECT_EQ(staff.recordCount(), 3);

    // An empty query lifts it: 5 fixture rows plus Helen make 6.
    ap.query(QString());
    EXPECT_EQ(staff.recordCount(), 6);
    // A query that names an unknown field throws ExpressionError.
    EXPECT_THROW(ap.query(QStringLiteral("NOSUCHFIELD = 1")), xbase::ExpressionError);
}

// Record 2 is deleted first, so every case below must leave it out.
TEST_F(TableTest, IsListedAndListedAfterAgreeWithTheVisibleRecordsAndKeepThePosition) {
    staff.open();
    staff.gotoRecord(2);
    staff.deleteRecord();
    TApollo ap(&staff);
    // Each case pairs a way of narrowing the visible records with the call that undoes it, so
    // every case starts from the same state.
    struct Case {
        const char* what;
        std::function<void()> set, clear;
    };
    const Case cases[] = {
        {"nothing but Deleted", [] {}, [] {}},
        {"a query", [&] { ap.query(QStringLiteral("DEPT = \"HELP\"")); }, [&] { ap.query(QString()); }},
        {"a filter",
         [&] {
             // setFiltered(true) uses the filter text set here; clear only turns the filtering
             // off.
             staff.setFilter(QStringLiteral("LEVEL >= 3"));
             staff.setFiltered(true);
         },
         [&] { staff.setFiltered(false); }},
        {"a range",
         [&] {
             // The range case needs the NAME tag. Its clear lifts the range and then returns to
             // record order with an empty index name.
             staff.setIndexName(QStringLiteral("NAME"));
             staff.setRange({QStringLiteral("C")}, {QStringLiteral("DZZ")});
         },
         [&] {
             staff.cancelRange();
             staff.setIndexName(QString());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        // recordNumbers() is the list of visible records that every helper below must agree with.
        const QVector<quint32> visible = staff.recordNumbers();
        staff.first();
        const quint32 current = staff.recNo();
        // Numbers 0 to 7 cover record 0, every record in the file and numbers past its end, which
        // must all give false.
        for (quint32 recno = 0; recno <= 7; ++recno) {
            SCOPED_TRACE(recno);
            EXPECT_EQ(isListed(staff, recno), visible.contains(recno));
        }
        // Read two at a time, each page going on from where the last ended, the list comes out whole.
        QVector<quint32> paged;
        // Paging starts after record 0, takes two numbers at a time and goes on from the last
        // number of each page until a page comes back empty.
        for (QVector<quint32> page = listedAfter(staff, 0, 2); !page.isEmpty();
             page = listedAfter(staff, page.last(), 2))
            paged += page;
        EXPECT_EQ(paged, visible);
        // The counts' reading: the same records, with the values the data set reads.
        QVector<quint32> counted;
        forEachListed(staff, {QStringLiteral("NAME"), QStringLiteral("LEVEL"), QStringLiteral("HIRED")},
                      [&](quint32 recno, const QVector<QVariant>& values) {
                          counted << recno;
                          const QVector<QVariant> all = staff.recordValues(recno);
                          EXPECT_EQ(values[0], all[staff.fieldByName("NAME")->index()]) << recno;
                          EXPECT_EQ(values[1], all[staff.fieldByName("LEVEL")->index()]) << recno;
                          EXPECT_EQ(values[2], all[staff.fieldByName("HIRED")->index()]) << recno;
                      });
        // Both lists are sorted before comparing, because only the set of records forEachListed
        // visits is checked, not its order.
        std::sort(counted.begin(), counted.end());
        QVector<quint32> sorted = visible;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(counted, sorted);
        EXPECT_EQ(countListed(staff), int(visible.size()));
        EXPECT_EQ(staff.recordCount(), int(visible.size()));
        // None of the listing helpers may move the cursor from where first() left it.
        EXPECT_EQ(staff.recNo(), current);
        c.clear();
    }
}

// Record 3 is deleted through a second cursor before staff opens in NAME order.
TEST_F(TableTest, AQueryByRecordNumbersIsKeptAndCombinedWithDeletedAndTheFilter) {
    TTable other;
    prepare(other);
    other.open();
    other.gotoRecord(3);
    other.deleteRecord();
    staff.setIndexName(QStringLiteral("NAME"));
    staff.open();
    TApollo ap(&staff);
    // Any order, repeats, numbers beyond the file, and a deleted record.
    ap.queryRecords({5, 2, 99, 0, 3, 2, 1});
    EXPECT_TRUE(staff.hasRecordQuery());
    EXPECT_EQ(ap.queryCount(), 3);
    EXPECT_EQ(namesInOrder(staff), (QStringList{"Administrator", "Bob Smith", "Erin Jolie"}));
    // The filter applies on top of the record query and drops Administrator, who is below level 2.
    staff.setFilter(QStringLiteral("LEVEL >= 2"));
    staff.setFiltered(true);
    EXPECT_EQ(namesInOrder(staff), (QStringList{"Bob Smith", "Erin Jolie"}));
    staff.setFiltered(false);

    // No condition is tested again: a changed record stays, a new one joins.
    staff.first();
    staff.edit();
    staff.fieldByName("NAME")->setAsString(QStringLiteral("Zed Admin"));
    // Record 1 stays in the set after its name changes, and the appended record joins it, now in
    // NAME order.
    staff.post();
    staff.append();
    staff.fieldByName("NAME")->setAsString(QStringLiteral("Helen Help"));
    staff.post();
    EXPECT_EQ(namesInOrder(staff), (QStringList{"Bob Smith", "Erin Jolie", "Helen Help", "Zed Admin"}));

    // Kept through refresh and reopening; a record another user deletes leaves it.
    other.gotoRecord(5);
    other.deleteRecord();
    // Record 5, deleted by the other cursor, leaves at refresh. The record query lasts through
    // close and reopen, keeping 3 records.
    staff.refresh();
    EXPECT_EQ(namesInOrder(staff), (QStringList{"Bob Smith", "Helen Help", "Zed Admin"}));
    staff.close();
    staff.open();
    EXPECT_EQ(staff.recordCount(), 3);

    // A query by expression replaces the record query.
    ap.query(QStringLiteral("DEPT = \"SALES\""));
    EXPECT_FALSE(staff.hasRecordQuery());
    EXPECT_EQ(namesInOrder(staff), (QStringList{"Dave Johnson"}));
    // With no query, 4 remain: 6 physical records minus the deleted 3 and 5.
    ap.query(QString());
    EXPECT_EQ(staff.recordCount(), 4);
}

// Refresh rereads the current record when another cursor changed it. If that record was deleted,
// refresh moves on to the next one, 4, and the count falls to 4.
TEST_F(TableTest, RefreshKeepsTheCurrentRecordOrMovesOffADeletedOne) {
    staff.open();
    staff.gotoRecord(3);
    TTable other;
    prepare(other);
    other.open();
    other.gotoRecord(3);
    other.edit();
    other.fieldByName("NAME")->setAsString(QStringLiteral("Carol Changed"));
    other.post();
    staff.refresh();
    EXPECT_EQ(staff.recNo(), 3u);
    EXPECT_EQ(name(staff), QStringLiteral("Carol Changed"));

    other.deleteRecord();
    staff.refresh();
    EXPECT_EQ(staff.recNo(), 4u);
    EXPECT_EQ(staff.recordCount(), 4);
}

TEST_F(TableTest, FilterRestrictsNavigation) {
    // Filter settings made before open already apply at open. Turning them off shows all five
    // records again.
    staff.setFilter(QStringLiteral("LEVEL >= 3"));
    staff.setFiltered(true);
    staff.open();
    EXPECT_EQ(namesInOrder(staff), (QStringList{"Dave Johnson", "Erin Jolie"}));
    staff.setFiltered(false);
    EXPECT_EQ(staff.recordCount(), 5);
}

TEST_F(TableTest, ReadOnlyTableRefusesChanges) {
    // A table opened read-only refuses edit, append and delete with DataError.
    staff.setReadOnly(true);
    staff.open();
    EXPECT_THROW(staff.edit(), DataError);
    EXPECT_THROW(staff.append(), DataError);
    EXPECT_THROW(staff.deleteRecord(), DataError);
}

// A data directory that cannot be written here: tables open read-only, show their records and refuse
// changes saying why. Permission bits do not stop root, so the reader without write permission is another
// user (a child process that gives up root); the read-only file system is a bind mount remounted
// read-only in a mount namespace of the child's own, where the system allows one.
TEST_F(TableTest, TablesThatCannotBeWrittenAreShownAndRefuseChangesSayingWhy) {
    // Two ways of being unable to write are checked in turn, each in its own child, so the parent
    // keeps root and its own mounts.
    enum class Reader { AnotherUser, ReadOnlyMount };
    for (Reader reader : {Reader::AnotherUser, Reader::ReadOnlyMount}) {
        SCOPED_TRACE(reader == Reader::AnotherUser ? "a user without write permission"
                                                   : "a file system mounted read-only");
        const QByteArray path = dir.path().toLocal8Bit();
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (reader == Reader::AnotherUser) {
                // The files and the directory are made read-only while the child is still root.
                // After setuid it may no longer own them, and would not be allowed to change their
                // modes.
                for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
                    ::chmod(dir.file(name).toLocal8Bit().constData(), 0444);
                ::chmod(path.constData(), 0555);
                // If the ids cannot be dropped, the child exits with 10. The parent accepts only
                // 0, or 77 in the mount case.
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(10);
            } else if (::unshare(CLONE_NEWNS) != 0 ||
                       ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                       ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0 ||
                       ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                               nullptr) != 0) {
                ::_exit(77);  // no mount namespace here
            }
            // 0 means passed. The other codes are listed in the parent's failure message.
            int code = 0;
            try {
                TTable t;
                t.setDatabaseName(dir.path());
                t.setTableName(QStringLiteral("staff"));
                t.open();
                // The table must still open, count every fixture row and show the first row's
                // name.
                if (t.recordCount() != fixture::StaffDirectory::rowCount() ||
                    t.fieldByName("NAME")->asString() !=
                        QString::fromLatin1(fixture::StaffDirectory::rows()[0].name))
                    code = 3;
                // Each change must throw DataError, and its message must give the reason. A change
                // that returns normally sets 4, and a message without the reason sets 5.
                for (const auto& change : std::vector<std::function<void()>>{
                         [&] { t.edit(); }, [&] { t.append(); }, [&] { t.deleteRecord(); }}) {
                    try {
                        change();
                        code = 4;
                    } catch (const DataError& e) {
                        if (!QString::fromStdString(e.what()).contains(
                                QStringLiteral("cannot be written here")))
                            code = 5;
                    }
                }
            } catch (const std::exception&) {
                // Any other exception, a failed open among them, sets 2.
                code = 2;
            }
            ::_exit(code);
        }
        int status = 0;
        // The child must have exited normally. A crash or a signal fails here.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        // Exit code 77 is excused only in the mount case, where the system did not allow the mount
        // namespace. Any other code is judged below.
        if (reader == Reader::ReadOnlyMount && WEXITSTATUS(status) == 77) {
            std::cout << "[ note ] no mount namespace here: the read-only file system case did not run\n";
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not opened, 3: records not shown, 4: a change taken, "
                                             "5: refused without saying why";
    }
}

TEST_F(TableTest, TypeExpectationsAreCheckedAtOpen) {
    // The expectation is checked at open. LEVEL is a smallint, so asking for a float fails open
    // and leaves the table inactive.
    staff.expectField(QStringLiteral("LEVEL"), TFieldType::ftFloat);
    EXPECT_THROW(staff.open(), DataError);
    EXPECT_FALSE(staff.active());
}

// Text is written to the file in the table's code page and read back through it.
TEST_F(TableTest, TextIsConvertedFromAndToTheTableCodePage) {
    staff.open();
    staff.gotoRecord(2);
    staff.edit();
    staff.fieldByName("NAME")->setAsString(QStringLiteral("Ren\u00e9 M\u00fcller \u20ac"));
    staff.post();
    // Each of the 13 characters of the new name is stored as one byte, and raw(1) shows those
    // bytes as written.
    EXPECT_EQ(std::string(staff.engine()->raw(1).substr(0, 13)), std::string("Ren\xe9 M\xfcller \x80"));
    staff.close();

    // The same bytes in a DOS 437 table read as other characters.
    auto engine = xbase::Table::open(dir.file("STAFF.DBF").toStdString());
    engine->goTo(2);
    engine->putString(1, "Ren\x82 M\x81ller");
    engine->flush();
    engine->close();
    QFile file(dir.file("STAFF.DBF"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Rewrites one header byte. After this the reopened table reports Dos437, as the next check
    // expects.
    file.seek(29);
    file.write("\x01", 1);
    file.close();
    staff.open();
    EXPECT_EQ(staff.codePage(), CodePage::Dos437);
    staff.gotoRecord(2);
    // The bytes just written read back through the DOS code page as the accented name.
    EXPECT_EQ(name(staff), QStringLiteral("Ren\u00e9 M\u00fcller"));
}

// TApollo moves and reads the staff table's own cursor, so go(4) makes Dave current for staff
// itself.
TEST_F(TableTest, ApolloWorkAreaCalls) {
    staff.open();
    TApollo ap(&staff);
    EXPECT_EQ(ap.sysProp(1009, 0), 0);
    ap.go(4);
    EXPECT_EQ(name(staff), QStringLiteral("Dave Johnson"));
    EXPECT_EQ(ap.recNo(), 4u);
    EXPECT_EQ(ap.recCount(), 5);

    TTable other;
    prepare(other);
    other.open();
    TApollo apOther(&other);
    // A record lock taken by one work area blocks the other's lock on that record and its file
    // lock. Once it is released, the file lock is granted.
    ASSERT_TRUE(ap.rlock(2));
    EXPECT_FALSE(apOther.rlock(2));
    EXPECT_FALSE(apOther.flock());
    ap.unlock(2);
    EXPECT_TRUE(apOther.flock());
    apOther.unlockFile();

    // Copy the HELP people out, then append them back with a condition.
    ap.query(QStringLiteral("DEPT = \"HELP\""));
    // copyTo writes only the records the query lets through, here the two HELP rows.
    EXPECT_EQ(ap.copyTo(dir.file("HELPERS.DBF")), 2);
    ap.query(QString());
    std::vector<int> progress;
    ap.setProgressReceiver([&](int p) { progress.push_back(p); });
    // appendFrom adds only the copied records that meet the condition, here one. Progress is
    // reported through the receiver while it runs.
    EXPECT_EQ(ap.appendFrom(dir.file("HELPERS.DBF"), QStringLiteral("LOGIN = \"bob\"")), 1);
    EXPECT_EQ(staff.recordCount(), 6);
    EXPECT_FALSE(progress.empty());
}

TEST_F(TableTest, ZapAndPackNeedTheTableToThemselves) {
    // Zap and pack need exclusive use, so the table is opened exclusive first.
    staff.setExclusive(true);
    staff.open();
    TApollo ap(&staff);
    staff.gotoRecord(1);
    staff.deleteRecord();
    // After record 1 is deleted, pack leaves 4 records and returns that number, and the current
    // record becomes Bob Smith.
    EXPECT_EQ(ap.pack(), 4);
    EXPECT_EQ(ap.recCount(), 4);
    EXPECT_EQ(name(staff), QStringLiteral("Bob Smith"));
    ap.zap();
    EXPECT_TRUE(staff.isEmpty());
    EXPECT_EQ(ap.recCount(), 0);
}

TEST_F(TableTest, TagCreationAndReindexThroughTheWorkArea) {
    staff.setExclusive(true);
    staff.open();
    TApollo ap(&staff);
    int last = -1;
    ap.setProgressReceiver([&](int p) { last = p; });
    // Building the tag reports progress up to 100. The tag name is then listed in upper case.
    ASSERT_TRUE(ap.indexTag(QStringLiteral("dept"), QStringLiteral("UPPER(DEPT)+UPPER(LOGIN)")));
    EXPECT_EQ(last, 100);
    EXPECT_TRUE(staff.tagNames().contains(QStringLiteral("DEPT")));
    staff.setIndexName(QStringLiteral("DEPT"));
    EXPECT_EQ(namesInOrder(staff).first(), QStringLiteral("Bob Smith"));  // HELPBOB first
    // A compound key is searched for as its expression builds it: DEPT keeps its width.
    EXPECT_TRUE(staff.findKey({QStringLiteral("IT").leftJustified(10) + QStringLiteral("ERIN")}));
    EXPECT_EQ(name(staff), QStringLiteral("Erin Jolie"));

    // Replacing a tag keeps the others; the order stays in force.
    ASSERT_TRUE(ap.indexTag(QStringLiteral("DEPT"), QStringLiteral("UPPER(DEPT)"), {}, true));
    EXPECT_EQ(staff.tagNames().size(), 3);
    EXPECT_EQ(staff.indexName(), QStringLiteral("DEPT"));
    EXPECT_EQ(namesInOrder(staff).first().left(4), QStringLiteral("Dave"));  // SALES first, descending
    // Reindexing keeps all 5 records.
    EXPECT_TRUE(ap.reindex());
    EXPECT_EQ(staff.recordCount(), 5);
}

// While controls are disabled, changes of order and of position emit nothing. enableControls then
// sends one layoutChanged and one dataChanged.
TEST_F(TableTest, DisabledControlsHearOneNoticeAtTheEnd) {
    staff.open();
    int layouts = 0, datas = 0;
    QObject::connect(&staff, &TTable::layoutChanged, [&] { ++layouts; });
    QObject::connect(&staff, &TTable::dataChanged, [&] { ++datas; });
    staff.disableControls();
    staff.setIndexName(QStringLiteral("NAME"));
    for (int i = 0; i < 3; ++i)
        staff.next();
    staff.setIndexName(QString());
    EXPECT_EQ(layouts + datas, 0);
    staff.enableControls();
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(datas, 1);
}

TEST_F(TableTest, TextSearchedOnANumericTagIsReadAsANumber) {
    staff.setExclusive(true);
    staff.open();
    TApollo ap(&staff);
    // LEVEL holds numbers, so this tag's keys are numeric.
    ASSERT_TRUE(ap.indexTag(QStringLiteral("LEVEL"), QStringLiteral("LEVEL"), {}, true));
    staff.setIndexName(QStringLiteral("LEVEL"));
    // On a numeric tag the text "3" is read as the number 3, and an integer key works as well.
    // "abc" is not a number and finds nothing.
    EXPECT_TRUE(staff.findKey({QStringLiteral("3")}));
    EXPECT_EQ(name(staff), QStringLiteral("Dave Johnson"));
    EXPECT_TRUE(staff.findKey({2}));
    EXPECT_EQ(name(staff), QStringLiteral("Bob Smith"));
    EXPECT_FALSE(staff.findKey({QStringLiteral("abc")}));
}

// A save whose memo cannot be stored (another user holds the memo file's lock) fails without leaving
// any of the new record behind; the retry stores it once, and an insert given up after a failed save
// leaves nothing. An edit that fails the same way keeps the record as it was.
TEST_F(TableTest, ASaveThatFailsHalfWayStoresNothingAndARetryStoresOnce) {
    // The memo file's header lock is taken through a separate descriptor, the way another user
    // would hold it.
    const std::string fpt = dir.file(QStringLiteral("STAFF.FPT")).toStdString();
    const std::string dbf = dir.file(QStringLiteral("STAFF.DBF")).toStdString();
    int memo = xbase::io::openFile(fpt, false);
    auto holdMemo = [&] {
        ASSERT_TRUE(
            xbase::io::tryLock(memo, xbase::io::kHeaderLockByte, 1, xbase::io::LockKind::Exclusive, fpt));
    };
    auto releaseMemo = [&] { xbase::io::unlock(memo, xbase::io::kHeaderLockByte, 1); };
    // Sets the lock retry so a post fails while the memo lock is held. The end of the test puts
    // back 5 and 20.
    xbase::Table::setLockRetry(1, 0);
    staff.open();
    const int before = fixture::StaffDirectory::rowCount();
    // Rereads the file through the engine. The CDX check must report no problems, and every
    // physical record is listed with "*" before deleted ones, so a half-written record would show
    // even if deleted.
    auto onDisk = [&] {
        auto t = xbase::Table::open(dbf, xbase::OpenOptions{.readOnly = true});
        auto& set = dynamic_cast<xbase::CdxIndexSet&>(*t->indexSet());
        EXPECT_EQ(set.check(), std::vector<std::string>{});
        std::vector<std::string> logins;
        for (uint32_t r = 1; r <= t->physicalCount(); ++r) {
            t->goTo(r);
            logins.push_back((t->isDeleted() ? "*" : "") + t->getString(0));
        }
        return logins;
    };

    holdMemo();
    staff.append();
    staff.fieldByName("LOGIN")->setAsString(QStringLiteral("frank"));
    staff.fieldByName("NOTES")->setAsString(QStringLiteral("a memo"));
    // The memo cannot be stored, so the post throws and no record, deleted or not, reaches the
    // file.
    EXPECT_THROW(staff.post(), xbase::LockError);
    auto logins = onDisk();
    EXPECT_EQ(int(logins.size()), before);  // nothing of the failed save
    releaseMemo();
    // After the lock is released, the same pending insert posts once and keeps its memo text.
    staff.post();
    logins = onDisk();
    ASSERT_EQ(int(logins.size()), before + 1);
    EXPECT_EQ(logins.back(), "frank");
    EXPECT_EQ(staff.fieldByName("NOTES")->asString(), QStringLiteral("a memo"));

    // Given up after a failed save.
    holdMemo();
    staff.append();
    staff.fieldByName("LOGIN")->setAsString(QStringLiteral("gone"));
    staff.fieldByName("NOTES")->setAsString(QStringLiteral("a memo"));
    // An insert cancelled after a failed save leaves the file as it was before.
    EXPECT_THROW(staff.post(), xbase::LockError);
    staff.cancel();
    EXPECT_EQ(onDisk(), logins);

    // An edit cancelled after a failed save: the record keeps what it had.
    staff.gotoRecord(1);
    staff.edit();
    staff.fieldByName("LOGIN")->setAsString(QStringLiteral("changed"));
    staff.fieldByName("NOTES")->setAsString(QStringLiteral("other memo"));
    // An edit whose save fails and is then cancelled leaves record 1's LOGIN as it was on disk.
    EXPECT_THROW(staff.post(), xbase::LockError);
    staff.cancel();
    staff.next();
    EXPECT_EQ(onDisk().front(), logins.front());
    releaseMemo();
    xbase::io::closeFile(memo);
    xbase::Table::setLockRetry(5, 20);
}

// Eight processes saving new records as the program does, while two others lock and edit the newest
// records (the ones an appender may not have filled in yet): afterwards every record is there once,
// every tag holds one key per record, and the index checks clean.
TEST_F(TableTest, ManyUsersAppendingAndEditingKeepEveryTagRight) {
    // 8 appenders each post 80 records. 2 editors each make 240 tries at editing one of the three
    // newest records.
    constexpr int kAppenders = 8, kEditors = 2, kEach = 80;
    const QString path = dir.path();
    int start[2];
    // The pipe works as a start barrier. Each child blocks in read until every write end is
    // closed, and read then returns 0. Data on the pipe counts as an error (exit 3).
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int c = 0; c < kAppenders + kEditors; ++c) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid != 0) {
            children.push_back(pid);
            continue;
        }
        // A child reports 1 unless it gets through its whole loop. Any exception is caught and
        // left at 1.
        int status = 1;
        try {
            ::close(start[1]);
            // Very generous lock retry settings, so children queue for locks instead of failing.
            xbase::Table::setLockRetry(2000, 1);
            TTable t;
            t.setDatabaseName(path);
            t.setTableName(QStringLiteral("staff"));
            t.open();
            char go;
            if (::read(start[0], &go, 1) != 0)
                ::_exit(3);
            if (c < kAppenders) {
                for (int i = 0; i < kEach; ++i) {
                    t.append();
                    t.fieldByName("LOGIN")->setAsString(QStringLiteral("p%1n%2").arg(c).arg(i));
                    t.fieldByName("NAME")->setAsString(QStringLiteral("new %1 %2").arg(c).arg(i));
                    t.post();
                }
            } else {
                // Each editor seeds its generator with its own index, so the edits are the same on
                // every run.
                std::mt19937 rng{uint32_t(c)};
                for (int i = 0; i < kEach * 3; ++i) {
                    t.last();
                    const quint32 newest = t.recNo();
                    // A record that cannot be reached or locked is skipped, not waited for.
                    if (!t.gotoRecord(newest - rng() % 3) || !t.tryEdit())
                        continue;
                    t.fieldByName("NAME")->setAsString(QStringLiteral("edited %1 %2").arg(c).arg(i));
                    t.post();
                }
            }
            status = 0;
        } catch (...) {
        }
        ::_exit(status);
    }
    ::close(start[0]);
    ::usleep(200000);  // every child has the table open; closing the pipe starts them together
    ::close(start[1]);
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        // Every child must exit normally with 0.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    auto t = xbase::Table::open(dir.file(QStringLiteral("STAFF.DBF")).toStdString(),
                                xbase::OpenOptions{.readOnly = true});
    auto& set = dynamic_cast<xbase::CdxIndexSet&>(*t->indexSet());
    // Editors never add records, so the file must hold the 5 fixture rows plus 640 appended, 645
    // in all.
    const uint32_t records = uint32_t(fixture::StaffDirectory::rowCount() + kAppenders * kEach);
    EXPECT_EQ(t->physicalCount(), records);
    EXPECT_EQ(set.check(), std::vector<std::string>{});
    // Every tag must hold one key per physical record, 645.
    for (const auto& tag : set.tagNames())
        EXPECT_EQ(set.keyCount(tag, false), records) << tag;
}
