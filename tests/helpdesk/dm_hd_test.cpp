// The help-desk data module: its tables, the rate and charge rules of a work order, and the
// full-text entry written after every save and emptied after every delete, also when the index is
// missing, held by another user, or written by two workstations at once.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <chrono>
#include <memory>
#include <vector>

#include "core/fts_wrapper.h"
#include "helpdesk/dm_hd.h"
#include "platform/data/errors.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/fts/fts.h"
#include "tests/helpdesk/hd_fixture.h"
#include "tests/support/scripted_messages.h"

using helpdesk::TdmHD;

namespace {

class DmHD : public ::testing::Test {
protected:
    void SetUp() override { dm_ = std::make_unique<TdmHD>(nullptr, dir_.path()); }

    data::TField* task(const char* name) { return dm_->tblTasks->fieldByName(QString::fromLatin1(name)); }

    // Appends and saves a work order; returns its record number.
    int addOrder(int woNum, const QString& text, const QString& note = {}, const QString& descript = {}) {
        dm_->tblTasks->append();
        task("WO_NUM")->setAsInteger(woNum);
        task("TASK")->setAsString(text);
        if (!note.isEmpty())
            task("NOTE")->setAsString(note);
        if (!descript.isEmpty())
            task("DESCRIPT")->setAsString(descript);
        dm_->tblTasks->post();
        return static_cast<int>(dm_->tblTasks->recNo());
    }

    std::vector<int> search(const QString& words) {
        core::TFts fts;
        std::vector<int> out;
        if (fts.Open(dir_.taskIndex(), core::TFts::OpenSearch, 0) < 0)
            return {-1};
        if (fts.SetSearch(words) == 1)
            for (int n = fts.NextRec(); n > 0; n = fts.NextRec())
                out.push_back(n);
        fts.Close();
        return out;
    }
    int indexEntries() {
        core::TFts fts;
        if (fts.Open(dir_.taskIndex(), core::TFts::OpenSearch, 0) < 0)
            return -1;
        const int n = fts.NumRecs();
        fts.Close();
        return n;
    }
    // The TASK texts of TASKS.DBF in record order, read afresh from the file.
    QStringList storedTasks() {
        data::TTable t;
        t.setDatabaseName(dir_.path());
        t.setTableName(QStringLiteral("TASKS.DBF"));
        t.setReadOnly(true);
        t.open();
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << t.fieldByName(QStringLiteral("TASK"))->asString();
        return out;
    }

    hdfixture::HelpDeskDirectory dir_;
    std::unique_ptr<TdmHD> dm_;
};

TEST_F(DmHD, OpensItsTablesInOrderWithTheirTagsAndListColumns) {
    struct Expected {
        const char* table;
        const char* tag;
        bool readOnly;
    };
    const Expected expected[] = {
        {"TASKS.DBF", "WO_NUM", false}, {"ITEM.DBF", "", true},
        {"DEPT", "DEPT", false},        {"NETWORK", "NETWORK", false},
        {"STAF.DBF", "NAME", false},    {"LOCATION", "LOCATION", false},
        {"USERFLDS", "", false},        {"AUDITCFG", "", false},
        {"Last.Dbf", "", false},        {"PRIORITY.DBF", "PRIORITY", false},
        {"CONFIG.DBF", "", false},      {"TASKTYPE.DBF", "TYPE", false},
        {"WORKSTAT.DBF", "NAME", true}, {"TASKS.DBF", "WO_NUM", true},
        {"NCONFIG.DBF", "", false},
    };
    ASSERT_EQ(dm_->tables().size(), static_cast<qsizetype>(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        data::TTable* t = dm_->tables()[static_cast<qsizetype>(i)];
        EXPECT_TRUE(t->active()) << expected[i].table;
        EXPECT_EQ(t->tableName(), QString::fromLatin1(expected[i].table));
        EXPECT_EQ(t->indexName().toUpper(), QString::fromLatin1(expected[i].tag)) << expected[i].table;
        EXPECT_EQ(t->readOnly(), expected[i].readOnly) << expected[i].table;
    }

    QStringList visible;
    for (int i = 0; i < dm_->tblTasks->fieldCount(); ++i)
        if (dm_->tblTasks->field(i)->visible())
            visible << dm_->tblTasks->field(i)->displayLabel();
    EXPECT_EQ(visible, (QStringList{"Number", "Date", "Time", "Short Description", "Requestor", "Assigned",
                                    "Priority", "Due Date"}));
    EXPECT_EQ(task("TASK")->displayWidth(), 25);
    EXPECT_EQ(dm_->tblDept->fieldByName(QStringLiteral("DEPT_NUM"))->displayLabel(),
              QStringLiteral("Dept #"));
}

TEST_F(DmHD, AMissingTableStopsTheCreationAndTheGlobalIsClearedWithItsModule) {
    helpdesk::dmHD = dm_.get();
    dm_.reset();
    EXPECT_EQ(helpdesk::dmHD, nullptr);

    ASSERT_TRUE(QFile::remove(dir_.file(QStringLiteral("PRIORITY.DBF"))));
    EXPECT_ANY_THROW(TdmHD(nullptr, dir_.path()));
}

TEST_F(DmHD, TheRateFollowsTheAssignee) {
    struct Case {
        const char* assignee;
        double rate;
    };
    const Case cases[] = {
        {"Bob Smith", 40.0}, {"Bob Smithers", 55.5}, {"Bob", 0.0}, {"Typed Freely", 0.0}, {"", 0.0},
    };
    dm_->tblTasks->append();
    dm_->tblTasks->disableControls();  // as a form does while it fills in a record
    task("HOURS")->setAsFloat(1.5);
    for (const Case& c : cases) {
        task("RATE")->setAsFloat(99);  // a rate left from before must not survive an unknown assignee
        task("RESPONS")->setAsString(QString::fromLatin1(c.assignee));
        EXPECT_DOUBLE_EQ(task("RATE")->asFloat(), c.rate) << c.assignee;
        EXPECT_DOUBLE_EQ(task("CHARGE")->asFloat(), 1.5 * c.rate) << c.assignee;
    }
    dm_->tblTasks->enableControls();
    dm_->tblTasks->cancel();
}

TEST_F(DmHD, TheChargeIsHoursTimesRateInCents) {
    struct Case {
        double hours;
        double rate;
        double charge;
    };
    const Case cases[] = {
        {2.25, 40, 90.00},
        {0.333, 40, 13.32},
        {1.125, 10, 11.25},
        {30000, 1000, 30000000.00},  // beyond what 32-bit cents can hold
    };
    dm_->tblTasks->append();
    task("HOURS")->setAsFloat(1.5);
    task("RATE")->setAsFloat(40);
    EXPECT_DOUBLE_EQ(task("CHARGE")->asFloat(), 60.00);
    for (const Case& c : cases) {
        task("RATE")->setAsFloat(c.rate);
        task("HOURS")->setAsFloat(c.hours);
        EXPECT_DOUBLE_EQ(task("CHARGE")->asFloat(), c.charge) << c.hours << " x " << c.rate;
    }
    task("TASK")->setAsString(QStringLiteral("large charge"));
    dm_->tblTasks->post();
    EXPECT_DOUBLE_EQ(task("CHARGE")->asFloat(), 30000000.00) << "and it is stored as computed";
}

TEST_F(DmHD, ASavedOrderIsFoundByItsOwnWordsAtItsRecordNumber) {
    const int first = addOrder(1, QStringLiteral("Printer jammed"), QStringLiteral("Cleared the tray"),
                               QStringLiteral("Room twelve"));
    const int second = addOrder(2, QStringLiteral("Monitor dark"), {}, QStringLiteral("Needs cable"));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(indexEntries(), 2);
    EXPECT_EQ(search(QStringLiteral("PRINTER TRAY TWELVE")), std::vector<int>{1});
    EXPECT_EQ(search(QStringLiteral("CABLE")), std::vector<int>{2});

    // Saving again replaces the entry in place, from the values saved.
    ASSERT_TRUE(dm_->tblTasks->gotoRecord(1));
    dm_->tblTasks->edit();
    task("NOTE")->setAsString(QStringLiteral("Replaced the roller"));
    dm_->tblTasks->post();
    EXPECT_EQ(indexEntries(), 2);
    EXPECT_EQ(search(QStringLiteral("TRAY")), std::vector<int>{});
    EXPECT_EQ(search(QStringLiteral("ROLLER")), std::vector<int>{1});
}

TEST_F(DmHD, ASaveWithTheIndexMissingStillSaves) {
    ASSERT_TRUE(QFile::remove(dir_.taskIndex()));
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Fast text index could not be opened for searching : error# ") +
                    QString::number(fts::FtsErrNoFile));
    addOrder(7, QStringLiteral("Saved without index"));
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ(storedTasks(), QStringList{QStringLiteral("Saved without index")});
    EXPECT_FALSE(QFile::exists(dir_.taskIndex()));
}

TEST_F(DmHD, ASaveWithTheIndexHeldByAnotherUserStillSavesPromptly) {
    const int previous = fts::FtsBusyTimeout();
    fts::FtsSetBusyTimeout(100);
    core::TFts holder;
    ASSERT_GE(holder.Open(dir_.taskIndex(), core::TFts::OpenUpdate, 0), 0);

    ScriptedMessages messages;
    messages.expect(QStringLiteral("error# ") + QString::number(fts::FtsErrLocked));
    const auto start = std::chrono::steady_clock::now();
    addOrder(8, QStringLiteral("Saved while held"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(messages.allAnswered());
    holder.Close();
    fts::FtsSetBusyTimeout(previous);

    EXPECT_EQ(storedTasks(), QStringList{QStringLiteral("Saved while held")});
    // The next save of the order indexes it.
    dm_->tblTasks->edit();
    dm_->tblTasks->post();
    EXPECT_EQ(search(QStringLiteral("HELD")), std::vector<int>{1});
}

TEST_F(DmHD, AnIndexBehindTheTableIsPaddedSoTheNewOrderKeepsItsNumber) {
    ASSERT_TRUE(QFile::remove(dir_.taskIndex()));
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("error# ")).expect(QStringLiteral("error# "));
        addOrder(1, QStringLiteral("Before the index"));
        addOrder(2, QStringLiteral("Also before"));
    }
    core::TFts fts;
    ASSERT_GE(fts.CreateIndex(dir_.taskIndex(), 128, 3, 1, 1), 0);
    fts.Close();

    EXPECT_EQ(addOrder(3, QStringLiteral("After the index")), 3);
    EXPECT_EQ(indexEntries(), 3);
    EXPECT_EQ(search(QStringLiteral("AFTER")), std::vector<int>{3});
}

TEST_F(DmHD, ADeleteEmptiesTheEntryOnlyWhenItSucceeded) {
    addOrder(1, QStringLiteral("Keyboard sticky"));
    addOrder(2, QStringLiteral("Keyboard missing"));
    addOrder(3, QStringLiteral("Keyboard spare"));

    // Another workstation holds order 2: the delete is refused and the entry stays.
    data::TTable other;
    other.setDatabaseName(dir_.path());
    other.setTableName(QStringLiteral("TASKS.DBF"));
    other.open();
    ASSERT_TRUE(other.gotoRecord(2));
    ASSERT_TRUE(other.tryEdit());
    ASSERT_TRUE(dm_->tblTasks->gotoRecord(2));
    EXPECT_THROW(dm_->tblTasks->deleteRecord(), data::LockRefused);
    EXPECT_EQ(search(QStringLiteral("KEYBOARD")), (std::vector<int>{1, 2, 3}));
    other.cancel();

    ASSERT_TRUE(dm_->tblTasks->gotoRecord(2));
    dm_->tblTasks->deleteRecord();
    EXPECT_EQ(search(QStringLiteral("KEYBOARD")), (std::vector<int>{1, 3}));
    EXPECT_EQ(indexEntries(), 3) << "the numbering is kept";
    EXPECT_EQ(addOrder(4, QStringLiteral("Keyboard new")), 4);
    EXPECT_EQ(search(QStringLiteral("NEW")), std::vector<int>{4});
}

TEST_F(DmHD, ADeleteWithTheIndexMissingIsSilent) {
    addOrder(1, QStringLiteral("Gone soon"));
    ASSERT_TRUE(QFile::remove(dir_.taskIndex()));
    dm_->tblTasks->first();
    dm_->tblTasks->deleteRecord();  // no message expected
    EXPECT_TRUE(storedTasks().isEmpty());
}

TEST_F(DmHD, TwoWorkstationsAddingAtOnceEachFindTheirOwnOrders) {
    dm_.reset();
    constexpr int kEach = 15;
    QProcess alpha, bravo;
    alpha.start(QStringLiteral(HD_ORDER_WRITER),
                {dir_.path(), QStringLiteral("alpha"), QString::number(kEach)});
    bravo.start(QStringLiteral(HD_ORDER_WRITER),
                {dir_.path(), QStringLiteral("bravo"), QString::number(kEach)});
    for (QProcess* p : {&alpha, &bravo}) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }

    const QStringList tasks = storedTasks();
    ASSERT_EQ(tasks.size(), 2 * kEach);
    EXPECT_EQ(indexEntries(), 2 * kEach);
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const QString ownWord = tasks[i].section(QLatin1Char(' '), 0, 0);  // "alpha7"
        EXPECT_EQ(search(ownWord.toUpper()), std::vector<int>{static_cast<int>(i + 1)})
            << tasks[i].toStdString();
    }
    EXPECT_EQ(search(QStringLiteral("ALPHA*")).size(), static_cast<size_t>(kEach));
    EXPECT_EQ(search(QStringLiteral("BRAVO")).size(), static_cast<size_t>(kEach)) << "found by the note too";
}

}  // namespace
