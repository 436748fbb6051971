// A new data directory as vkinit writes it: every table of the dictionary with its files and the
// records a new installation needs, the refusals, and the administrator's password.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

#include "core/data_dictionary.h"
#include "core/new_data_directory.h"
#include "core/password.h"
#include "core/staff_password.h"
#include "platform/fts/fts.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/file_names.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

std::unique_ptr<xbase::Table> openTable(const fs::path& dir, const std::string& name) {
    return xbase::Table::open((dir / name).string());
}

class NewDataDirectory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        xbase::setDeleted(true);
        xbase::setExact(true);
        xbase::CdxIndexSet::registerFactory();
    }
    void SetUp() override { ASSERT_TRUE(tmp_.isValid()); }
    fs::path dir() const { return fs::path(tmp_.path().toStdString()) / "velkor"; }
    static core::NewDataDirectoryOptions options(bool demo = false) {
        core::NewDataDirectoryOptions o;
        o.administrator = {"ADMIN", "Secret", "Administrator"};
        o.demo = demo;
        return o;
    }
    QTemporaryDir tmp_;
};

TEST_F(NewDataDirectory, WritesEveryTableWithItsFilesAndTags) {
    core::createDataDirectory(dir(), options());
    EXPECT_TRUE(fs::is_directory(dir() / "data"));
    for (const auto& name : listing(dir()))
        EXPECT_EQ(name.rfind(".vkinit", 0), std::string::npos) << name;

    for (const auto& spec : core::dataDictionary()) {
        SCOPED_TRACE(spec.fileName);
        ASSERT_TRUE(fs::exists(dir() / spec.fileName)) << "spelled as the program spells it";
        auto table = openTable(dir(), spec.fileName);
        ASSERT_EQ(table->fields().size(), spec.fields.size());
        for (size_t i = 0; i < spec.fields.size(); ++i) {
            const auto& stored = table->fields()[i];
            const auto& wanted = spec.fields[i];
            EXPECT_EQ(stored.name, wanted.name);
            EXPECT_EQ(stored.type, wanted.type) << wanted.name;
            EXPECT_EQ(stored.width, wanted.width) << wanted.name;
            EXPECT_EQ(stored.decimals, wanted.decimals) << wanted.name;
        }
        EXPECT_EQ(!table->memoPath().empty() && fs::exists(table->memoPath()), spec.hasMemo());
        if (spec.tags.empty()) {
            EXPECT_FALSE(xbase::fileExists(table->indexPath().string()));
            continue;
        }
        ASSERT_TRUE(fs::exists(table->indexPath()));
        const auto tags = xbase::CdxIndexSet::readTagSpecs(table->indexPath());
        ASSERT_EQ(tags.size(), spec.tags.size());
        // The index file keeps its tag directory in name order.
        for (const auto& wanted : spec.tags) {
            const auto found = std::find_if(tags.begin(), tags.end(), [&](const xbase::TagSpec& t) {
                return QString::fromStdString(t.name).compare(QString::fromStdString(wanted.name),
                                                              Qt::CaseInsensitive) == 0;
            });
            ASSERT_NE(found, tags.end()) << wanted.name;
            EXPECT_EQ(found->key, wanted.key);
            EXPECT_EQ(found->descending, wanted.descending) << wanted.name;
            // Every key compiles against its table.
            EXPECT_NO_THROW(table->compile(wanted.key)) << wanted.key;
        }
    }
}

TEST_F(NewDataDirectory, HoldsOnlyTheRecordsANewInstallationNeeds) {
    core::createDataDirectory(dir(), options());
    const std::set<std::string> oneRecord{"CONFIG.DBF",   "NCONFIG.DBF", "USERFLDS.DBF", "AUDITCFG.DBF",
                                          "LASTWS.DBF",   "Last.Dbf",    "LASTPO.DBF",   "WORKSTAT.DBF",
                                          "Nodescan.dbf", "STAF.DBF"};
    // The graph and report catalogues ship with their rows.
    uint32_t graphs = 0, reports = 0;
    for (const auto& record : core::initialRecords()) {
        graphs += record.table == "GRAPHS.DBF";
        reports += record.table == "Reports.dbf";
    }
    EXPECT_GT(graphs, 30u);
    EXPECT_EQ(reports, 6u);
    for (const auto& spec : core::dataDictionary())
        EXPECT_EQ(openTable(dir(), spec.fileName)->physicalCount(), spec.fileName == "GRAPHS.DBF"    ? graphs
                                                                    : spec.fileName == "Reports.dbf" ? reports
                                                                    : oneRecord.count(spec.fileName) ? 1u
                                                                                                     : 0u)
            << spec.fileName;

    const auto firstValue = [&](const char* table, const char* field) {
        auto t = openTable(dir(), table);
        t->top();
        return t->getString(t->requireField(field));
    };
    EXPECT_EQ(firstValue("WORKSTAT.DBF", "WS_NUM"), "999999");
    EXPECT_EQ(firstValue("LASTWS.DBF", "LASTWS"), "1");
    EXPECT_EQ(firstValue("Last.Dbf", "LAST"), "0");
    EXPECT_EQ(firstValue("LASTPO.DBF", "LASTPO"), "0");
    EXPECT_EQ(firstValue("CONFIG.DBF", "NEWLOGIN"), "F");
    EXPECT_EQ(firstValue("Nodescan.dbf", "DATE"), "") << "the schedule plans nothing";
    EXPECT_EQ(firstValue("Nodescan.dbf", "MONDAY"), "F");

    auto staff = openTable(dir(), "STAF.DBF");
    staff->top();
    EXPECT_EQ(staff->getString(staff->requireField("LOGIN")), "ADMIN");
    EXPECT_EQ(staff->getString(staff->requireField("NAME")), "Administrator");
    for (const char* right : {"INVENTORY", "AUDITING", "PURCHASING", "HELPDESK", "TRAINING", "LIBRARY",
                              "REPORTING", "ADMINISTRA"})
        EXPECT_EQ(staff->getString(staff->requireField(right)), "1") << right;
    const auto stored = QString::fromStdString(staff->getString(staff->requireField("PASSWORD")));
    EXPECT_TRUE(core::isPasswordHash(stored)) << "never the password itself";
    EXPECT_EQ(core::checkPassword("secret", stored), core::PasswordCheck::Right);
}

TEST_F(NewDataDirectory, DemonstrationHasSampleRows) {
    core::createDataDirectory(dir(), options(true));
    EXPECT_GE(openTable(dir(), "WORKSTAT.DBF")->physicalCount(), 4u);
    EXPECT_GE(openTable(dir(), "TASKS.DBF")->physicalCount(), 3u);
    EXPECT_GE(openTable(dir(), "STAF.DBF")->physicalCount(), 2u);
    auto last = openTable(dir(), "Last.Dbf");
    last->top();
    EXPECT_EQ(last->getString(0), "3") << "the next work order follows the samples";
}

// The work orders' full-text index is there from the start, one entry per work order, so the first
// save of a work order finds an index to update and the samples can be searched.
TEST_F(NewDataDirectory, HasAWorkOrderIndexWithAnEntryPerWorkOrder) {
    for (const bool demo : {false, true}) {
        SCOPED_TRACE(demo ? "demonstration" : "new installation");
        fs::remove_all(dir());
        core::createDataDirectory(dir(), options(demo));
        const std::string index = (dir() / "tasks.ia").string();
        const int handle = fts::FtsOpen(index.c_str(), fts::FtsModeSearch, 0);
        ASSERT_GE(handle, 0);
        EXPECT_EQ(fts::FtsNumRecs(handle), static_cast<int>(openTable(dir(), "TASKS.DBF")->physicalCount()));
        if (demo) {
            ASSERT_EQ(fts::FtsSet(handle, "printer jams"), 1);
            EXPECT_EQ(fts::FtsNextRec(handle), 1);  // TASK and DESCRIPT of the first sample
            EXPECT_EQ(fts::FtsNextRec(handle), 0);
        }
        EXPECT_EQ(fts::FtsClose(handle), 0);
    }
}

TEST_F(NewDataDirectory, RefusesAnExistingDataDirectoryAndWritesNothing) {
    for (const char* existing :
         {"workstat.dbf", "WORKSTAT.DBF", "WorkStat.Dbf", "staf.cdx", "Last.dbf", "data", "Tasks.IA"}) {
        SCOPED_TRACE(existing);
        fs::remove_all(dir());
        fs::create_directories(dir());
        std::ofstream(dir() / existing) << "keep me";
        const auto before = listing(dir());
        EXPECT_THROW(core::createDataDirectory(dir(), options()), core::NewDataDirectoryError);
        EXPECT_EQ(listing(dir()), before);
        std::ifstream in(dir() / existing);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "keep me");
    }
}

TEST_F(NewDataDirectory, RefusesAnAdministratorThatCannotBeStored) {
    const struct {
        const char* login;
        const char* password;
        const char* name;
    } cases[] = {
        {"", "secret", "Administrator"},
        {"   ", "secret", "Administrator"},
        {" ADMIN", "secret", "Administrator"},
        {"ADMINISTRATOR123", "secret", "Administrator"},  // 16 characters
        {"ADMIN", "", "Administrator"},
        {"ADMIN", "secret", "A name that is longer than thirty"},
    };
    for (const auto& c : cases) {
        auto o = options();
        o.administrator = {c.login, c.password, c.name};
        EXPECT_THROW(core::createDataDirectory(dir(), o), core::NewDataDirectoryError)
            << c.login << "/" << c.name;
        EXPECT_FALSE(fs::exists(dir())) << "nothing written";
    }
}

// The login's check: an older clear-text password is accepted once and replaced by its one-way form.
TEST_F(NewDataDirectory, LoginReplacesAnOlderClearTextPassword) {
    core::createDataDirectory(dir(), options());
    auto staff = openTable(dir(), "STAF.DBF");
    staff->top();
    const int password = staff->requireField("PASSWORD");
    staff->putString(password, "oldpass");
    staff->flush();

    EXPECT_FALSE(core::verifyStaffPassword(*staff, "WRONG"));
    EXPECT_EQ(staff->getString(password), "oldpass") << "a wrong password changes nothing";

    EXPECT_TRUE(core::verifyStaffPassword(*staff, "OLDPASS"));
    auto other = openTable(dir(), "STAF.DBF");  // what every other user reads now
    other->top();
    const auto stored = QString::fromStdString(other->getString(password));
    EXPECT_TRUE(core::isPasswordHash(stored));
    EXPECT_TRUE(core::verifyStaffPassword(*other, "oldpass"));
    EXPECT_FALSE(core::verifyStaffPassword(*other, "OLDPAS"));
    EXPECT_EQ(QString::fromStdString(other->getString(password)), stored)
        << "the stored form is replaced once";

    other->putString(password, "");
    other->flush();
    EXPECT_TRUE(core::verifyStaffPassword(*other, "")) << "an empty password admits the login ID alone";
}

// A staff record another user holds locked: the login is accepted, the clear text stays until the
// next login.
TEST_F(NewDataDirectory, LoginWithALockedStaffRecordKeepsTheClearTextForLater) {
    core::createDataDirectory(dir(), options());
    auto editor = openTable(dir(), "STAF.DBF");
    editor->top();
    const int password = editor->requireField("PASSWORD");
    editor->putString(password, "oldpass");
    editor->flush();
    ASSERT_TRUE(editor->lockCurrent());

    auto login = openTable(dir(), "STAF.DBF");
    login->top();
    EXPECT_TRUE(core::verifyStaffPassword(*login, "oldpass"));
    login->refresh();
    EXPECT_EQ(login->getString(password), "oldpass");

    editor->unlockAll();
    EXPECT_TRUE(core::verifyStaffPassword(*login, "oldpass"));
    login->refresh();
    EXPECT_TRUE(core::isPasswordHash(QString::fromStdString(login->getString(password))));
}

}  // namespace
