// Edit a Data File on a real data directory: the chooser, viewing and editing modes, the filter (built
// from typed values through literals, or typed whole), and a change saved when another table is chosen.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>
#include <filesystem>

#include "admin/filter_build.h"
#include "admin/frm_edit_tables.h"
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
    QString total() { return window_->lblCount->text().section(" / ", 1); }

    QTemporaryDir dir_;
    std::filesystem::path root_;
    QString previous_;
    QPointer<TfrmEditTables> window_;
};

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
        messages.expect("Delete record?", ui::mbCancel).expect("Delete record?", ui::mbOK);
        window_->DBNavigator1->btnClick(TNavigateBtn::nbDelete);
        EXPECT_EQ(staffCount(), before);
        window_->DBNavigator1->btnClick(TNavigateBtn::nbDelete);
        EXPECT_TRUE(messages.allAnswered());
    }
    EXPECT_EQ(staffCount(), before - 1);
}

struct FilterCase {
    const char* what;
    QString condition;
    bool valid;
    int total;  // -1: every record
};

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
        const auto got = admin::conditionFor(*window_->Table1, c.field, c.op, c.value);
        ASSERT_EQ(got.has_value(), c.expected != nullptr);
        if (got) {
            EXPECT_EQ(*got, c.expected);
            EXPECT_TRUE(admin::conditionCompiles(*window_->Table1, *got));
        }
    }
    QString error;
    EXPECT_FALSE(admin::conditionFor(tasks, "WS_NUM", "=", "12 .OR. .T.", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(admin::conditionFor(tasks, "COMPLETED", ">=", "not a date"));
    const auto date = admin::conditionFor(tasks, "COMPLETED", ">=", "03/04/2024");
    ASSERT_TRUE(date);
    EXPECT_EQ(*date, R"(COMPLETED >= CTOD("03/04/2024"))");
    EXPECT_TRUE(admin::conditionCompiles(tasks, *date));
    EXPECT_FALSE(admin::conditionCompiles(tasks, "COMPLETED >="));
}

}  // namespace
