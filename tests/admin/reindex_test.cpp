// Pack and reindex on a whole data directory: every table of the list packed and its tags written
// anew, tasks.ia rebuilt and searchable, a table another process has open left alone and named,
// missing and damaged index files written anew, and a cancel that leaves every file whole.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "admin/frm_reindex.h"
#include "admin/reindex_steps.h"
#include "core/data_dictionary.h"
#include "core/new_data_directory.h"
#include "platform/fts/fts.h"
#include "platform/ui/gauge.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/file_names.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "tests/support/lock_holder_process.h"
#include "tests/support/scripted_messages.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 10;
constexpr int kDeletedRows[] = {2, 5, 8};

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Ten rows for every field a table has, in the reverse of their key order, three of them deleted.
// Row 4's memos are empty, so that work order is found by its TASK text alone.
void fillTable(const fs::path& dir, const std::string& name) {
    auto t = xbase::Table::open((dir / (name + ".DBF")).string());
    for (int i = 1; i <= kRows; ++i) {
        std::vector<std::pair<std::string, std::string>> values;
        const char letter = char('Z' - i);
        for (const auto& f : t->fields()) {
            switch (f.type) {
                case 'C':
                    values.emplace_back(f.name, std::string("V") + letter);
                    break;
                case 'N':
                    values.emplace_back(f.name, std::to_string(f.width >= 2 ? kRows + 1 - i : i % 10));
                    break;
                case 'D':
                    values.emplace_back(f.name,
                                        "200101" + std::string(i < 10 ? "0" : "") + std::to_string(i));
                    break;
                case 'L':
                    values.emplace_back(f.name, i % 2 ? "T" : "F");
                    break;
                case 'M':
                    if (i != 4)
                        values.emplace_back(f.name, f.name + "word" + letter);
                    break;
            }
        }
        core::appendRecord(*t, values);
    }
    for (int r : kDeletedRows) {
        t->goTo(uint32_t(t->physicalCount() - kRows + r));
        t->remove();
    }
    t->flush();
}

struct TableState {
    uint32_t records = 0;
    uint32_t deleted = 0;
};

TableState stateOf(const fs::path& dir, const std::string& name) {
    auto t = xbase::Table::open((dir / (name + ".DBF")).string(), xbase::OpenOptions{.readOnly = true});
    TableState s;
    s.records = t->physicalCount();
    for (uint32_t r = 1; r <= s.records; ++r) {
        t->goTo(r);
        s.deleted += t->isDeleted() ? 1 : 0;
    }
    return s;
}

// The index problems of a table, or what keeps it from being checked; empty when sound. Also checks
// that the index holds exactly the tags of the step.
std::vector<std::string> indexProblems(const fs::path& dir, const admin::ReindexStep& step) {
    std::unique_ptr<xbase::Table> t;
    try {
        t = xbase::Table::open((dir / (step.table + ".DBF")).string(), xbase::OpenOptions{.readOnly = true});
    } catch (const std::exception& e) {
        return {e.what()};
    }
    auto* set = dynamic_cast<xbase::CdxIndexSet*>(t->indexSet());
    if (!set)
        return {"no index"};
    auto problems = set->check();
    std::vector<std::string> names, expected;
    for (const auto& n : set->tagNames())
        names.push_back(lower(n));
    for (const auto& tag : step.tags)
        expected.push_back(lower(tag.name));
    // The file keeps its tag directory in name order.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    if (names != expected)
        problems.push_back("tags differ from the dictionary's");
    return problems;
}

std::set<std::string> stepTables() {
    std::set<std::string> names;
    for (const auto& s : admin::reindexSteps())
        names.insert(s.table);
    return names;
}

std::string fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Entries of tasks.ia, and the entries a word finds.
struct TaskIndex {
    int entries = -1;
    std::vector<int> find(const char* word) const {
        std::vector<int> hits;
        const int h = fts::FtsOpen(path.c_str(), fts::FtsModeSearch, 0);
        if (h < 0)
            return {h};
        if (fts::FtsSet(h, word) == 1)
            for (int r = fts::FtsNextRec(h); r > 0; r = fts::FtsNextRec(h))
                hits.push_back(r);
        fts::FtsClose(h);
        return hits;
    }
    std::string path;
};

class Reindex : public ::testing::Test {
protected:
    void SetUp() override {
        cwd_ = QDir::currentPath();
        prepare("velkor");
    }
    void TearDown() override { QDir::setCurrent(cwd_); }

    // A new data directory with ten rows in every table of the run, made the current directory.
    void prepare(const std::string& name) {
        ASSERT_TRUE(tmp_.isValid());
        dir_ = fs::path(tmp_.path().toStdString()) / name;
        before_.clear();
        core::NewDataDirectoryOptions options;
        options.administrator = {QStringLiteral("ADMIN"), QStringLiteral("not-a-real-secret")};
        core::createDataDirectory(dir_, options);
        xbase::CdxIndexSet::registerFactory();
        xbase::setDeleted(true);
        for (const auto& name : stepTables())
            fillTable(dir_, name);
        for (const auto& name : stepTables())
            before_[name] = stateOf(dir_, name);
        ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir_.string())));
    }

    TaskIndex taskIndex() const {
        TaskIndex ix;
        ix.path = xbase::resolvePath((dir_ / "tasks.ia").string()).string();
        const int h = fts::FtsOpen(ix.path.c_str(), fts::FtsModeSearch, 0);
        if (h >= 0) {
            ix.entries = fts::FtsNumRecs(h);
            fts::FtsClose(h);
        }
        return ix;
    }

    // Files an interrupted operation would leave behind.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string n = e.path().filename().string();
            if (n.ends_with(".new") || n.ends_with(".packing") || n.find("rebuilding") != std::string::npos ||
                n.ends_with("-journal"))
                found.push_back(n);
        }
        return found;
    }

    void expectPacked(const std::string& name) {
        SCOPED_TRACE(name);
        const TableState now = stateOf(dir_, name);
        EXPECT_EQ(now.records, before_[name].records - before_[name].deleted);
        EXPECT_EQ(now.deleted, 0u);
    }
    void expectUntouched(const std::string& name) {
        SCOPED_TRACE(name);
        const TableState now = stateOf(dir_, name);
        EXPECT_EQ(now.records, before_[name].records);
        EXPECT_EQ(now.deleted, before_[name].deleted);
    }
    void expectSoundIndexes() {
        for (const auto& step : admin::reindexSteps())
            EXPECT_EQ(indexProblems(dir_, step), std::vector<std::string>{}) << step.table;
    }

    QTemporaryDir tmp_;
    fs::path dir_;
    QString cwd_;
    std::map<std::string, TableState> before_;
};

TEST(ReindexSteps, TheTablesAndTagsOfTheRun) {
    const auto& steps = admin::reindexSteps();
    ASSERT_EQ(steps.size(), 21u);
    EXPECT_EQ(admin::reindexTagTotal(), 50);
    EXPECT_EQ(steps[3].table, "LIBRARY");
    EXPECT_EQ(steps[18].table, "LIBRARY");
    const auto& tasks = steps[13];
    ASSERT_EQ(tasks.table, "TASKS");
    ASSERT_EQ(tasks.tags.size(), 9u);
    EXPECT_EQ(tasks.tags[0].name, "WO_NUM");
    EXPECT_TRUE(tasks.tags[0].descending);
    EXPECT_EQ(tasks.tags[8].name, "FT");
    for (const auto& step : steps) {
        EXPECT_EQ(step.tags.size(), core::tableSpec(step.table).tags.size()) << step.table;
        for (const auto& tag : step.tags)
            EXPECT_TRUE(tag.forExpr.empty() && !tag.unique) << step.table << " " << tag.name;
    }
}

// Every table loses its deleted records, every tag is written anew and sound, tasks.ia has one entry
// per work order in record order, and a work order without memos is found by its short description.
// An index file that is missing or unreadable is no obstacle.
TEST_F(Reindex, PacksEveryTableRebuildsEveryTagAndTheFullTextIndex) {
    ASSERT_TRUE(fs::remove(dir_ / "ITEM.CDX"));
    std::ofstream(dir_ / "WORKSTAT.CDX", std::ios::trunc) << "not an index";
    const std::string untouched = fileBytes(dir_ / "HISTORY.DBF");
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Operation Completed"));
    admin::RunReindex(nullptr);
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ(messages.seen().size(), 1u);
    if (!messages.seen().empty()) {
        EXPECT_EQ(messages.seen()[0].text, QStringLiteral("Operation Completed"));
    }

    for (const auto& name : stepTables())
        expectPacked(name);
    expectSoundIndexes();
    EXPECT_EQ(fileBytes(dir_ / "HISTORY.DBF"), untouched);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});

    // A tag lists the live records in key order: "V?" descending by row, so ascending key is reversed.
    auto item = xbase::Table::open((dir_ / "ITEM.DBF").string(), xbase::OpenOptions{.readOnly = true});
    auto& set = dynamic_cast<xbase::CdxIndexSet&>(*item->indexSet());
    EXPECT_EQ(set.recordsInOrder("PRODUCT"), (std::vector<uint32_t>{7, 6, 5, 4, 3, 2, 1}));

    const TaskIndex ix = taskIndex();
    EXPECT_EQ(ix.entries, int(stateOf(dir_, "TASKS").records));
    // Rows 1, 3, 4, 6, 7, 9, 10 remain as records 1..7; row 4 (letter V) is record 3, row 10 record 7.
    EXPECT_EQ(ix.find("VV"), std::vector<int>{3});
    EXPECT_EQ(ix.find("NOTEwordP"), std::vector<int>{7});
    EXPECT_EQ(ix.find("NOTEwordV"), std::vector<int>{});
    EXPECT_EQ(ix.find("VX"), std::vector<int>{});  // row 2 was deleted
}

// A table another process has open is left exactly as it was and named at the end; the rest is done.
TEST_F(Reindex, ATableInUseIsSkippedAndNamed) {
    const std::string dbf = fileBytes(dir_ / "PURCHASE.DBF");
    const std::string cdx = fileBytes(dir_ / "PURCHASE.CDX");
    LockHolderProcess holder(QString::fromStdString((dir_ / "PURCHASE.DBF").string()), 1);
    ASSERT_TRUE(holder.holding());
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Operation Completed"));
    admin::RunReindex(nullptr);
    ASSERT_EQ(messages.seen().size(), 1u);
    EXPECT_TRUE(messages.seen()[0].text.contains(QStringLiteral("PURCHASE")))
        << messages.seen()[0].text.toStdString();
    holder.release();

    EXPECT_EQ(fileBytes(dir_ / "PURCHASE.DBF"), dbf);
    EXPECT_EQ(fileBytes(dir_ / "PURCHASE.CDX"), cdx);
    for (const auto& name : stepTables())
        if (name != "PURCHASE")
            expectPacked(name);
    expectSoundIndexes();
    EXPECT_EQ(taskIndex().entries, int(stateOf(dir_, "TASKS").records));
}

// With the work orders in use the full-text rebuild cannot run; tasks.ia stays as it was.
TEST_F(Reindex, WorkOrdersInUseKeepTheirFullTextIndex) {
    const std::string index = fileBytes(taskIndex().path);
    LockHolderProcess holder(QString::fromStdString((dir_ / "TASKS.DBF").string()), 1);
    ASSERT_TRUE(holder.holding());
    ScriptedMessages messages;
    messages.expect(QStringLiteral("FTS Indexing Failed")).expect(QStringLiteral("Operation Completed"));
    admin::RunReindex(nullptr);
    EXPECT_TRUE(messages.allAnswered());
    holder.release();
    expectUntouched("TASKS");
    EXPECT_EQ(fileBytes(taskIndex().path), index);
}

// The work runs on a thread of its own: held there at the full-text rebuild, it leaves the window's
// thread free to take events, and keys typed at another window of the program reach nothing while
// the application-modal window is up.
TEST_F(Reindex, TheWorkRunsOffTheWindowsThreadAndOtherWindowsTakeNoKeys) {
    QLineEdit other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::keyClick(other.windowHandle(), Qt::Key_A);
    ASSERT_EQ(other.text(), QStringLiteral("a"));  // keys reach it while nothing modal is up
    other.clear();

    std::mutex mutex;
    std::condition_variable wake;
    bool held = false, go = false;
    std::atomic<int> steps{0}, onWindowThread{0};
    admin::reindexStepHook = [&](const QString& step) {
        ++steps;
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++onWindowThread;
        if (step.startsWith(QStringLiteral("Building Fast Text Index"))) {
            std::unique_lock lock(mutex);
            held = true;
            wake.wait_for(lock, std::chrono::seconds(10), [&] { return go; });
        }
    };
    bool typed = false;
    QTimer poke;
    poke.setInterval(10);
    QObject::connect(&poke, &QTimer::timeout, [&] {
        {
            std::lock_guard lock(mutex);
            if (!held || typed)
                return;
        }
        typed = true;
        for (const Qt::Key key : {Qt::Key_X, Qt::Key_Y, Qt::Key_Return})
            QTest::keyClick(other.windowHandle(), key);
        std::lock_guard lock(mutex);
        go = true;
        wake.notify_all();
    });
    poke.start();
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Operation Completed"));
    admin::RunReindex(nullptr);
    admin::reindexStepHook = nullptr;
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_TRUE(typed) << "the window's thread took no events while the work was held";
    EXPECT_GT(steps.load(), 50);
    EXPECT_EQ(onWindowThread.load(), 0);
    EXPECT_EQ(other.text(), QString()) << other.text().toStdString();
    EXPECT_EQ(taskIndex().entries, int(stateOf(dir_, "TASKS").records));
}

// Cancel stops the work at the engine's next report. Whatever the moment, every table is either as it
// was or packed, every index is sound, and no scratch file is left. A cancel after the work orders
// were packed still rebuilds tasks.ia, so its entries keep following the records.
TEST_F(Reindex, CancelLeavesEveryFileWhole) {
    const struct {
        const char* during;  // the step shown when Cancel is pressed
        bool tasksPacked;
    } cases[] = {{"Packing TASKS", false}, {"Indexing TASKS table", true}};
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.during);
        prepare("cancel" + std::to_string(++run));
        const std::string index = fileBytes(taskIndex().path);
        const std::string stafCdx = fileBytes(dir_ / "STAF.CDX");
        admin::TfrmReIndex* window = nullptr;  // made inside RunReindex
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Operation Cancelled"));
        // Found as soon as RunReindex lets events run; Cancel is pressed when the step is on show.
        QObject watcher;
        auto connectTo = [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = qobject_cast<admin::TfrmReIndex*>(w))
                    window = f;
        };
        QTimer::singleShot(0, &watcher, [&] {
            connectTo();
            ASSERT_NE(window, nullptr);
            QObject::connect(window->ProgIndex, &QProgressBar::valueChanged, &watcher, [&, c](int) {
                if (window->lbl->text().startsWith(QString::fromLatin1(c.during)))
                    window->btnCancel->click();
            });
        });
        admin::RunReindex(nullptr);
        EXPECT_TRUE(messages.allAnswered());

        bool reached = false;
        for (const auto& step : admin::reindexSteps()) {
            if (step.table == "TASKS")
                reached = true;
            if (step.table == "TASKS" ? c.tasksPacked : !reached)
                expectPacked(step.table);
            else if (step.table != "LIBRARY")
                expectUntouched(step.table);
        }
        expectSoundIndexes();
        EXPECT_NE(fileBytes(dir_ / "STAF.CDX"), stafCdx);  // written anew before the cancel
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        if (c.tasksPacked) {
            EXPECT_EQ(taskIndex().entries, int(stateOf(dir_, "TASKS").records));
        } else {
            EXPECT_EQ(fileBytes(taskIndex().path), index);
        }
    }
}

}  // namespace
