// The software lists: program keys and the uniqueness checks of the editors, record locks, moving an
// unidentified file into a list, and the rebuild of the unidentified list from the program lists.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <memory>

#include "core/data_dictionary.h"
#include "core/main_form_commands.h"
#include "core/new_data_directory.h"
#include "inventory/software_list.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/xbase/error.h"
#include "tests/inventory/inv_fixture.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scripted_messages.h"

using namespace inventory;

namespace {

using Row = std::vector<std::pair<const char*, QString>>;

class SoftwareLists : public ::testing::Test {
public:
    void SetUp() override { freshDirectory(); }
    // Starts over on a new data directory.
    void freshDirectory() {
        dir_ = std::make_unique<invfixture::InventoryDirectory>();
        setSoftwareDataDirectory(path());
    }
    QString path() const { return dir_->path(); }
    void TearDown() override { setSoftwareDataDirectory(QStringLiteral(".\\")); }

    std::unique_ptr<data::TTable> table(const QString& name, const QString& directory = {}) {
        auto t = std::make_unique<data::TTable>();
        t->setDatabaseName(directory.isEmpty() ? path() : directory);
        t->setTableName(name);
        t->open();
        return t;
    }
    void add(const QString& name, const std::vector<Row>& rows, const QString& directory = {}) {
        auto t = table(name, directory);
        for (const Row& row : rows) {
            t->append();
            for (const auto& [field, value] : row)
                t->fieldByName(QString::fromLatin1(field))->setAsString(value);
            t->post();
        }
    }
    QStringList rows(const QString& name, const QStringList& fields) {
        QStringList out;
        auto t = table(name);
        for (t->first(); !t->eof(); t->next()) {
            QStringList values;
            for (const QString& f : fields)
                values << t->fieldByName(f)->asString().trimmed();
            out << values.join(QLatin1Char('|'));
        }
        out.sort();
        return out;
    }
    // A workstation's program list in the data subdirectory.
    void programList(const char* fileName, const QStringList& files) {
        const QString audits = path() + QStringLiteral("/data");
        QDir().mkpath(audits);
        xbase::TableSpec spec = core::tableSpec("FI.DBF");
        spec.fileName = fileName;
        core::createTable(audits.toStdString(), spec);
        std::vector<Row> records;
        for (const QString& f : files)
            records.push_back({{"FILE", f}, {"PATH", QStringLiteral("C:\\APPS")}});
        add(QString::fromLatin1(fileName), records, audits);
    }

    std::unique_ptr<invfixture::InventoryDirectory> dir_;
};

TEST(ProgramKey, IsTheFileFollowedByTheSizeAsAWholeNumber) {
    const struct {
        const char* file;
        const char* size;
        bool ok;
        const char* key;
    } cases[] = {{"NOTEPAD.EXE", "", true, "NOTEPAD.EXE0"},
                 {"NOTEPAD.EXE ", "00123", true, "NOTEPAD.EXE123"},
                 {"CALC.EXE", "999999999", true, "CALC.EXE999999999"},
                 {"CALC.EXE", "12a", false, ""}};
    for (const auto& c : cases) {
        QString key;
        EXPECT_EQ(programKey(QString::fromLatin1(c.file), QString::fromLatin1(c.size), key), c.ok) << c.size;
        if (c.ok) {
            EXPECT_EQ(key, QString::fromLatin1(c.key));
        }
    }
}

TEST_F(SoftwareLists, ProgramEditorRefusesTakenNamesAndKeys) {
    add(QStringLiteral("PROGRAM.DBF"),
        {{{"FILE", "NOTEPAD.EXE"}, {"PROGRAM", "Notepad"}, {"SIZE", "123"}, {"KEY", "NOTEPAD.EXE123"}}});
    const struct {
        const char* label;
        const char* file;
        const char* program;
        const char* size;
        const char* refusal;  // nullptr: accepted
        const char* key;
    } cases[] = {
        {"same file and size", "NOTEPAD.EXE", "Editor", "00123",
         "File and Size combination are already in use", ""},
        {"same program in other case", "NEW.EXE", "NOTEPAD", "1",
         "That Program Description is already in use", ""},
        {"empty file", "", "Editor", "1", "Filename cannot be left blank", ""},
        {"empty program", "X.EXE", " ", "1", "Program cannot be left blank", ""},
        {"same file, another size", "NOTEPAD.EXE", "Notepad 2", "456", nullptr, "NOTEPAD.EXE456"},
        {"empty size", "WORD.EXE", "Word", "", nullptr, "WORD.EXE0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedMessages messages;
        if (c.refusal)
            messages.expect(QString::fromLatin1(c.refusal));
        ModalDriver driver;
        driver.next<TfrmEditProgram>([&](TfrmEditProgram& f) {
            f.edtFile->setText(QString::fromLatin1(c.file));
            f.edtProgram->setText(QString::fromLatin1(c.program));
            f.edtSize->setText(QString::fromLatin1(c.size));
            f.btnOK->click();
            if (c.refusal) {
                EXPECT_TRUE(f.isVisible());
                f.btnCancel->click();
            }
        });
        const quint32 recno = AddProgram(nullptr, {});
        EXPECT_TRUE(messages.allAnswered());
        if (c.refusal) {
            EXPECT_EQ(recno, 0u);
        } else {
            ASSERT_GT(recno, 0u);
            auto t = table(QStringLiteral("PROGRAM.DBF"));
            ASSERT_TRUE(t->gotoRecord(recno));
            EXPECT_EQ(t->fieldByName(QStringLiteral("KEY"))->asString().trimmed(),
                      QString::fromLatin1(c.key));
        }
    }
    // Editing a program to its own name and key is no clash; its record lock is gone afterwards.
    ModalDriver driver;
    driver.next<TfrmEditProgram>([](TfrmEditProgram& f) { f.btnOK->click(); });
    EXPECT_TRUE(EditProgram(nullptr, 1));
    auto t = table(QStringLiteral("PROGRAM.DBF"));
    ASSERT_TRUE(t->gotoRecord(1));
    EXPECT_TRUE(t->tryEdit());
    t->cancel();
}

TEST_F(SoftwareLists, ExcludeEditorAndLocks) {
    add(QStringLiteral("EXCLUDE.DBF"), {{{"FILE", "setup.exe"}}});
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("That Exclude File is already in use"));
        ModalDriver driver;
        driver.next<TfrmEditExclude>([](TfrmEditExclude& f) {
            f.edtFile->setText(QStringLiteral("SETUP.EXE"));
            f.btnOK->click();
            f.btnCancel->click();
        });
        EXPECT_EQ(AddExclude(nullptr, {}), 0u);
    }
    auto other = table(QStringLiteral("EXCLUDE.DBF"));
    other->first();
    other->edit();
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Record is currently in use. Please try later.."));
    EXPECT_FALSE(EditExclude(nullptr, other->recNo()));
    other->cancel();
    EXPECT_EQ(rows(QStringLiteral("EXCLUDE.DBF"), {QStringLiteral("FILE")}), QStringList{"setup.exe"});
}

TEST_F(SoftwareLists, MovingAnUnidentifiedFileKeepsItWhenCancelled) {
    add(QStringLiteral("UNIDENT.DBF"), {{{"WS_NUM", "17"}, {"FILE", "TOOL.EXE"}, {"PATH", "C:\\T"}}});
    auto* window = new TfrmSoftList;
    window->rbUnidentified->click();
    EXPECT_FALSE(window->btnAdd->isEnabled());
    EXPECT_TRUE(window->actMoveToPrograms->isEnabled());
    EXPECT_EQ(window->tblUnident->fieldByName(QStringLiteral("Name"))->asString().trimmed(),
              QStringLiteral("Robin Baker"));
    {
        ModalDriver driver;
        driver.next<TfrmEditProgram>([](TfrmEditProgram& f) {
            EXPECT_EQ(f.edtFile->text(), QStringLiteral("TOOL.EXE"));
            f.btnCancel->click();
        });
        window->moveToPrograms();
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(window->tblUnident->recordCount(), 1);
    ModalDriver driver;
    driver.next<TfrmEditExclude>([](TfrmEditExclude& f) { f.btnOK->click(); });
    window->moveToExcluded();
    EXPECT_EQ(window->tblUnident->recordCount(), 0);
    EXPECT_EQ(rows(QStringLiteral("EXCLUDE.DBF"), {QStringLiteral("FILE")}), QStringList{"TOOL.EXE"});
    window->close();
}

TEST_F(SoftwareLists, ListWindowDeletesOnlyWhenConfirmedAndFreeRecords) {
    add(QStringLiteral("EXCLUDE.DBF"), {{{"FILE", "A.EXE"}}, {{"FILE", "B.EXE"}}});
    auto* window = new TfrmSoftList;
    window->rbExcluded->click();
    EXPECT_TRUE(window->btnDelete->isEnabled());
    EXPECT_FALSE(window->actMoveToPrograms->isEnabled());
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Delete record?"), ui::mbCancel);
        window->btnDeleteClick();
    }
    EXPECT_EQ(window->tblExclude->recordCount(), 2);
    auto other = table(QStringLiteral("EXCLUDE.DBF"));
    ASSERT_TRUE(other->gotoRecord(window->tblExclude->recNo()));
    other->edit();
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Record is currently in use. Please try later.."));
        window->btnDeleteClick();
    }
    other->cancel();
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Delete record?"), ui::mbOK);
        window->btnDeleteClick();
    }
    EXPECT_EQ(rows(QStringLiteral("EXCLUDE.DBF"), {QStringLiteral("FILE")}), QStringList{"B.EXE"});
    window->close();
}

TEST_F(SoftwareLists, RebuildListsWhatNoListIdentifies) {
    struct Case {
        const char* label;
        std::function<void(SoftwareLists&)> setup;
        QStringList expected;
        QStringList unreadable;
    };
    const Case cases[] = {
        {"identified by name in either list, any case",
         [](SoftwareLists& t) {
             t.add(QStringLiteral("PROGRAM.DBF"), {{{"FILE", "WORD.EXE"}, {"PROGRAM", "Word"}}});
             t.add(QStringLiteral("EXCLUDE.DBF"), {{{"FILE", "game.exe"}}});
             t.programList("fi17.dbf", {"NOTEPAD.EXE", "word.exe", "GAME.EXE"});
             t.programList("FI18.DBF", {"calc.exe"});
         },
         {"17|NOTEPAD.EXE|C:\\APPS", "18|calc.exe|C:\\APPS"},
         {}},
        {"no program lists leave an empty list",
         [](SoftwareLists& t) {
             t.add(QStringLiteral("UNIDENT.DBF"), {{{"WS_NUM", "5"}, {"FILE", "OLD.EXE"}}});
         },
         {},
         {}},
        {"a list without a number in its name is left out",
         [](SoftwareLists& t) {
             t.programList("fiX.dbf", {"STRAY.EXE"});
             t.programList("fi9.dbf", {"NINE.EXE"});
         },
         {"9|NINE.EXE|C:\\APPS"},
         {"fiX.dbf"}},
        {"a list of workstation 0 is left out",
         [](SoftwareLists& t) {
             t.programList("fi0.dbf", {"ZERO.EXE"});
             t.programList("fi9.dbf", {"NINE.EXE"});
         },
         {"9|NINE.EXE|C:\\APPS"},
         {"fi0.dbf"}},
        {"a long name listed over two rows is one program; a row without a name is none",
         [](SoftwareLists& t) {
             t.programList("fi20.dbf", {});
             t.add(QStringLiteral("fi20.dbf"),
                   {{{"FILE", "VERYLONGPROGRA"}, {"SIZE", "MNAME.EXE"}},
                    {{"SIZE", " 1234"}, {"PATH", "C:\\LONG\\"}},
                    {{"SIZE", " 99"}, {"PATH", "C:\\NONAME\\"}},
                    {{"FILE", "SHORT.EXE"}, {"SIZE", " 5"}, {"PATH", "C:\\"}}},
                   t.path() + QStringLiteral("/data"));
         },
         {"20|SHORT.EXE|C:\\", "20|VERYLONGPROGRA|C:\\LONG\\"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        freshDirectory();
        c.setup(*this);
        EXPECT_EQ(BuildUnidentifiedList(path()), c.unreadable);
        EXPECT_EQ(rows(QStringLiteral("UNIDENT.DBF"),
                       {QStringLiteral("WS_NUM"), QStringLiteral("FILE"), QStringLiteral("PATH")}),
                  c.expected);
    }
}

TEST_F(SoftwareLists, RebuildNeedsTheListToItself) {
    add(QStringLiteral("UNIDENT.DBF"), {{{"WS_NUM", "5"}, {"FILE", "OLD.EXE"}}});
    programList("fi17.dbf", {"NEW.EXE"});
    auto open = table(QStringLiteral("UNIDENT.DBF"));  // a list window elsewhere
    EXPECT_THROW(BuildUnidentifiedList(path()), xbase::LockError);
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("close every software list window"));
        CreateUnidentifiedList(nullptr);
        EXPECT_TRUE(messages.allAnswered());
    }
    open.reset();
    EXPECT_EQ(rows(QStringLiteral("UNIDENT.DBF"), {QStringLiteral("FILE")}), QStringList{"OLD.EXE"});
    core::MainFormCommands commands;
    registerSoftwareLists(commands, path());
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Done, Select \"Audited Software List\" to view"));
    commands.procedures.at(QStringLiteral("CreateUnidentifiedList"))(nullptr);
    EXPECT_EQ(rows(QStringLiteral("UNIDENT.DBF"), {QStringLiteral("FILE")}), QStringList{"NEW.EXE"});
}

}  // namespace
