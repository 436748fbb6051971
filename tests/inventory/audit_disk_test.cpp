// Making an audit disk (the workstations chosen, the file set, stopping at the first failed copy) and
// loading one that comes back (its checks, the copies into `data`, the staging of typed-in
// workstations, and what a hostile or damaged disk may not do).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/merged_audit_disks.h"
#include "core/whole_file_copy.h"
#include "inventory/audit_disk.h"
#include "inventory/audit_merge.h"
#include "platform/xbase/file_names.h"
#include "tests/inventory/audit_disk_fixture.h"
#include "tests/support/scripted_messages.h"

using namespace inventory;
using auditdiskfixture::DiskPlaces;
using auditdiskfixture::Row;

namespace {

// Calls makeAuditDisk and loadAuditDisk directly on the DiskPlaces fixture's data directory and
// disk folder, with no dialogs. The making tests cover the workstation list each filter gives, the
// full auditDiskFileSet, stopping at the first copy that fails, and replacing files whatever the
// case of their names. The loading tests follow the load in order: the checks that come before any
// copy, the copying of HW, SW and .F1 files into `data`, the staging of typed-in workstations in
// new.dbf, and the marking of the disk by replacing newws.dbf with newws.old. Later tests combine
// loads with MergeAuditData and the merged-disk record, and check what links, backslashed names
// and damaged tables lead to.
class AuditDisk : public ::testing::Test, public DiskPlaces {
public:
    std::set<int> diskList() { return numbers(disk(), QStringLiteral("ws.dbf")); }

    // A made disk on which workstation 17 was audited and `typedIn` workstations were typed in.
    void auditedDisk(const std::vector<Row>& typedIn) {
        ASSERT_TRUE(makeAuditDisk(places, {}, disk()));
        // HW17 starts as a copy of the data directory's DEVPROBE.DBF so that it has that table's
        // fields before add() appends the audited row; SW17 is built from SWAUDIT.DBF the same
        // way.
        ASSERT_TRUE(
            QFile::copy(dir.file(QStringLiteral("DEVPROBE.DBF")), onDisk(QStringLiteral("HW17.DBF"))));
        add(disk(), QStringLiteral("HW17.DBF"), {{{"CPU", "80486"}, {"LOGIN", "RBAKER"}}});
        ASSERT_TRUE(QFile::copy(dir.file(QStringLiteral("SWAUDIT.DBF")), onDisk(QStringLiteral("SW17.DBF"))));
        add(disk(), QStringLiteral("SW17.DBF"), {{{"FILE", "WP.EXE"}, {"PROGRAM", "WordPerfect"}}});
        writeFile(onDisk(QStringLiteral("17.F1")), "[boot]\r\n");
        // The made disk already holds newws.dbf; the typed-in rows are appended to it, and an
        // empty vector leaves it with no records.
        add(disk(), QStringLiteral("newws.dbf"), typedIn);
    }
    LoadDiskResult load() { return loadAuditDisk(places, disk()); }
    // The files in the data directory's `data` subfolder, where a load copies to.
    QStringList dataFiles() { return entries(dir.path() + QStringLiteral("/data")); }
};

TEST_F(AuditDisk, AllWorkstationsGoOnTheDiskWithTheWholeFileSet) {
    ASSERT_TRUE(makeAuditDisk(places, {}, disk()));
    // With no filter, the disk's list holds every workstation in WORKSTAT.DBF.
    EXPECT_EQ(diskList(), numbers(dir.path(), QStringLiteral("WORKSTAT.DBF")));
    for (const auto& file : auditDiskFileSet())
        EXPECT_TRUE(QFileInfo::exists(onDisk(QString::fromLatin1(file.name)))) << file.name;
    // The programs stay runnable; the identification list keeps its index; no scratch file is left.
    EXPECT_TRUE(QFileInfo(onDisk(QStringLiteral("vka.exe"))).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(onDisk(QStringLiteral("program.cdx"))));
    for (const QString& name : entries(disk()))
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
}

TEST_F(AuditDisk, FiltersChooseTheWorkstations) {
    // Workstation 30 has lower-case department and location values, so the upper-case "HD1" and
    // "HQ" cases below show that the filters ignore case.
    add(dir.path(), QStringLiteral("WORKSTAT.DBF"),
        {{{"WS_NUM", "30"}, {"DEPT_NUM", "hd1"}, {"LOCATION", "hq"}}});
    const struct {
        QString filter;
        std::set<int> expected;
    } cases[] = {
        {rangeFilter(17, 18), {17, 18}},
        {rangeFilter(10, 5), {}},  // an empty list still makes a disk
        {deptFilter(QStringLiteral("HD1")), {30}},
        {deptFilter(QStringLiteral("20")), {18, 20}},
        {locationFilter(QStringLiteral("HQ")), {17, 20, 30}},
        {locationFilter(QStringLiteral("O'Hare \"B\"")), {19}},
        // A value cannot end the literal and add a condition of its own.
        {deptFilter(QStringLiteral("10\") .OR. (\"1\" = \"1")), {}},
    };
    // Every case remakes the same disk, and the list is replaced each time, so each check sees
    // only that case's numbers.
    for (const auto& c : cases) {
        EXPECT_TRUE(makeAuditDisk(places, c.filter, disk())) << c.filter.toStdString();
        EXPECT_EQ(diskList(), c.expected) << c.filter.toStdString();
    }
}

TEST_F(AuditDisk, StopsAtTheFirstCopyThatFails) {
    // vka.exe comes before nw.exe in the file set and auditcfg.dbf comes after it, so the copy
    // stops between the two.
    QFile::remove(dir.file(QStringLiteral("nw.exe")));
    EXPECT_FALSE(makeAuditDisk(places, {}, disk()));
    EXPECT_TRUE(QFileInfo::exists(onDisk(QStringLiteral("vka.exe"))));
    EXPECT_FALSE(QFileInfo::exists(onDisk(QStringLiteral("auditcfg.dbf"))));
    // No disk at all.
    EXPECT_FALSE(makeAuditDisk(places, {}, disk() + QStringLiteral("/missing")));
    EXPECT_FALSE(makeAuditDisk(places, {}, QString()));
}

TEST_F(AuditDisk, ProgramsComeFromTheDataDirectory) {
    // The content written here can only reach the disk if the programs are copied from the data
    // directory.
    writeFile(dir.file(QStringLiteral("vka.exe")), "from the data directory");
    ASSERT_TRUE(makeAuditDisk(places, {}, disk()));
    QFile copied(onDisk(QStringLiteral("vka.exe")));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("from the data directory"));
}

TEST_F(AuditDisk, ListHeldElsewhereMakesNoDisk) {
    // While another table holds ws.dbf open in the data directory, the make fails before writing
    // anything to the disk.
    auto holder = std::make_unique<data::TTable>();
    holder->setDatabaseName(dir.path());
    holder->setTableName(QStringLiteral("ws.dbf"));
    holder->open();
    EXPECT_FALSE(makeAuditDisk(places, {}, disk()));
    EXPECT_TRUE(entries(disk()).isEmpty());
}

TEST_F(AuditDisk, ExistingFilesOnTheDiskAreReplacedWhateverTheirCase) {
    // An existing upper-case WS.DBF is overwritten under that name, so no lower-case duplicate
    // appears and the file ends up holding the full list.
    writeFile(onDisk(QStringLiteral("WS.DBF")), "stale");
    ASSERT_TRUE(makeAuditDisk(places, {}, disk()));
    EXPECT_TRUE(entries(disk()).contains(QStringLiteral("WS.DBF")));
    EXPECT_FALSE(entries(disk()).contains(QStringLiteral("ws.dbf")));
    EXPECT_EQ(numbers(disk(), QStringLiteral("WS.DBF")), numbers(dir.path(), QStringLiteral("WORKSTAT.DBF")));
}

TEST_F(AuditDisk, LoadCopiesResultsAndStagesTypedInWorkstations) {
    auditedDisk({{{"WS_NUM", "30"},
                  {"NAME", "Nina New"},
                  {"DEPT_NUM", "10"},
                  {"WORKCOM1", "first line"},
                  {"WORKCOM3", "third"}},
                 {{"WS_NUM", "31"}, {"NAME", "Otto Other"}}});
    // The load must leave the working directory as it found it.
    const QString before = QDir::currentPath();
    bool checked = false;
    // The callback runs once the disk has passed its checks; the refusal test below shows that it
    // does not run when a check fails.
    const LoadDiskResult result = loadAuditDisk(places, disk(), [&] { checked = true; });
    ASSERT_EQ(result.status, LoadDiskResult::Loaded) << loadDiskMessage(result).toStdString();
    EXPECT_EQ(loadDiskMessage(result), QStringLiteral("Disk has been loaded"));
    EXPECT_TRUE(checked);
    EXPECT_EQ(QDir::currentPath(), before);

    // What the merge reads: HW<n>, SW<n>, <n>.F1 and the staging table; the disk's list is gone.
    const QStringList files = dataFiles();
    for (const char* name : {"HW17.DBF", "SW17.DBF", "17.F1", "new.dbf", "new.FPT"})
        EXPECT_TRUE(files.contains(QLatin1String(name))) << name;
    // The disk's own lists, newws.dbf and ws.dbf, are not copied into `data`.
    EXPECT_FALSE(files.contains(QStringLiteral("newws.dbf"), Qt::CaseInsensitive));
    EXPECT_FALSE(files.contains(QStringLiteral("ws.dbf"), Qt::CaseInsensitive));
    auto hardware = table(dir.path() + QStringLiteral("/data"), QStringLiteral("HW17.DBF"));
    EXPECT_EQ(hardware->fieldByName(QStringLiteral("CPU"))->asString().trimmed(), QStringLiteral("80486"));

    auto staged = table(dir.path() + QStringLiteral("/data"), QStringLiteral("new.dbf"));
    ASSERT_EQ(staged->recordCount(), 2);
    staged->first();
    EXPECT_EQ(staged->fieldByName(QStringLiteral("WS_NUM"))->asInteger(), 30);
    EXPECT_EQ(staged->fieldByName(QStringLiteral("NAME"))->asString().trimmed(), QStringLiteral("Nina New"));
    EXPECT_EQ(staged->fieldByName(QStringLiteral("DEPT_NUM"))->asString().trimmed(), QStringLiteral("10"));
    // WORKCOM1 to WORKCOM3 are joined into the memo with each line ending in CRLF, including the
    // empty second line: "first line" CRLF, an empty line with its CRLF, then "third" CRLF.
    EXPECT_EQ(staged->fieldByName(QStringLiteral("NOTE"))->asString(),
              QStringLiteral("first line\r\n\r\nthird\r\n"));

    // The disk is marked loaded, and a second load is refused.
    EXPECT_FALSE(QFileInfo::exists(onDisk(QStringLiteral("newws.dbf"))));
    EXPECT_TRUE(QFileInfo::exists(onDisk(QStringLiteral("newws.old"))));
    // Once newws.dbf has become newws.old, a further load reports AlreadyLoaded.
    EXPECT_EQ(load().status, LoadDiskResult::AlreadyLoaded);
}

TEST_F(AuditDisk, DisksThatAreNotReadyAreRefusedBeforeAnythingIsCopied) {
    // Worked cases: without vka.exe the disk is NotAuditDisk; without newws.dbf it is
    // AlreadyLoaded. In both cases the callback never runs and `data` stays empty.
    auditedDisk({});
    const struct {
        const char* removed;
        LoadDiskResult::Status status;
        const char* message;
    } cases[] = {
        {"vka.exe", LoadDiskResult::NotAuditDisk, "This is not a Velkor Audit disk"},
        {"newws.dbf", LoadDiskResult::AlreadyLoaded, "This disk has already been loaded"},
    };
    for (const auto& c : cases) {
        const QString moved = onDisk(QLatin1String(c.removed));
        // The file is moved aside and then moved back at the end of the case, so each case starts
        // from the full disk; ASSERT stops the test if a rename fails.
        ASSERT_TRUE(QFile::rename(moved, moved + QStringLiteral(".away")));
        bool checked = false;
        const LoadDiskResult result = loadAuditDisk(places, disk(), [&] { checked = true; });
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(loadDiskMessage(result), QLatin1String(c.message));
        EXPECT_FALSE(checked);
        EXPECT_TRUE(dataFiles().isEmpty());
        ASSERT_TRUE(QFile::rename(moved + QStringLiteral(".away"), moved));
    }
}

TEST_F(AuditDisk, EmptyTypedInListCreatesTheStagingTableButLeavesItAlone) {
    // With no typed-in rows, new.dbf is still created with zero records and the disk is still
    // marked.
    auditedDisk({});
    ASSERT_EQ(load().status, LoadDiskResult::Loaded);
    EXPECT_EQ(table(dir.path() + QStringLiteral("/data"), QStringLiteral("new.dbf"))->recordCount(), 0);
    EXPECT_TRUE(QFileInfo::exists(onDisk(QStringLiteral("newws.old"))));

    // A staged workstation of an earlier disk is kept by a disk without typed-in workstations.
    add(dir.path() + QStringLiteral("/data"), QStringLiteral("new.dbf"), {{{"WS_NUM", "40"}}});
    ASSERT_TRUE(QFile::rename(onDisk(QStringLiteral("newws.old")), onDisk(QStringLiteral("newws.dbf"))));
    ASSERT_EQ(load().status, LoadDiskResult::Loaded);
    EXPECT_EQ(numbers(dir.path() + QStringLiteral("/data"), QStringLiteral("new.dbf")), std::set<int>{40});
}

TEST_F(AuditDisk, ADiskThatCannotBeMarkedSaysSoAndLoadsAgainWithoutDoubles) {
    // The second typed-in row has no WS_NUM, yet it is still staged.
    auditedDisk({{{"WS_NUM", "30"}, {"NAME", "Nina New"}}, {{"NAME", "No Number"}}});
    // Something in the way of the rename, as a write-protected disk would be.
    ASSERT_TRUE(QDir().mkpath(onDisk(QStringLiteral("newws.old/in-the-way"))));
    // Both loads report LoadedNotMarked and leave newws.dbf on the disk, and the staging table
    // still holds the two rows exactly once after the second load.
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        const LoadDiskResult result = this->load();
        EXPECT_EQ(result.status, LoadDiskResult::LoadedNotMarked);
        EXPECT_EQ(loadDiskMessage(result),
                  QStringLiteral("Disk has been loaded, but could not be marked as loaded"));
        EXPECT_TRUE(QFileInfo::exists(onDisk(QStringLiteral("newws.dbf"))));
        QStringList names;
        auto staged = table(dir.path() + QStringLiteral("/data"), QStringLiteral("new.dbf"));
        for (staged->first(); !staged->eof(); staged->next())
            names << staged->fieldByName(QStringLiteral("NAME"))->asString().trimmed();
        EXPECT_EQ(names, (QStringList{QStringLiteral("Nina New"), QStringLiteral("No Number")}));
    }
}

TEST_F(AuditDisk, ADiskThatCannotBeMarkedIsNotLoadedAgainAfterItsMerge) {
    auditedDisk({{{"NAME", "No Number"}}});
    ASSERT_TRUE(QDir().mkpath(onDisk(QStringLiteral("newws.old/in-the-way"))));
    // Counts the WORKSTAT.DBF rows whose NAME is "No Number", to see whether the merge appended
    // the staged workstation once or more than once.
    auto noNumbers = [&] {
        auto ws = table(dir.path(), QStringLiteral("WORKSTAT.DBF"));
        ws->setQuery(QStringLiteral("NAME = \"No Number\""));
        return ws->recordCount();
    };
    auto merge = [&](const char* message) {
        ScriptedMessages messages;
        messages.expect(QLatin1String(message));
        MergeAuditData(nullptr, dir.path());
        EXPECT_TRUE(messages.allAnswered());
    };
    ASSERT_EQ(load().status, LoadDiskResult::LoadedNotMarked);
    merge("Merge of audit data complete");
    EXPECT_EQ(noNumbers(), 1);

    // After the merge, loading the same unmarked disk reports AlreadyMerged and creates no
    // new.dbf, so the next merge finds nothing and the count stays at 1.
    const LoadDiskResult again = load();
    EXPECT_EQ(again.status, LoadDiskResult::AlreadyMerged);
    EXPECT_EQ(loadDiskMessage(again), QStringLiteral("This disk has already been loaded, and its results merged"));
    EXPECT_FALSE(QFileInfo::exists(inData(QStringLiteral("new.dbf"))));
    merge("There is no data to merge");
    EXPECT_EQ(noNumbers(), 1);

    // The same disk audited again is a new disk: it loads, and its staged workstation is new.
    add(disk(), QStringLiteral("newws.dbf"), {{{"NAME", "Second Round"}}});
    ASSERT_EQ(load().status, LoadDiskResult::LoadedNotMarked);
}

TEST_F(AuditDisk, AMergeThatStoppedAfterTakingTheDiskInDoesNotTakeItAgain) {
    auditedDisk({{{"NAME", "No Number"}}});
    ASSERT_EQ(load().status, LoadDiskResult::Loaded);
    // As a merge leaves it when it stops after appending the staged workstations.
    const QString staged = core::stagedAuditDisk(dir.path() + QStringLiteral("/data"));
    ASSERT_FALSE(staged.isEmpty());
    ASSERT_TRUE(core::recordMergedAuditDisk(dir.path() + QStringLiteral("/data"), staged));
    ScriptedMessages messages;
    messages.expect("Merge of audit data complete");
    MergeAuditData(nullptr, dir.path());
    EXPECT_TRUE(messages.allAnswered());
    auto ws = table(dir.path(), QStringLiteral("WORKSTAT.DBF"));
    ws->setQuery(QStringLiteral("NAME = \"No Number\""));
    EXPECT_EQ(ws->recordCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(inData(QStringLiteral("new.dbf"))));
    EXPECT_FALSE(QFileInfo::exists(inData(QStringLiteral("new.sig"))));
}

TEST_F(AuditDisk, AFurtherDiskKeepsWorkstationsStagedBeforeAndReplacesTheSameNumber) {
    auditedDisk({{{"WS_NUM", "30"}, {"NAME", "First disk"}}, {{"WS_NUM", "31"}, {"NAME", "Kept"}}});
    ASSERT_EQ(load().status, LoadDiskResult::Loaded);
    // The disk folder is emptied so that auditedDisk can remake it from scratch for the second
    // round.
    for (const QString& name : entries(disk()))
        QFile::remove(onDisk(name));
    auditedDisk({{{"WS_NUM", "30"}, {"NAME", "Second disk"}}, {{"WS_NUM", "32"}, {"NAME", "Added"}}});
    ASSERT_EQ(load().status, LoadDiskResult::Loaded);

    QStringList names;
    auto staged = table(dir.path() + QStringLiteral("/data"), QStringLiteral("new.dbf"));
    for (staged->first(); !staged->eof(); staged->next())
        names << staged->fieldByName(QStringLiteral("NAME"))->asString().trimmed();
    // The first disk's workstation 30 is dropped and the second disk's 30 is appended after the
    // kept 31, giving Kept, Second disk, Added.
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Kept"), QStringLiteral("Second disk"), QStringLiteral("Added")}));
}

TEST_F(AuditDisk, HostileNamesStayOutOfTheDataDirectory) {
    auditedDisk({});
    QTemporaryDir outside;
    writeFile(outside.path() + QStringLiteral("/secret.DBF"), "not for the disk");
    // A link to a file elsewhere, a name that would climb out of `data` where `\` is read as a
    // separator, and a file named like the staging table's memo.
    ASSERT_EQ(::symlink((outside.path() + QStringLiteral("/secret.DBF")).toLocal8Bit().constData(),
                        onDisk(QStringLiteral("HW99.DBF")).toLocal8Bit().constData()),
              0);
    // Read from `data`, HW1 followed by two ".." steps would land in the fixture's directory; the
    // checks below look there and in that directory's parent.
    writeFile(onDisk(QStringLiteral("HW1\\..\\..\\escape.DBF")), "x");
    writeFile(onDisk(QStringLiteral("new.fpt")), "a memo that is not the staging table's");

    ASSERT_EQ(load().status, LoadDiskResult::Loaded);
    const QStringList files = dataFiles();
    EXPECT_FALSE(files.contains(QStringLiteral("HW99.DBF")));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("escape.DBF"))));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(dir.path()).absolutePath() + QStringLiteral("/escape.DBF")));
    for (const QString& name : files)
        EXPECT_FALSE(name.contains(QStringLiteral("escape"))) << name.toStdString();
    // The staging memo in `data` must come from building the staging table, not from the disk's
    // new.fpt.
    QFile memo(inData(QStringLiteral("new.FPT")));
    ASSERT_TRUE(memo.open(QIODevice::ReadOnly));
    EXPECT_FALSE(memo.readAll().startsWith("a memo"));
}

TEST_F(AuditDisk, DamagedTablesLoadNothing) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"HW18.DBF", "not a table at all"},
        {"newws.dbf",
         QByteArray("\x30\x7f\x01\x01\x05\x00\x00\x00", 8)},  // five records promised, none there
    };
    for (const auto& c : cases) {
        // The disk is cleared and remade for each case, so each load meets only one damaged file.
        for (const QString& name : entries(disk()))
            QFile::remove(onDisk(name));
        auditedDisk({});
        writeFile(onDisk(QLatin1String(c.name)), c.bytes);
        const LoadDiskResult result = load();
        // The load reports DamagedFiles, names the file in its message, copies nothing into `data`
        // and leaves the file on the disk.
        EXPECT_EQ(result.status, LoadDiskResult::DamagedFiles) << c.name;
        EXPECT_TRUE(loadDiskMessage(result).contains(QLatin1String(c.name)))
            << loadDiskMessage(result).toStdString();
        EXPECT_TRUE(dataFiles().isEmpty());
        EXPECT_TRUE(QFileInfo::exists(onDisk(QLatin1String(c.name))));
    }
}

TEST_F(AuditDisk, AFailedCopyStopsTheLoadWithTheSystemErrorAndLeavesNoPartialFile) {
    auditedDisk({{{"WS_NUM", "30"}}});
    // The listing is in name order: 17.F1 goes first, then HW17.DBF, which a directory is in the way of.
    ASSERT_TRUE(QDir().mkpath(inData(QStringLiteral("HW17.DBF"))));
    const LoadDiskResult result = load();
    EXPECT_EQ(result.status, LoadDiskResult::CopyFailed);
    EXPECT_EQ(loadDiskMessage(result), QStringLiteral("File Copy Error #%1").arg(EISDIR));
    const QStringList files = dataFiles();
    // 17.F1 was copied before the failure and SW17.DBF was never reached; no dot-named leftover
    // remains and the disk stays unmarked.
    EXPECT_TRUE(files.contains(QStringLiteral("17.F1")));
    EXPECT_FALSE(files.contains(QStringLiteral("SW17.DBF")));
    for (const QString& name : files)
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(onDisk(QStringLiteral("newws.dbf"))));
}

TEST_F(AuditDisk, MissingStagingTemplatesStopTheLoadAfterTheCopies) {
    auditedDisk({{{"WS_NUM", "30"}}});
    // Without the NEW.DBF template, the staging table cannot be built after the copies; HW17.DBF
    // is already in `data` while the disk stays unmarked.
    ASSERT_TRUE(QFile::remove(dir.file(QStringLiteral("NEW.DBF"))));
    const LoadDiskResult result = load();
    EXPECT_EQ(result.status, LoadDiskResult::NoStagingTemplates);
    EXPECT_EQ(loadDiskMessage(result), QStringLiteral("Cannot create copy of WorkStat.dbf"));
    EXPECT_TRUE(dataFiles().contains(QStringLiteral("HW17.DBF")));
    EXPECT_FALSE(dataFiles().contains(QStringLiteral("new.dbf"), Qt::CaseInsensitive));
    EXPECT_TRUE(QFileInfo::exists(onDisk(QStringLiteral("newws.dbf"))));
}

TEST(AuditDiskCopy, ReplacesWholeFilesAndRefusesWhatIsNotAFile) {
    QTemporaryDir dir;
    const QString from = dir.path() + QStringLiteral("/from"), to = dir.path() + QStringLiteral("/to");
    DiskPlaces::writeFile(from, "new content");
    DiskPlaces::writeFile(to, "old content that is longer");
    // copyWholeFile returns 0 on success and an errno value otherwise; the target is replaced
    // whole, so none of its longer old text is left.
    EXPECT_EQ(core::copyWholeFile(from, to), 0);
    QFile copied(to);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("new content"));

    // A link as source gives ELOOP, a directory gives EISDIR and a missing file gives ENOENT. The
    // final listing shows that none of these failures left a file behind or changed the link.
    ASSERT_EQ(::symlink(from.toLocal8Bit().constData(),
                        (dir.path() + QStringLiteral("/link")).toLocal8Bit().constData()),
              0);
    EXPECT_EQ(core::copyWholeFile(dir.path() + QStringLiteral("/link"), to), ELOOP);
    EXPECT_EQ(core::copyWholeFile(dir.path(), to), EISDIR);
    EXPECT_EQ(core::copyWholeFile(dir.path() + QStringLiteral("/none"), to), ENOENT);
    EXPECT_EQ(DiskPlaces::entries(dir.path()),
              (QStringList{QStringLiteral("from"), QStringLiteral("link"), QStringLiteral("to")}));
}

}  // namespace
