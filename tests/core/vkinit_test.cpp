// vkinit as a program: its command line, its refusals, and files that other xBase tools read with the
// dictionary's fields (Debian's python3-dbfread) and whose tags vkdb lists.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "core/data_dictionary.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int exitCode = -1;
    QString out, err;
};

RunResult run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

class Vkinit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        std::ofstream(passwordFile().toStdString()) << "Secret\n";
    }
    QString dir() const { return tmp_.filePath("velkor"); }
    QString passwordFile() const { return tmp_.filePath("password.txt"); }
    RunResult vkinit(QStringList args) const { return run(VKINIT_PATH, args); }
    QTemporaryDir tmp_;
};

TEST_F(Vkinit, CommandLine) {
    const struct {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{}, 2},
        {{"DIR"}, 2},                                 // no login
        {{"DIR", "--login"}, 2},                      // login without its value
        {{"DIR", "--login", "ADMIN", "--bogus"}, 2},  // unknown switch
        {{"DIR", "--login", "ADMIN"}, 1},             // no terminal for the password
        {{"DIR", "--login", "ADMIN", "--password-file", "/nonexistent/file"}, 1},
    };
    for (const auto& c : cases) {
        QStringList args = c.args;
        if (!args.isEmpty())
            args[0] = dir();
        const auto r = vkinit(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir() + "/WORKSTAT.DBF"));
    }
}

TEST_F(Vkinit, WritesOnceAndRefusesTheSecondTime) {
    const auto first = vkinit({dir(), "--login", "ADMIN", "--password-file", passwordFile(), "--demo"});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_FALSE(first.out.contains("Secret"));
    EXPECT_FALSE(first.err.contains("Secret"));
    const auto second = vkinit({dir(), "--login", "ADMIN", "--password-file", passwordFile()});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.err.contains("workstat.dbf")) << second.err.toStdString();
}

// Every table opens in python3-dbfread with the dictionary's fields, memo files included.
TEST_F(Vkinit, TablesOpenInDbfreadWithTheDictionaryFields) {
    ASSERT_EQ(vkinit({dir(), "--login", "ADMIN", "--password-file", passwordFile(), "--demo"}).exitCode, 0);
    const char* script = R"(
import json, os, sys
from dbfread import DBF
out = {}
for name in sorted(os.listdir(sys.argv[1])):
    if name.lower().endswith('.dbf'):
        table = DBF(os.path.join(sys.argv[1], name), load=True)
        out[name] = {'fields': [[f.name, f.type, f.length, f.decimal_count] for f in table.fields],
                     'records': len(table.records)}
print(json.dumps(out))
)";
    const auto r = run("/usr/bin/python3", {"-c", script, dir()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto tables = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(tables.size(), static_cast<qsizetype>(core::dataDictionary().size()));
    for (const auto& spec : core::dataDictionary()) {
        SCOPED_TRACE(spec.fileName);
        const auto table = tables.value(QString::fromStdString(spec.fileName)).toObject();
        const auto fields = table.value("fields").toArray();
        ASSERT_EQ(fields.size(), static_cast<qsizetype>(spec.fields.size()));
        for (size_t i = 0; i < spec.fields.size(); ++i) {
            const auto f = fields[static_cast<qsizetype>(i)].toArray();
            const auto& want = spec.fields[i];
            EXPECT_EQ(f[0].toString().toStdString(), want.name);
            EXPECT_EQ(f[1].toString().toStdString(), std::string(1, want.type)) << want.name;
            EXPECT_EQ(f[2].toInt(), want.width) << want.name;
            EXPECT_EQ(f[3].toInt(), want.decimals) << want.name;
        }
    }
    EXPECT_GE(tables.value("TASKS.DBF").toObject().value("records").toInt(), 3) << "memos read too";
}

// vkdb info lists every tag of a table with its key expression.
TEST_F(Vkinit, VkdbShowsEveryTagWithItsExpression) {
    ASSERT_EQ(vkinit({dir(), "--login", "ADMIN", "--password-file", passwordFile()}).exitCode, 0);
    for (const auto& spec : core::dataDictionary()) {
        if (spec.tags.empty())
            continue;
        SCOPED_TRACE(spec.fileName);
        const auto r = run(VKDB_PATH, {"info", dir() + "/" + QString::fromStdString(spec.fileName)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const auto lines = r.out.split('\n');
        for (const auto& tag : spec.tags) {
            const bool listed = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                return line.contains(QString::fromStdString(tag.name), Qt::CaseInsensitive) &&
                       line.contains(QString::fromStdString(tag.key));
            });
            EXPECT_TRUE(listed) << tag.name << " = " << tag.key << "\n" << r.out.toStdString();
        }
    }
}

// vkdb reindex takes the dictionary's tags for a table whose index file is missing or unreadable.
TEST_F(Vkinit, VkdbReindexRecoversALostIndexFromTheDictionary) {
    ASSERT_EQ(vkinit({dir(), "--login", "ADMIN", "--password-file", passwordFile()}).exitCode, 0);
    const QString item = dir() + "/ITEM.DBF";
    const QString purchase = dir() + "/PURCHASE.DBF";
    ASSERT_TRUE(fs::remove((dir() + "/ITEM.CDX").toStdString()));
    std::ofstream((dir() + "/PURCHASE.CDX").toStdString(), std::ios::trunc) << "not an index";
    for (const QString& table : {item, purchase}) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_NE(run(VKDB_PATH, {"check", table}).exitCode, 0);
        const auto r = run(VKDB_PATH, {"reindex", table});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const auto check = run(VKDB_PATH, {"check", table});
        EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
        const auto spec = core::tableSpec(QFileInfo(table).fileName().toStdString());
        EXPECT_TRUE(check.out.contains(QStringLiteral("OK: %1 tags").arg(spec.tags.size())))
            << check.out.toStdString();
    }
}

}  // namespace
