// The audit merge: hardware results compared and applied, results without a number given one, the
// audit disk's staged workstations, program lists identified, software items following the programs
// found, hostile result files left alone, the file locks, and a second run after one that stopped.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "agent/program_list.h"
#include "core/data_dictionary.h"
#include "core/main_form_commands.h"
#include "core/new_data_directory.h"
#include "inventory/audit_commands.h"
#include "inventory/audit_merge.h"
#include "inventory/result_file_steps.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/short_date.h"
#include "platform/data/table.h"
#include "platform/xbase/table.h"
#include "platform/xbase/table_internals.h"
#include "tests/inventory/inv_fixture.h"
#include "tests/support/lock_holder_process.h"
#include "tests/support/scripted_messages.h"

using namespace inventory;

// Readable lists in failure messages.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// Every listing of a directory in this process starts with opendir or fdopendir (the engine's name
// look-ups and Qt's alike); while a folder is watched, its listings are counted.
namespace {
std::atomic<dev_t> watchedDevice{0};
std::atomic<ino_t> watchedInode{0};
std::atomic<int> watchedListings{0};
}  // namespace

namespace {
void countListing(const struct stat& info) {
    if (watchedInode != 0 && info.st_ino == watchedInode && info.st_dev == watchedDevice)
        ++watchedListings;
}
}  // namespace

extern "C" DIR* opendir(const char* name) {
    using Real = DIR* (*)(const char*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "opendir"));
    struct stat info {};
    if (::stat(name, &info) == 0)
        countListing(info);
    return real(name);
}

extern "C" DIR* fdopendir(int fd) {
    using Real = DIR* (*)(int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fdopendir"));
    struct stat info {};
    if (::fstat(fd, &info) == 0)
        countListing(info);
    return real(fd);
}

// Every wait for the disk in this process, the engine's and Qt's alike, is counted.
namespace {
std::atomic<int> syncs{0};
}  // namespace

extern "C" int fsync(int fd) {
    using Real = int (*)(int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fsync"));
    ++syncs;
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    using Real = int (*)(int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fdatasync"));
    ++syncs;
    return real(fd);
}

// Every lock taken or given back in this process (the engine's record, header and index locks).
namespace {
std::atomic<int> lockCalls{0};
}  // namespace

extern "C" int fcntl(int fd, int cmd, ...) {
    using Real = int (*)(int, int, ...);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fcntl"));
    va_list args;
    va_start(args, cmd);
    void* arg = va_arg(args, void*);
    va_end(args);
    if (cmd == F_OFD_SETLK || cmd == F_SETLK || cmd == F_OFD_SETLKW || cmd == F_SETLKW)
        ++lockCalls;
    return real(fd, cmd, arg);
}

// Every write at a place in a file (the engine's records, headers and index pages).
namespace {
std::atomic<int> positionedWrites{0};
}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
    using Real = ssize_t (*)(int, const void*, size_t, off_t);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pwrite"));
    ++positionedWrites;
    return real(fd, buffer, size, offset);
}

extern "C" ssize_t pwritev(int fd, const struct iovec* parts, int count, off_t offset) {
    using Real = ssize_t (*)(int, const struct iovec*, int, off_t);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pwritev"));
    ++positionedWrites;
    return real(fd, parts, count, offset);
}

// Every file made, renamed or deleted in a watched folder by the window's thread (the process's first).
namespace {
std::atomic<bool> watchingFileSteps{false};
std::string fileStepsFolder;  // with its trailing slash; set before watching starts
std::atomic<int> windowFileSteps{0};

void countFileStep(const char* path) {
    if (watchingFileSteps && path && ::gettid() == ::getpid() &&
        std::strncmp(path, fileStepsFolder.c_str(), fileStepsFolder.size()) == 0)
        ++windowFileSteps;
}

template <class Real>
Real realFunction(const char* name) {
    return reinterpret_cast<Real>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int unlink(const char* path) {
    static const auto real = realFunction<int (*)(const char*)>("unlink");
    countFileStep(path);
    return real(path);
}

extern "C" int rename(const char* from, const char* to) {
    static const auto real = realFunction<int (*)(const char*, const char*)>("rename");
    countFileStep(from);
    return real(from, to);
}

extern "C" int open(const char* path, int flags, ...) {
    static const auto real = realFunction<int (*)(const char*, int, ...)>("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & O_CREAT) ? mode_t(va_arg(args, int)) : 0;
    va_end(args);
    if (flags & O_CREAT)
        countFileStep(path);
    return real(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    static const auto real = realFunction<int (*)(const char*, int, ...)>("open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & O_CREAT) ? mode_t(va_arg(args, int)) : 0;
    va_end(args);
    if (flags & O_CREAT)
        countFileStep(path);
    return real(path, flags, mode);
}

namespace {

// Counts the window thread's file steps in `directory` for its life.
class FileStepCounter {
public:
    explicit FileStepCounter(const QString& directory) {
        fileStepsFolder = QFile::encodeName(directory).toStdString() + '/';
        windowFileSteps = 0;
        watchingFileSteps = true;
    }
    ~FileStepCounter() { watchingFileSteps = false; }
    int count() const { return windowFileSteps; }
};

}  // namespace

namespace {

// Counts the listings of `directory` for its life.
class ListingCounter {
public:
    explicit ListingCounter(const QString& directory) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(directory).constData(), &info), 0);
        watchedListings = 0;
        watchedDevice = info.st_dev;
        watchedInode = info.st_ino;
    }
    ~ListingCounter() { watchedInode = 0; }
    int count() const { return watchedListings; }
};

}  // namespace

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;
using Row = std::vector<std::pair<const char*, QString>>;

class AuditMerge : public ::testing::Test {
public:
    QString path() const { return dir_->path(); }
    QString dataFile(const QString& name) const { return path() + QStringLiteral("/data/") + name; }
    bool inData(const QString& name) const { return QFileInfo::exists(dataFile(name)); }

    std::unique_ptr<data::TTable> table(const QString& name, const QString& directory = {}) {
        auto t = std::make_unique<data::TTable>();
        t->setDatabaseName(directory.isEmpty() ? path() : directory);
        t->setTableName(name);
        t->open();
        return t;
    }
    void add(const QString& name, const std::vector<Row>& rows) {
        auto t = table(name);
        for (const Row& row : rows) {
            t->append();
            for (const auto& [field, value] : row)
                t->fieldByName(QString::fromLatin1(field))->setAsString(value);
            t->post();
        }
    }
    // Workstations `first` up to `end`, each named "Desk <number>".
    void addDesks(int first, int end) {
        std::vector<Row> site;
        for (int n = first; n < end; ++n)
            site.push_back({{"WS_NUM", QString::number(n)}, {"NAME", QStringLiteral("Desk %1").arg(n)}});
        add(QStringLiteral("WORKSTAT.DBF"), site);
    }
    // The one program the lists of these tests name.
    void addProgramOne() {
        add(QStringLiteral("PROGRAM.DBF"), {{{"FILE", "ONE.EXE"},
                                             {"SIZE", "1"},
                                             {"KEY", "ONE.EXE1"},
                                             {"PROGRAM", "One"},
                                             {"COMPANY", "Maker"}}});
    }
    // Every record as "field|field|..", in record order.
    QStringList rows(const QString& name, const QStringList& fields, const QString& condition = {},
                     const QString& directory = {}) {
        auto t = table(name, directory);
        if (!condition.isEmpty())
            t->setQuery(condition);
        QStringList out;
        for (t->first(); !t->eof(); t->next()) {
            QStringList values;
            for (const QString& f : fields) {
                const data::TField* field = t->fieldByName(f);
                values << (field->dataType() == data::TFieldType::ftDate
                               ? field->asDate().toString(Qt::ISODate)
                               : field->asString().trimmed());
            }
            out << values.join(QLatin1Char('|'));
        }
        return out;
    }
    QStringList auditRows() {
        return rows(QStringLiteral("AUDIT.DBF"), {"WS_NUM", "FIELD", "OLD_VALUE", "NEW_VALUE"});
    }

    // A result table of the agents' shape (or `spec`), one record.
    void result(const QString& name, const Values& values, const char* spec = "DEVPROBE.DBF") {
        xbase::TableSpec shape = core::tableSpec(spec);
        shape.fileName = name.toStdString();
        core::createTable((path() + QStringLiteral("/data")).toStdString(), shape);
        auto t = xbase::Table::open(dataFile(name).toStdString());
        if (!values.empty())
            core::appendRecord(*t, values);
    }
    void text(const QString& name, const QByteArray& content) {
        QFile f(dataFile(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A program list as the agents write it.
    QByteArray programList(const std::vector<std::tuple<const char*, std::uint64_t, const char*>>& files) {
        QByteArray out;
        for (const auto& [name, size, directory] : files)
            out += QByteArray::fromStdString(agent::programListLine(name, size, directory));
        return out;
    }

    // Runs the whole command, expecting its closing message (and what it names).
    void merge(const QString& message = QStringLiteral("Merge of audit data complete"),
               const QStringList& named = {}) {
        ScriptedMessages messages;
        messages.expect(message);
        MergeAuditData(nullptr, path());
        ASSERT_TRUE(messages.allAnswered());
        ASSERT_EQ(messages.seen().size(), 1u);
        for (const QString& part : named)
            EXPECT_TRUE(messages.seen().front().text.contains(part))
                << part.toStdString() << " in\n"
                << messages.seen().front().text.toStdString();
    }

    // Starts again on a data directory of its own, as the fixture first makes it.
    void freshDirectory() { dir_ = std::make_unique<invfixture::InventoryDirectory>(); }

    std::unique_ptr<invfixture::InventoryDirectory> dir_ = std::make_unique<invfixture::InventoryDirectory>();
};

TEST_F(AuditMerge, HardwareDifferencesAreRecordedAndApplied) {
    add(QStringLiteral("ITEM.DBF"), {});
    {
        auto ws = table(QStringLiteral("WORKSTAT.DBF"));
        ws->setIndexName(QStringLiteral("WS_NUM"));
        ASSERT_TRUE(ws->findKey({18}));
        ws->edit();
        ws->fieldByName(QStringLiteral("CPU"))->setAsString(QStringLiteral("486DX"));
        ws->fieldByName(QStringLiteral("DRIVE_C"))->setAsString(QStringLiteral("500"));
        ws->post();
    }
    result(QStringLiteral("HW17.dbf"), {{"CPU", "Pentium"},
                                        {"DRIVE_C", "1200"},
                                        {"FPU", "Internal"},
                                        {"AUDIT_DATE", "20261201"},
                                        {"AUDIT_TIME", "09:15:00"}});
    // Blank CPU: the change is recorded, the workstation keeps what it had; an equal value is no change.
    result(QStringLiteral("hw18.DBF"),
           {{"DRIVE_C", "500"}, {"AUDIT_DATE", "20261202"}, {"AUDIT_TIME", "10:00:00"}});
    merge();

    // Dates are written with four-digit years.
    EXPECT_EQ(auditRows(),
              (QStringList{"17|CPU||Pentium", "17|FPU||Internal", "17|DRIVE_C||1200",
                           "17|AUDIT_DATE||12/01/2026", "17|AUDIT_TIME||09:15:00", "18|CPU|486DX|",
                           "18|AUDIT_DATE||12/02/2026", "18|AUDIT_TIME||10:00:00"}));
    EXPECT_EQ(rows(QStringLiteral("AUDIT.DBF"), {"AUDIT_DATE", "AUDIT_TIME"}, QStringLiteral("WS_NUM = 17"))
                  .first(),
              QStringLiteral("2026-12-01|09:15:00"));
    EXPECT_EQ(rows(QStringLiteral("WORKSTAT.DBF"), {"WS_NUM", "CPU", "DRIVE_C", "AUDIT_TIME"},
                   QStringLiteral("WS_NUM = 17 .OR. WS_NUM = 18")),
              (QStringList{"17|Pentium|1200|09:15:00", "18|486DX|500|10:00:00"}));
    EXPECT_FALSE(inData(QStringLiteral("HW17.dbf")));
    EXPECT_FALSE(inData(QStringLiteral("hw18.DBF")));

    // Nothing left to merge; the rows stay as they are.
    merge(QStringLiteral("There is no data to merge"));
    EXPECT_EQ(auditRows().size(), 8);
}

TEST_F(AuditMerge, ResultsWithoutNumberTakeTheirWorkstationsNumber) {
    add(QStringLiteral("WORKSTAT.DBF"), {{{"WS_NUM", "1"}, {"NAME", "One"}},
                                         {{"WS_NUM", "2"}, {"NAME", "Two"}, {"NODE_ADDR", "0000AAAA0002"}}});
    {
        auto last = table(QStringLiteral("LASTWS.DBF"));
        last->first();
        last->edit();
        last->fieldByName(QStringLiteral("LASTWS"))->setAsInteger(0);
        last->post();
    }
    const Values newMachine{{"NODE_ADDR", "00a0241b2c3d"},
                            {"LOGIN", "jsmith"},
                            {"TCPIP", "10.0.0.7"},
                            {"CPU", "Pentium"},
                            {"AUDIT_DATE", "20261201"}};
    result(QStringLiteral("HW810001.dbf"), newMachine);
    text(QStringLiteral("FI810001.txt"), programList({{"FIRST.EXE", 10, "C:\\"}}));
    text(QStringLiteral("810001.F1"), "first capture");
    // The same adapter again: same workstation, and these files replace the first run's.
    Values again = newMachine;
    again[3] = {"CPU", "Pentium II"};
    result(QStringLiteral("HW810002.dbf"), again);
    text(QStringLiteral("FI810002.txt"), programList({{"SECOND.EXE", 20, "C:\\"}}));
    text(QStringLiteral("810002.F1"), "second capture");
    // A known adapter, written in the other case.
    result(QStringLiteral("HW810003.dbf"), {{"NODE_ADDR", "0000aaaa0002"}, {"CPU", "386"}});
    // No adapter address: whose it is cannot be told, so it stays.
    result(QStringLiteral("HW810004.dbf"), {{"CPU", "286"}});
    text(QStringLiteral("810004.F1"), "unknown");
    merge();

    EXPECT_EQ(
        rows(QStringLiteral("WORKSTAT.DBF"), {"WS_NUM", "NAME", "TCPIP", "NODE_ADDR", "CPU"},
             QStringLiteral("WS_NUM <= 3")),
        (QStringList{"1|One|||", "2|Two||0000aaaa0002|386", "3|jsmith|10.0.0.7|00a0241b2c3d|Pentium II"}));
    EXPECT_EQ(rows(QStringLiteral("LASTWS.DBF"), {"LASTWS"}), QStringList{"4"});
    auto fi = table(QStringLiteral("FI3.dbf"), path() + QStringLiteral("/data"));
    ASSERT_EQ(fi->recordCount(), 1);
    EXPECT_EQ(fi->fieldByName(QStringLiteral("FILE"))->asString().trimmed(), QStringLiteral("SECOND.EXE"));
    QFile capture(dataFile(QStringLiteral("3.F1")));
    ASSERT_TRUE(capture.open(QIODevice::ReadOnly));
    EXPECT_EQ(capture.readAll(), QByteArray("second capture"));
    EXPECT_TRUE(inData(QStringLiteral("HW810004.dbf")));
    EXPECT_TRUE(inData(QStringLiteral("810004.F1")));
    for (const char* gone :
         {"HW810001.dbf", "HW810002.dbf", "HW810003.dbf", "FI810001.txt", "810002.F1", "HW3.dbf"})
        EXPECT_FALSE(inData(QString::fromLatin1(gone))) << gone;
}

// The results of agents without a number and the audit disk's typed-in workstations are taken one at
// a time between two turns of the event loop, as the numbered results are: a thousand of them never
// freeze the window.
TEST_F(AuditMerge, UnnumberedResultsAndStagedWorkstationsLeaveTheWindowItsTurns) {
    {
        auto last = table(QStringLiteral("LASTWS.DBF"));
        last->first();
        last->edit();
        last->fieldByName(QStringLiteral("LASTWS"))->setAsInteger(100);  // free from there on: no search
        last->post();
    }
    constexpr int kEach = 20;
    for (int i = 0; i < kEach; ++i) {
        const std::string id = std::to_string(10000 + i);
        result(QStringLiteral("HW8%1.dbf").arg(10000 + i),
               {{"NODE_ADDR", "00a0241b" + id}, {"LOGIN", "agent" + id}, {"CPU", "Pentium"}});
    }
    result(QStringLiteral("new.dbf"), {}, "NEW.DBF");
    {
        auto staged = xbase::Table::open(dataFile(QStringLiteral("new.dbf")).toStdString());
        for (int i = 0; i < kEach; ++i)
            core::appendRecord(*staged,
                               {{"WS_NUM", std::to_string(200 + i)}, {"NAME", "Desk " + std::to_string(i)}});
    }
    const auto workstations = [this] {
        return xbase::Table::open((path() + QStringLiteral("/WORKSTAT.DBF")).toStdString(),
                                  xbase::OpenOptions{.readOnly = true})
            ->physicalCount();
    };
    std::vector<uint32_t> atTurns{workstations()};
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] { atTurns.push_back(workstations()); });
    turns.start(0);
    merge();
    turns.stop();
    atTurns.push_back(workstations());
    EXPECT_EQ(atTurns.back() - atTurns.front(), uint32_t(2 * kEach));
    uint32_t most = 0;
    for (size_t k = 1; k < atTurns.size(); ++k)
        most = std::max(most, atTurns[k] - atTurns[k - 1]);
    EXPECT_LE(most, 1u) << "workstations added without a turn of the event loop";
}

TEST_F(AuditMerge, OnlyUnnumberedResultsWithoutAddressStillComplete) {
    result(QStringLiteral("HW812345.dbf"), {{"CPU", "286"}});
    merge();
    EXPECT_TRUE(inData(QStringLiteral("HW812345.dbf")));
    EXPECT_TRUE(auditRows().isEmpty());
}

// A result no step takes stays in data/, and the closing message names it with the reason: an audit
// is never lost without a word.
TEST_F(AuditMerge, EveryResultLeftInDataIsNamedWithItsReason) {
    result(QStringLiteral("HW12A.dbf"), {{"CPU", "486"}});
    text(QStringLiteral("FI12A.txt"), programList({{"ONE.EXE", 1, "C:\\"}}));
    result(QStringLiteral("HW0.dbf"), {{"CPU", "486"}});
    result(QStringLiteral("HW555.dbf"), {{"CPU", "486"}});
    result(QStringLiteral("HW812345.dbf"), {{"CPU", "286"}});
    result(QStringLiteral("HW854321.dbf"), {});
    result(QStringLiteral("HW18.dbf"), {});
    result(QStringLiteral("HW20.dbf"), {{"CPU", "Pentium"}});
    merge(
        QStringLiteral("Merge of audit data complete"),
        {QStringLiteral("These audit results were left in the data folder:"),
         QStringLiteral("HW12A.dbf: \"12A\" is not a workstation number"),
         QStringLiteral("FI12A.txt: \"12A\" is not a workstation number"),
         QStringLiteral("HW0.dbf: no workstation is numbered 0"),
         QStringLiteral("HW555.dbf: no workstation is numbered 555"),
         QStringLiteral("HW812345.dbf: it carries no adapter address, so its workstation cannot be told"),
         QStringLiteral("HW854321.dbf: it holds no record"), QStringLiteral("HW18.dbf: it holds no record")});
    for (const char* kept :
         {"HW12A.dbf", "FI12A.txt", "HW0.dbf", "HW555.dbf", "HW812345.dbf", "HW854321.dbf", "HW18.dbf"})
        EXPECT_TRUE(inData(QString::fromLatin1(kept))) << kept;
    EXPECT_FALSE(inData(QStringLiteral("HW20.dbf")));
}

TEST_F(AuditMerge, ProgramsFoundBecomeItemsAndVanishedOnesAreRecorded) {
    add(QStringLiteral("PROGRAM.DBF"),
        {{{"FILE", "WORD.EXE"}, {"PROGRAM", "Word"}, {"COMPANY", "Wordsmiths"}, {"KEY", "WORD.EXE12345"}},
         {{"FILE", "GAME.EXE"}, {"PROGRAM", "Game"}, {"COMPANY", "Fun Co"}, {"KEY", "GAME.EXE0"}},
         {{"FILE", "CALC.EXE"}, {"PROGRAM", "Calc"}, {"COMPANY", "Sums"}, {"KEY", "CALC.EXE77"}}});
    add(QStringLiteral("ITEM.DBF"),
        {{{"WS_NUM", "18"}, {"TYPE", "Monitor"}, {"PRODUCT", "Big Screen"}},
         {{"WS_NUM", "18"}, {"TYPE", "software"}, {"PRODUCT", "Old Editor"}, {"SER_NUM", "ABC-1"}},
         {{"WS_NUM", "18"}, {"TYPE", "SOFTWARE"}, {"PRODUCT", "Gone App"}, {"SER_NUM", "new program"}},
         {{"WS_NUM", "18"}, {"TYPE", "SOFTWARE"}, {"PRODUCT", "CALC"}, {"SER_NUM", "NEW PROGRAM"}}});
    const QByteArray list = programList({{"word.exe", 12345, "C:\\APPS\\"},
                                         {"WORD.EXE", 12345, "C:\\COPY\\"},
                                         {"GAME.EXE", 999, "C:\\GAMES\\"},
                                         {"CALC.EXE", 78, "C:\\"},
                                         {"UNKNOWN.EXE", 5, "D:\\"},
                                         {"AVERYLONGPROGRAMNAME.EXE", 5, "C:\\"}});
    text(QStringLiteral("FI18.txt"), list);
    result(QStringLiteral("HW18.dbf"), {{"AUDIT_DATE", "20261203"}, {"AUDIT_TIME", "08:00:00"}});
    merge();

    const QString of18 = QStringLiteral("WS_NUM = 18");
    EXPECT_EQ(rows(QStringLiteral("ITEM.DBF"), {"TYPE", "PRODUCT", "MANUFACT", "SER_NUM"}, of18),
              (QStringList{"|Keyboard||KB-1", "Monitor|Big Screen||", "software|Old Editor||ABC-1",
                           "SOFTWARE|Word|Wordsmiths|NEW PROGRAM", "SOFTWARE|Word|Wordsmiths|NEW PROGRAM",
                           "SOFTWARE|Game|Fun Co|NEW PROGRAM"}))
        << "CALC.EXE of size 78 is no known program, so the item the audit added for it goes";
    EXPECT_EQ(
        rows(QStringLiteral("AUDIT.DBF"), {"FIELD", "OLD_VALUE", "NEW_VALUE", "AUDIT_DATE", "AUDIT_TIME"},
             QStringLiteral("FIELD = \"SOFTWARE\"")),
        (QStringList{"SOFTWARE|NONE|Word|2026-12-03|08:00:00", "SOFTWARE|NONE|Word|2026-12-03|08:00:00",
                     "SOFTWARE|NONE|Game|2026-12-03|08:00:00", "SOFTWARE|Old Editor|NONE|2026-12-03|08:00:00",
                     "SOFTWARE|Gone App|NONE|2026-12-03|08:00:00",
                     "SOFTWARE|CALC|NONE|2026-12-03|08:00:00"}));
    // The program table stays for the viewers; the identified list is consumed.
    auto fi = table(QStringLiteral("FI18.dbf"), path() + QStringLiteral("/data"));
    EXPECT_EQ(fi->recordCount(), 6) << "the long name's two lines make one program";
    fi->first();
    EXPECT_EQ(fi->fieldByName(QStringLiteral("FILE"))->asString().trimmed(), QStringLiteral("word.exe"));
    EXPECT_EQ(fi->fieldByName(QStringLiteral("SIZE"))->asString().trimmed(), QStringLiteral("12345"));
    EXPECT_EQ(fi->fieldByName(QStringLiteral("PATH"))->asString().trimmed(), QStringLiteral("C:\\APPS\\"));
    fi->last();
    EXPECT_EQ(fi->fieldByName(QStringLiteral("FILE"))->asString().trimmed(),
              QStringLiteral("AVERYLONGPROGR"));
    EXPECT_EQ(fi->fieldByName(QStringLiteral("SIZE"))->asString().trimmed(), QStringLiteral("5"));
    EXPECT_EQ(fi->fieldByName(QStringLiteral("PATH"))->asString().trimmed(), QStringLiteral("C:\\"));
    for (const char* gone : {"FI18.txt", "SW18.dbf", "HW18.dbf"})
        EXPECT_FALSE(inData(QString::fromLatin1(gone))) << gone;
    QStringList left = QDir(path() + QStringLiteral("/data")).entryList(QDir::Files);
    EXPECT_TRUE(left.filter(QStringLiteral("~")).isEmpty()) << left.join(' ').toStdString();

    // The same list again: the programs are all there now; only the hand-entered item, which the
    // audit never takes away, is reported again.
    const int before = auditRows().size();
    text(QStringLiteral("FI18.txt"), list);
    result(QStringLiteral("HW18.dbf"), {{"AUDIT_DATE", "20261203"}, {"AUDIT_TIME", "08:00:00"}});
    merge();
    EXPECT_EQ(rows(QStringLiteral("ITEM.DBF"), {"PRODUCT"}, of18).size(), 6);
    EXPECT_EQ(auditRows().mid(before), QStringList{"18|SOFTWARE|Old Editor|NONE"});
}

TEST_F(AuditMerge, AuditDiskWorkstationsAreStagedOnceAndNeverShareANumber) {
    result(QStringLiteral("new.dbf"), {}, "NEW.DBF");
    {
        auto staged = xbase::Table::open(dataFile(QStringLiteral("new.dbf")).toStdString());
        core::appendRecord(*staged,
                           {{"WS_NUM", "30"}, {"NAME", "Zed Zane"}, {"NOTE", "desk by the window\r\n"}});
        core::appendRecord(*staged, {{"WS_NUM", "17"}, {"NAME", "Someone Else"}});
    }
    result(QStringLiteral("HW30.dbf"), {{"CPU", "Z80"}});
    merge(QStringLiteral("Merge of audit data complete"), {QStringLiteral("Someone Else")});

    const QStringList expected{"17|Robin Baker|", "30|Zed Zane|desk by the window"};
    EXPECT_EQ(rows(QStringLiteral("WORKSTAT.DBF"), {"WS_NUM", "NAME", "NOTE"},
                   QStringLiteral("WS_NUM = 17 .OR. WS_NUM = 30")),
              expected);
    const QStringList renumbered =
        rows(QStringLiteral("WORKSTAT.DBF"), {"WS_NUM"}, QStringLiteral("NAME = \"Someone Else\""));
    ASSERT_EQ(renumbered.size(), 1);
    EXPECT_NE(renumbered.first(), QStringLiteral("17"));
    EXPECT_EQ(rows(QStringLiteral("WORKSTAT.DBF"), {"CPU"}, QStringLiteral("WS_NUM = 30")),
              QStringList{"Z80"});
    EXPECT_FALSE(inData(QStringLiteral("new.dbf")));
    EXPECT_FALSE(inData(QStringLiteral("new.fpt")));
}

TEST_F(AuditMerge, AMergeThatStoppedHalfWayCanRunAgain) {
    // Left by a run that stopped: the staged workstation already appended, a half-built program table
    // under its working name, and the unnumbered result's program list already moved.
    add(QStringLiteral("WORKSTAT.DBF"),
        {{{"WS_NUM", "30"}, {"NAME", "Zed Zane"}},
         {{"WS_NUM", "31"}, {"NAME", "jsmith"}, {"NODE_ADDR", "00A0241B2C3D"}}});
    result(QStringLiteral("new.dbf"), {{"WS_NUM", "30"}, {"NAME", "Zed Zane"}}, "NEW.DBF");
    text(QStringLiteral("~merge-FI31.dbf"), "half");
    text(QStringLiteral("FI31.txt"), programList({{"ONE.EXE", 1, "C:\\"}}));
    result(QStringLiteral("HW812345.dbf"), {{"NODE_ADDR", "00A0241B2C3D"}, {"CPU", "486"}});
    text(QStringLiteral("812345.F2"), "capture");
    merge();

    EXPECT_EQ(rows(QStringLiteral("WORKSTAT.DBF"), {"WS_NUM", "CPU"},
                   QStringLiteral("WS_NUM >= 30 .AND. WS_NUM < 999999")),
              (QStringList{"30|", "31|486"}));
    EXPECT_TRUE(inData(QStringLiteral("31.F2")));
    auto fi = table(QStringLiteral("FI31.dbf"), path() + QStringLiteral("/data"));
    EXPECT_EQ(fi->recordCount(), 1);
}

TEST_F(AuditMerge, HostileResultsAreLeftAloneAndNamed) {
    // A damaged table, a value of the wrong kind, and links where the program table is built and where
    // the identified programs are written: none of them changes anything. Fields a result may not set (the
    // number, the name) or that no workstation has are passed over, and the rest of that result merges.
    text(QStringLiteral("HW17.dbf"), QByteArray("\x30 not a table at all", 20));
    xbase::TableSpec renumbering = core::tableSpec("DEVPROBE.DBF");
    renumbering.fields.push_back({"WS_NUM", 'N', 6, 0});
    renumbering.fields.push_back({"NAME", 'C', 30, 0});
    renumbering.fields.push_back({"GPU", 'C', 10, 0});
    renumbering.fileName = "HW18.dbf";
    core::createTable((path() + QStringLiteral("/data")).toStdString(), renumbering);
    core::appendRecord(*xbase::Table::open(dataFile(QStringLiteral("HW18.dbf")).toStdString()),
                       {{"WS_NUM", "5"}, {"NAME", "Mallory"}, {"CPU", "586"}, {"GPU", "fast"}});
    xbase::TableSpec wrongKind = core::tableSpec("DEVPROBE.DBF");
    for (auto& f : wrongKind.fields)
        if (f.name == "DRIVE_C")
            f = {"DRIVE_C", 'C', 10, 0};
    wrongKind.fileName = "HW19.dbf";
    core::createTable((path() + QStringLiteral("/data")).toStdString(), wrongKind);
    core::appendRecord(*xbase::Table::open(dataFile(QStringLiteral("HW19.dbf")).toStdString()),
                       {{"DRIVE_C", "lots"}, {"CPU", "evil"}});
    result(QStringLiteral("HW20.dbf"), {{"CPU", "Pentium"}});
    QFile outside(path() + QStringLiteral("/outside.txt"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("keep me");
    outside.close();
    ASSERT_TRUE(QFile::link(outside.fileName(), dataFile(QStringLiteral("SW21.dbf"))));
    ASSERT_TRUE(QFile::link(outside.fileName(), dataFile(QStringLiteral("~merge-FI21.dbf"))));
    text(QStringLiteral("FI21.txt"), programList({{"ONE.EXE", 1, "C:\\"}}));
    // A list of identified programs without programs.
    result(QStringLiteral("SW20.dbf"), {{"FILE", "ONE.EXE"}}, "FI.DBF");

    merge(QStringLiteral("Merge of audit data complete"),
          {QStringLiteral("HW17.dbf"), QStringLiteral("HW19.dbf: 'lots'"), QStringLiteral("SW20.dbf")});

    EXPECT_EQ(
        rows(QStringLiteral("WORKSTAT.DBF"), {"WS_NUM", "NAME", "CPU"},
             QStringLiteral("WS_NUM >= 5 .AND. WS_NUM <= 20")),
        (QStringList{"17|Robin Baker|", "18|Alice Abbot|586", "19|Abe Brown|", "20|Bert Cole|Pentium"}));
    EXPECT_EQ(
        rows(QStringLiteral("AUDIT.DBF"), {"WS_NUM", "FIELD", "NEW_VALUE"}, QStringLiteral("WS_NUM >= 17")),
        (QStringList{"18|CPU|586", "20|CPU|Pentium"}));
    EXPECT_TRUE(inData(QStringLiteral("SW20.dbf")));
    EXPECT_FALSE(inData(QStringLiteral("HW18.dbf")));
    for (const char* kept : {"HW17.dbf", "HW19.dbf"})
        EXPECT_TRUE(inData(QString::fromLatin1(kept))) << kept;
    ASSERT_TRUE(outside.open(QIODevice::ReadOnly));
    EXPECT_EQ(outside.readAll(), QByteArray("keep me"));
    EXPECT_TRUE(QFileInfo(dataFile(QStringLiteral("FI21.dbf"))).isFile());
    EXPECT_FALSE(QFileInfo(dataFile(QStringLiteral("SW21.dbf"))).isSymLink());
}

TEST_F(AuditMerge, EachWorkstationsSoftwareRowsCarryItsOwnAuditTime) {
    add(QStringLiteral("ITEM.DBF"), {});
    result(QStringLiteral("HW17.dbf"), {{"AUDIT_DATE", "20261201"}, {"AUDIT_TIME", "09:15:00"}});
    result(QStringLiteral("SW17.dbf"), {{"FILE", "WORD.EXE"}, {"PROGRAM", "Word"}}, "SWAUDIT.DBF");
    // Workstation 18 has only identified programs: its rows take the time its result was written.
    result(QStringLiteral("SW18.dbf"), {{"FILE", "CALC.EXE"}, {"PROGRAM", "Calc"}}, "SWAUDIT.DBF");
    {
        QFile sw18(dataFile(QStringLiteral("SW18.dbf")));
        ASSERT_TRUE(sw18.open(QIODevice::ReadWrite));
        ASSERT_TRUE(sw18.setFileTime(QDateTime(QDate(2026, 11, 5), QTime(14, 30, 0)),
                                     QFileDevice::FileModificationTime));
    }
    // Phase 1 needs a hardware result to start.
    merge();
    EXPECT_EQ(rows(QStringLiteral("AUDIT.DBF"), {"WS_NUM", "NEW_VALUE", "AUDIT_DATE", "AUDIT_TIME"},
                   QStringLiteral("FIELD = \"SOFTWARE\"")),
              (QStringList{"17|Word|2026-12-01|09:15:00", "18|Calc|2026-11-05|14:30:00"}));
}

TEST_F(AuditMerge, EveryRowOfOneWorkstationCarriesOneStamp) {
    add(QStringLiteral("ITEM.DBF"), {});
    // 17's result has its own date; 18's has none: its rows all take the time it was written.
    result(QStringLiteral("HW17.dbf"),
           {{"CPU", "486"}, {"AUDIT_DATE", "20261201"}, {"AUDIT_TIME", "09:15:00"}});
    result(QStringLiteral("SW17.dbf"), {{"FILE", "WORD.EXE"}, {"PROGRAM", "Word"}}, "SWAUDIT.DBF");
    result(QStringLiteral("HW18.dbf"), {{"CPU", "586"}});
    result(QStringLiteral("SW18.dbf"), {{"FILE", "CALC.EXE"}, {"PROGRAM", "Calc"}}, "SWAUDIT.DBF");
    for (const char* name : {"HW18.dbf", "SW18.dbf"}) {
        QFile file(dataFile(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 11, 5), QTime(14, 30, 0)),
                                     QFileDevice::FileModificationTime));
    }
    merge();
    const QStringList stamped =
        rows(QStringLiteral("AUDIT.DBF"), {"WS_NUM", "FIELD", "AUDIT_DATE", "AUDIT_TIME"},
             QStringLiteral("FIELD = \"CPU\" .OR. FIELD = \"SOFTWARE\""));
    EXPECT_EQ(stamped, (QStringList{"17|CPU|2026-12-01|09:15:00", "17|SOFTWARE|2026-12-01|09:15:00",
                                    "18|CPU|2026-11-05|14:30:00", "18|SOFTWARE|2026-11-05|14:30:00"}));
}

TEST_F(AuditMerge, NumbersInTheAgentsRangeBelongToKnownWorkstationsAndAreNeverHandedOut) {
    // A workstation numbered in the agents' range before it was kept apart.
    add(QStringLiteral("WORKSTAT.DBF"), {{{"WS_NUM", "812345"}, {"NAME", "Legacy"}, {"NODE_ADDR", "AA01"}}});
    result(QStringLiteral("HW812345.dbf"), {{"NODE_ADDR", "BB02"}, {"CPU", "586"}});
    // A new machine while LASTWS stands at the start of the agents' range.
    {
        auto last = table(QStringLiteral("LASTWS.DBF"));
        last->first();
        last->edit();
        last->fieldByName(QStringLiteral("LASTWS"))->setAsInteger(800000);
        last->post();
    }
    result(QStringLiteral("HW8ABCDE.dbf"), {{"NODE_ADDR", "CC03"}, {"LOGIN", "newbie"}});
    merge();
    EXPECT_EQ(rows(QStringLiteral("WORKSTAT.DBF"), {"WS_NUM", "NAME", "NODE_ADDR", "CPU"},
                   QStringLiteral("WS_NUM >= 800000 .AND. WS_NUM < 999999")),
              (QStringList{"812345|Legacy|BB02|586", "900000|newbie|CC03|"}));
    EXPECT_EQ(rows(QStringLiteral("LASTWS.DBF"), {"LASTWS"}), QStringList{"900001"});
    EXPECT_FALSE(inData(QStringLiteral("HW812345.dbf")));
}

TEST_F(AuditMerge, ALockedTableStopsTheMergeBeforeAnythingChanges) {
    result(QStringLiteral("HW17.dbf"), {{"CPU", "Pentium"}});
    for (const char* locked : {"WORKSTAT.DBF", "ITEM.DBF", "AUDIT.DBF"}) {
        SCOPED_TRACE(locked);
        LockHolderProcess holder(path() + QLatin1Char('/') + QString::fromLatin1(locked), 0);
        ASSERT_TRUE(holder.holding());
        merge(QStringLiteral("File is currently in use. Please try later.."));
        EXPECT_TRUE(inData(QStringLiteral("HW17.dbf")));
        EXPECT_TRUE(auditRows().isEmpty());
    }
}

TEST_F(AuditMerge, TheMenuCommandRunsTheMergeOnItsDataDirectory) {
    core::MainFormCommands commands;
    registerAuditCommands(commands, path());
    ASSERT_TRUE(commands.procedures.count(QStringLiteral("MergeAuditData")));
    ScriptedMessages messages;
    messages.expect(QStringLiteral("There is no data to merge"));
    commands.procedures[QStringLiteral("MergeAuditData")](nullptr);
    EXPECT_TRUE(messages.allAnswered());
}

// The merge reads the names in `data` once, however large the site and however many results there
// are, and visits only the workstations that have results; no result has it wait for the disk, so
// forty results ask the disk for no more syncs than two.
TEST_F(AuditMerge, TheDataFolderIsListedOncePerMergeWhateverTheSiteAndResults) {
    addDesks(100, 400);
    addProgramOne();
    std::vector<int> syncsPerMerge;
    for (const int results : {2, 40}) {
        SCOPED_TRACE(results);
        for (int k = 0; k < results; ++k) {
            const QString n = QString::number(100 + 7 * k);
            result(QStringLiteral("HW%1.dbf").arg(n), {{"CPU", results == 2 ? "486" : "Pentium"}});
            text(QStringLiteral("FI%1.txt").arg(n), programList({{"ONE.EXE", 1, "C:\\"}}));
            text(QStringLiteral("%1.F1").arg(n), "[boot]");
        }
        // An agent run without a number, whose workstation is new.
        result(
            QStringLiteral("HW8%1.dbf").arg(results, 5, 10, QLatin1Char('0')),
            {{"NODE_ADDR", QStringLiteral("00A0241B%1").arg(results, 4, 10, QLatin1Char('0')).toStdString()},
             {"LOGIN", "new"}});
        ListingCounter listings(path() + QStringLiteral("/data"));
        const int syncsBefore = syncs;
        merge();
        EXPECT_EQ(listings.count(), 1);
        syncsPerMerge.push_back(syncs - syncsBefore);
        EXPECT_EQ(rows(QStringLiteral("AUDIT.DBF"), {"WS_NUM"},
                       QStringLiteral("FIELD = \"CPU\" .AND. WS_NUM >= 100 .AND. WS_NUM < 400"))
                      .size(),
                  results == 2 ? 2 : 42);  // 100 and 107 change a second time
        EXPECT_EQ(rows(QStringLiteral("ITEM.DBF"), {"PRODUCT"}, QStringLiteral("PRODUCT = \"One\"")).size(),
                  results == 2 ? 2 : 40);  // 100 and 107 have theirs already
    }
    EXPECT_EQ(syncsPerMerge.front(), syncsPerMerge.back());
}

// A program list is made into its program table in memory and written in one piece: however long the
// list, the merge takes no more locks for it.
TEST_F(AuditMerge, AProgramListCostsNoLocksWhateverItsLength) {
    addProgramOne();
    // The first merge adds the item; the two after it change the same rows, with lists of different
    // lengths.
    std::vector<int> locks;
    int round = 0;
    for (const int lines : {2, 2, 200}) {
        SCOPED_TRACE(lines);
        std::vector<std::tuple<const char*, std::uint64_t, const char*>> files{{"ONE.EXE", 1, "C:\\"}};
        std::vector<std::string> names;
        for (int k = 1; k < lines; ++k)
            names.push_back("UNKNOWN" + std::to_string(k) + ".EXE");
        for (const std::string& name : names)
            files.emplace_back(name.c_str(), 7, "C:\\TOOLS\\");
        text(QStringLiteral("FI18.txt"), programList(files));
        result(QStringLiteral("HW18.dbf"), {{"CPU", std::to_string(386 + 100 * round++)}});
        const int before = lockCalls;
        merge();
        locks.push_back(lockCalls - before);
        auto fi = table(QStringLiteral("FI18.dbf"), path() + QStringLiteral("/data"));
        EXPECT_EQ(fi->recordCount(), lines);
        fi->last();
        EXPECT_EQ(fi->fieldByName(QStringLiteral("FILE"))->asString().trimmed(),
                  QString::fromStdString(names.back()));
        EXPECT_EQ(rows(QStringLiteral("ITEM.DBF"), {"PRODUCT"},
                       QStringLiteral("WS_NUM = 18 .AND. PRODUCT = \"One\"")),
                  QStringList{"One"});
    }
    EXPECT_EQ(locks[1], locks[2]);
}

// Each item and audit row the merge adds is appended whole, its record and keys at once, not a blank
// record written first and its keys taken out again, and it is not read back.
TEST_F(AuditMerge, EachRowTheMergeAddsIsWrittenOnce) {
    add(QStringLiteral("WORKSTAT.DBF"),
        {{{"WS_NUM", "50"}, {"NAME", "Fifty"}}, {{"WS_NUM", "51"}, {"NAME", "Fiftyone"}}});
    std::vector<Row> programs;
    std::vector<std::tuple<const char*, std::uint64_t, const char*>> files;
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (int k = 0; k < 22; ++k)
            out.push_back("P" + std::to_string(k) + ".EXE");
        return out;
    }();
    for (int k = 0; k < 22; ++k) {
        const QString name = QString::fromStdString(names[std::size_t(k)]);
        programs.push_back({{"FILE", name},
                            {"SIZE", "1"},
                            {"KEY", name + QStringLiteral("1")},
                            {"PROGRAM", QStringLiteral("Program %1").arg(k)},
                            {"COMPANY", "Maker"}});
        files.emplace_back(names[std::size_t(k)].c_str(), 1, "C:\\");
    }
    add(QStringLiteral("PROGRAM.DBF"), programs);
    std::vector<int> locks, writes;
    std::vector<uint64_t> reads;
    for (const int count : {2, 22}) {
        SCOPED_TRACE(count);
        // A workstation of its own each time, without items yet.
        const QString n = count == 2 ? QStringLiteral("50") : QStringLiteral("51");
        text(QStringLiteral("FI%1.txt").arg(n), programList({files.begin(), files.begin() + count}));
        result(QStringLiteral("HW%1.dbf").arg(n), {{"CPU", "Z80"}});
        const int locksBefore = lockCalls;
        const int writesBefore = positionedWrites;
        const uint64_t readsBefore = xbase::TableInternals::recordsRead();
        merge();
        reads.push_back(xbase::TableInternals::recordsRead() - readsBefore);
        locks.push_back(lockCalls - locksBefore);
        writes.push_back(positionedWrites - writesBefore);
        EXPECT_EQ(rows(QStringLiteral("ITEM.DBF"), {"PRODUCT"},
                       QStringLiteral("WS_NUM = %1 .AND. SER_NUM = \"NEW PROGRAM\"").arg(n))
                      .size(),
                  std::size_t(count));
    }
    // Twenty more items and twenty more audit rows: each is its record and the header's count, under
    // the header's lock.
    EXPECT_EQ(writes[1] - writes[0], 2 * 40);
    EXPECT_LE(locks[1] - locks[0], 3 * 40);
    EXPECT_EQ(reads[1], reads[0]);
}

// A result costs the merge what it brings, not what the inventory holds: ten results read as many
// records on a site with ten times the items as they did before.
TEST_F(AuditMerge, AResultReadsAsManyRecordsWhateverTheNumberOfItems) {
    addDesks(100, 120);
    add(QStringLiteral("PROGRAM.DBF"),
        {{{"FILE", "ONE.EXE"}, {"SIZE", "1"}, {"KEY", "ONE.EXE1"}, {"PROGRAM", "One"}, {"COMPANY", "Maker"}},
         {{"FILE", "TWO.EXE"},
          {"SIZE", "2"},
          {"KEY", "TWO.EXE2"},
          {"PROGRAM", "Two"},
          {"COMPANY", "Maker"}}});
    // Items of other workstations, which the merge has no business reading.
    auto items = [&](int count) {
        std::vector<Row> rows;
        for (int k = 0; k < count; ++k)
            rows.push_back({{"WS_NUM", QString::number(1 + k % 50)},
                            {"TYPE", k % 2 ? "SOFTWARE" : "Monitor"},
                            {"PRODUCT", QStringLiteral("Thing %1").arg(k)}});
        add(QStringLiteral("ITEM.DBF"), rows);
    };
    std::vector<uint64_t> reads;
    for (const int first : {100, 110}) {
        SCOPED_TRACE(first);
        items(first == 100 ? 400 : 4000);  // about ten times the items the second time
        for (int n = first; n < first + 10; ++n) {
            result(QStringLiteral("HW%1.dbf").arg(n), {{"CPU", "486"}});
            text(QStringLiteral("FI%1.txt").arg(n),
                 programList({{"ONE.EXE", 1, "C:\\"}, {"TWO.EXE", 2, "C:\\"}}));
        }
        const uint64_t before = xbase::TableInternals::recordsRead();
        merge();
        reads.push_back(xbase::TableInternals::recordsRead() - before);
        EXPECT_EQ(rows(QStringLiteral("ITEM.DBF"), {"WS_NUM"},
                       QStringLiteral("SER_NUM = \"NEW PROGRAM\" .AND. WS_NUM >= %1 .AND. WS_NUM < %2")
                           .arg(first)
                           .arg(first + 10))
                      .size(),
                  20);
    }
    EXPECT_EQ(reads.front(), reads.back());
}

// The window's thread hands each workstation's files to the steps' thread once its rows are written:
// however many results there are, it makes, renames and deletes none of them itself, and the merge
// reports done only once every one is in place or gone.
TEST_F(AuditMerge, TheWindowsThreadLeavesEveryResultFileToTheStepsThread) {
    addDesks(100, 130);
    addProgramOne();
    for (const int results : {2, 20}) {
        SCOPED_TRACE(results);
        QStringList numbers;
        for (int k = 0; k < results; ++k) {
            const QString n = QString::number(100 + k);
            numbers << n;
            result(QStringLiteral("HW%1.dbf").arg(n), {{"CPU", results == 2 ? "486" : "Pentium"}});
            text(QStringLiteral("FI%1.txt").arg(n), programList({{"ONE.EXE", 1, "C:\\"}}));
            if (k % 2)  // superseded by the program list, and deleted with it
                result(QStringLiteral("SW%1.dbf").arg(n), {{"FILE", "TWO.EXE"}, {"PROGRAM", "Two"}},
                       "SWAUDIT.DBF");
        }
        // A workstation with identified programs only.
        result(QStringLiteral("SW129.dbf"), {{"FILE", "ONE.EXE"}, {"PROGRAM", "One"}}, "SWAUDIT.DBF");
        FileStepCounter steps(path() + QStringLiteral("/data"));
        merge();
        EXPECT_EQ(steps.count(), 0);
        for (const QString& n : numbers) {
            for (const QString& gone :
                 {QStringLiteral("HW%1.dbf"), QStringLiteral("FI%1.txt"), QStringLiteral("SW%1.dbf")})
                EXPECT_FALSE(inData(gone.arg(n))) << gone.arg(n).toStdString();
            EXPECT_EQ(
                table(QStringLiteral("FI%1.dbf").arg(n), path() + QStringLiteral("/data"))->recordCount(), 1);
        }
        EXPECT_FALSE(inData(QStringLiteral("SW129.dbf")));
        EXPECT_EQ(rows(QStringLiteral("ITEM.DBF"), {"WS_NUM"},
                       QStringLiteral("PRODUCT = \"One\" .AND. WS_NUM >= 100"))
                      .size(),
                  std::size_t(results == 2 ? 3 : 21));
    }
}

// A file step that fails leaves that workstation's files as a stopped merge would, and names the one
// to merge again with the reason; the workstations after it merge all the same.
TEST_F(AuditMerge, AProgramTableThatCannotBePutInPlaceLeavesItsListNamed) {
    addProgramOne();
    for (const char* n : {"17", "18", "19"}) {
        result(QStringLiteral("HW%1.dbf").arg(n), {{"CPU", "586"}});
        text(QStringLiteral("FI%1.txt").arg(n), programList({{"ONE.EXE", 1, "C:\\"}}));
    }
    ASSERT_TRUE(QDir().mkdir(dataFile(QStringLiteral("FI18.dbf"))));  // no file can be renamed over it
    merge(QStringLiteral("Merge of audit data complete"),
          {QStringLiteral("FI18.txt: Cannot put FI18.dbf in place: "),
           QStringLiteral("HW18.dbf: kept, so that the next merge takes FI18.txt again")});

    for (const char* kept : {"FI18.txt", "HW18.dbf"})
        EXPECT_TRUE(inData(QString::fromLatin1(kept))) << kept;
    for (const char* gone : {"HW17.dbf", "FI17.txt", "HW19.dbf", "FI19.txt"})
        EXPECT_FALSE(inData(QString::fromLatin1(gone))) << gone;
    EXPECT_EQ(
        rows(QStringLiteral("WORKSTAT.DBF"), {"CPU"}, QStringLiteral("WS_NUM >= 17 .AND. WS_NUM <= 19")),
        (QStringList{"586", "586", "586"}));
    EXPECT_EQ(rows(QStringLiteral("ITEM.DBF"), {"WS_NUM"}, QStringLiteral("PRODUCT = \"One\"")),
              (QStringList{"17", "18", "19"}));

    // Once the way is clear, the list merges again without adding anything twice.
    ASSERT_TRUE(QDir().rmdir(dataFile(QStringLiteral("FI18.dbf"))));
    const QStringList audit = auditRows();
    merge();
    for (const char* gone : {"FI18.txt", "HW18.dbf"})
        EXPECT_FALSE(inData(QString::fromLatin1(gone))) << gone;
    EXPECT_EQ(table(QStringLiteral("FI18.dbf"), path() + QStringLiteral("/data"))->recordCount(), 1);
    EXPECT_EQ(auditRows(), audit);
}

// A merge killed before any one of its file steps, its rows all written, leaves what the next merge
// needs: run again, it gives the site an uninterrupted merge gives, and leaves nothing in data.
TEST_F(AuditMerge, AMergeKilledAtAnyFileStepGivesTheSameSiteWhenRunAgain) {
    auto prepare = [this] {
        add(QStringLiteral("PROGRAM.DBF"),
            {{{"FILE", "ONE.EXE"}, {"SIZE", "1"}, {"KEY", "ONE.EXE1"}, {"PROGRAM", "One"}, {"COMPANY", "A"}},
             {{"FILE", "TWO.EXE"},
              {"SIZE", "2"},
              {"KEY", "TWO.EXE2"},
              {"PROGRAM", "Two"},
              {"COMPANY", "B"}}});
        add(QStringLiteral("ITEM.DBF"),
            {{{"WS_NUM", "17"}, {"TYPE", "SOFTWARE"}, {"PRODUCT", "Gone App"}, {"SER_NUM", "NEW PROGRAM"}}});
        const Values stamp{{"AUDIT_DATE", "20261201"}, {"AUDIT_TIME", "09:15:00"}};
        result(QStringLiteral("HW17.dbf"), {{"CPU", "586"}, stamp[0], stamp[1]});
        text(QStringLiteral("FI17.txt"), programList({{"ONE.EXE", 1, "C:\\"}, {"TWO.EXE", 2, "C:\\"}}));
        result(QStringLiteral("SW17.dbf"), {{"FILE", "ONE.EXE"}, {"PROGRAM", "One"}}, "SWAUDIT.DBF");
        result(QStringLiteral("HW18.dbf"), {{"CPU", "Z80"}, stamp[0], stamp[1]});
        result(QStringLiteral("SW18.dbf"), {{"FILE", "TWO.EXE"}, {"PROGRAM", "Two"}}, "SWAUDIT.DBF");
        result(QStringLiteral("HW19.dbf"), {{"CPU", "386"}, stamp[0], stamp[1]});
        text(QStringLiteral("FI19.txt"), programList({{"TWO.EXE", 2, "C:\\"}}));
    };
    auto site = [this] {
        QStringList state;
        state << rows(QStringLiteral("WORKSTAT.DBF"), {"WS_NUM", "CPU"}, QStringLiteral("WS_NUM <= 21"))
              << rows(QStringLiteral("ITEM.DBF"), {"WS_NUM", "TYPE", "PRODUCT", "SER_NUM"})
              << rows(QStringLiteral("AUDIT.DBF"),
                      {"WS_NUM", "FIELD", "OLD_VALUE", "NEW_VALUE", "AUDIT_DATE", "AUDIT_TIME"});
        for (const char* fi : {"FI17.dbf", "FI19.dbf"})
            state << rows(QString::fromLatin1(fi), {"FILE", "SIZE"}, {}, path() + QStringLiteral("/data"));
        state << QDir(path() + QStringLiteral("/data")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        return state;
    };

    prepare();
    int stepCount = 0;
    ResultFileSteps::setTestHooks([&](int done) { stepCount = done + 1; }, {});
    merge();
    ResultFileSteps::setTestHooks({}, {});
    const QStringList whole = site();
    ASSERT_GE(stepCount, 8);

    for (int killedAt = 0; killedAt < stepCount; ++killedAt) {
        SCOPED_TRACE(killedAt);
        freshDirectory();
        prepare();
        const pid_t child = fork();
        if (child == 0) {
            ui::setMessageResponder([](const ui::MessageRequest&) -> ui::MsgButton { _exit(9); });
            // The steps stop before step `killedAt`; once the merge waits for them, it is killed.
            std::atomic<bool> held{false};
            ResultFileSteps::setTestHooks(
                [&](int done) {
                    if (done < killedAt)
                        return;
                    held = true;
                    for (;;)
                        ::pause();
                },
                [&] {
                    while (!held)
                        ::usleep(1000);
                    _exit(0);
                });
            // The window is not shown: a forked child has none of the painting threads.
            TfrmMerge form(nullptr, path());
            if (form.locked() && MergeAuditFiles(form))
                MergeWorkstationAudits(form);
            _exit(8);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        merge();
        EXPECT_EQ(site(), whole);
    }
}

}  // namespace
