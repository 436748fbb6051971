// Define Tables: the rights rule per table, the input-box tables (add, edit, delete, locks), the record
// dialogs (course duplicates, vendor web site), the hooks of other modules' editors, and the staff
// editor (levels, Copy Security, password, notify options, read-only administrators).

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>

#include <QTest>
#include "admin/code_dialogs.h"
#include "admin/define_context.h"
#include "admin/frm_def_staf.h"
#include "admin/frm_def_table.h"
#include "core/new_data_directory.h"
#include "core/password.h"
#include "platform/data/table.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/grid.h"
#include "platform/ui/lookup_combo.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "tests/support/lock_holder_process.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scripted_messages.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;
using admin::DefineTablesContext;

// Types into a data-aware edit as a user does (the record goes into edit, the field takes the text).
void typeInto(QLineEdit* edit, const QString& text) {
    // Selecting all first makes the typed text replace what the edit already holds instead of
    // being inserted at the cursor.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Each test gets a fresh data directory in a temporary folder, created with an ADMIN login, and
// installs the matching context as the global define context before any window opens. TearDown
// clears the registered editor hooks, so one test's lambdas are gone before the next test starts.
class DefineTables : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // With this set, the deletion test expects a deleted record to drop out of what values()
        // lists.
        xbase::setDeleted(true);  // as the program runs
        root_ = std::filesystem::path(dir_.path().toStdString()) / "data";
        // The new directory gets the administrator login; that administrator is STAF.DBF record 1,
        // and the staff fixture numbers its own records from there.
        core::createDataDirectory(root_, {{"ADMIN", "secret"}, false});
        context_.dataDirectory = QString::fromStdString(root_.string());
        context_.loginId = "ADMIN";
        // OpenDefineTable is handed context_ directly, while the record-dialog functions take no
        // context argument. Tests therefore change context_.rights for the window and
        // defineContext() for the dialogs.
        admin::defineContext() = context_;
    }
    void TearDown() override { admin::defineTablesHooks() = {}; }

    std::string path(const char* file) const { return (root_ / file).string(); }
    // Appends through the xbase layer, bypassing any window, so tables are seeded before they
    // open. Calls add records at the end, giving record numbers 1, 2, 3 in call order, which the
    // gotoRecord calls below rely on.
    void add(const char* file, const Values& values) {
        auto t = xbase::Table::open(path(file));
        core::appendRecord(*t, values);
    }
    // Every live value of one field, in record order.
    QStringList values(const char* file, const char* field) {
        // A separate cursor reads what has actually been stored in the file, not what a window's
        // own table may still hold unposted.
        data::TTable t;
        t.setDatabaseName(context_.dataDirectory);
        t.setTableName(file);
        t.open();
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << t.fieldByName(field)->asString().trimmed();
        return out;
    }
    // OpenDefineTable runs before reset(), so the previous window is destroyed only once the new
    // one exists; a loop over cases keeps one window alive at a time. The index picks the table by
    // its place in the window's list.
    TfrmDefTable* open(int index) {
        window_.reset(admin::OpenDefineTable(nullptr, index, context_));
        return window_.get();
    }

    QTemporaryDir dir_;
    std::filesystem::path root_;
    DefineTablesContext context_;
    std::unique_ptr<TfrmDefTable> window_;
};

// --- rights ---

struct RightsCase {
    const char* what;
    std::array<unsigned char, 8>
        rights;  // Inventory, Auditing, Purchasing, Helpdesk, Training, Library, Reporting, Admin
    int table;
    bool add, edit, del;
};

// The staff tests below show how levels read: 0 and 1 are full access, 2 is read only, 3 is no
// access. For locations, Inventory 2 with Training 3 enables nothing, while Training 1 enables all
// three buttons. A full level in one of the table's modules therefore outweighs read only in
// another.
TEST_F(DefineTables, RightsRuleTakesTheBestLevelAmongTheTablesModules) {
    // Read only does not give every table the same buttons: the components and solutions rows
    // expect Edit alone, while the locations and priorities rows expect nothing at all.
    const RightsCase cases[] = {
        {"components, inventory read only", {2, 1, 3, 1, 3, 1, 1, 3}, 0, false, true, false},
        {"locations, inventory read only", {2, 1, 3, 1, 3, 1, 1, 3}, 3, false, false, false},
        {"locations, training full", {2, 1, 3, 1, 1, 1, 1, 3}, 3, true, true, true},
        {"staff, no administration", {1, 1, 1, 1, 1, 1, 1, 3}, 6, false, false, false},
        {"staff, stored 0 is full access", {0, 0, 0, 0, 0, 0, 0, 0}, 6, true, true, true},
        {"solutions, help desk read only", {3, 3, 3, 2, 3, 3, 3, 3}, 9, false, true, false},
        {"priorities, administration read only", {1, 1, 1, 1, 1, 1, 1, 2}, 8, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        context_.rights = c.rights;
        TfrmDefTable* w = open(c.table);
        EXPECT_EQ(w->btnAdd->isEnabled(), c.add);
        EXPECT_EQ(w->btnEdit->isEnabled(), c.edit);
        EXPECT_EQ(w->btnDelete->isEnabled(), c.del);
    }
}

// --- input-box tables ---

TEST_F(DefineTables, InputBoxAddsEvenAnEmptyValueAndEditsTheCurrentOne) {
    // Index 3 opens the locations table; the one seeded record is record 1.
    add("LOCATION.DBF", {{"LOCATION", "BASEMENT"}});
    TfrmDefTable* w = open(3);
    // Each next<> handler must be queued before the click that shows its dialog, because the click
    // blocks in the modal box until the handler answers it.
    ModalDriver driver;
    driver.next<QInputDialog>([](QInputDialog& box) {
        EXPECT_EQ(box.windowTitle(), "Add Location");
        EXPECT_EQ(box.labelText(), "New Location Name:");
        box.setTextValue("Annex");
        box.accept();
    });
    w->btnAddClick();
    // Accepting without typing still appends a record; its empty value is the third entry in the
    // expected list.
    driver.next<QInputDialog>([](QInputDialog& box) { box.accept(); });
    w->btnAddClick();
    EXPECT_EQ(values("LOCATION.DBF", "LOCATION"), QStringList({"BASEMENT", "Annex", ""}));

    // Edit works on the table's current record, so the cursor is put on record 1 first; the box
    // then opens showing BASEMENT.
    w->currentTable()->gotoRecord(1);
    driver.next<QInputDialog>([](QInputDialog& box) {
        EXPECT_EQ(box.windowTitle(), "Edit Location");
        EXPECT_EQ(box.textValue(), "BASEMENT");
        box.setTextValue("Cellar");
        box.accept();
    });
    w->btnEditClick();
    // done() confirms that every queued handler ran, that is, that the edit box really opened.
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(values("LOCATION.DBF", "LOCATION").first(), "Cellar");

    // The box takes no more characters than LOCATION holds (15): what is typed is what is stored.
    driver.next<QInputDialog>([](QInputDialog& box) {
        auto* edit = box.findChild<QLineEdit*>();
        ASSERT_TRUE(edit);
        edit->clear();
        // Of the 25 characters typed, only the first 15 are taken: 'Building Seven ' with its
        // trailing space. That value trims to Building Seven once it is stored.
        QTest::keyClicks(edit, "Building Seven North Wing");
        EXPECT_EQ(box.textValue(), "Building Seven ");
        box.accept();
    });
    w->btnAddClick();
    EXPECT_EQ(values("LOCATION.DBF", "LOCATION").last(), "Building Seven");
}

TEST_F(DefineTables, DeleteAsksAndReleasesTheLockEitherWay) {
    // Two records are seeded so that, after record 1 is deleted, LAN2 remaining shows that only
    // the current record went.
    add("NETWORK.DBF", {{"NETWORK", "LAN1"}});
    add("NETWORK.DBF", {{"NETWORK", "LAN2"}});
    TfrmDefTable* w = open(4);
    w->currentTable()->gotoRecord(1);
    {
        // The block limits the scripted Cancel answer to this one click.
        ScriptedMessages messages;
        messages.expect("Delete record?", ui::mbCancel);
        w->btnDeleteClick();
    }
    // Another cursor can lock the record again: the cancelled deletion left no lock behind.
    data::TTable other;
    other.setDatabaseName(context_.dataDirectory);
    other.setTableName("NETWORK.DBF");
    other.open();
    other.gotoRecord(1);
    // tryEdit can only succeed if the record lock is free; a lock left behind by the cancelled
    // Delete would make it fail.
    EXPECT_TRUE(other.tryEdit());
    // cancel() releases this cursor's lock again, so the window's second Delete can take it.
    other.cancel();
    {
        ScriptedMessages messages;
        messages.expect("Delete record?", ui::mbOK);
        w->btnDeleteClick();
    }
    EXPECT_EQ(values("NETWORK.DBF", "NETWORK"), QStringList({"LAN2"}));
}

TEST_F(DefineTables, ARecordHeldElsewhereIsNeitherEditedNorDeleted) {
    add("PRIORITY.DBF", {{"PRIORITY", "URGENT"}});
    TfrmDefTable* w = open(8);
    // The lock is held by another process on record 1, so the window's attempt fails the same way
    // it would with a second user.
    LockHolderProcess holder(QString::fromStdString(path("PRIORITY.DBF")), 1);
    ASSERT_TRUE(holder.holding());
    w->currentTable()->gotoRecord(1);
    {
        ScriptedMessages messages;
        messages.expect("Record is currently in use");
        // Delete reports the record as in use instead of asking for confirmation; no 'Delete
        // record?' answer is scripted.
        w->btnDeleteClick();
    }
    {
        // Both the edit box and the in-use message are scripted for this click; the stored value
        // must stay URGENT, not LOW.
        ModalDriver driver;
        driver.next<QInputDialog>([](QInputDialog& box) {
            box.setTextValue("LOW");
            box.accept();
        });
        ScriptedMessages messages;
        messages.expect("Record is currently in use");
        w->btnEditClick();
    }
    holder.release();
    EXPECT_EQ(values("PRIORITY.DBF", "PRIORITY"), QStringList({"URGENT"}));
    // After both refusals the window's table is back in browse, with no edit left pending.
    EXPECT_EQ(w->currentTable()->state(), data::TDataSetState::dsBrowse);
}

// Index 2 opens departments. Typing 'pa' into the grid's incremental search lands on Payroll,
// record 2, so the match ignores case.
TEST_F(DefineTables, DepartmentsAreSearchedByNameInTheOrderTheyAreListed) {
    add("DEPT.DBF", {{"DEPT_NUM", "10"}, {"DEPT", "Sales"}});
    add("DEPT.DBF", {{"DEPT_NUM", "20"}, {"DEPT", "Payroll"}});
    add("DEPT.DBF", {{"DEPT_NUM", "30"}, {"DEPT", "Marketing"}});
    TfrmDefTable* w = open(2);
    w->dbgList->search()->type("pa");
    EXPECT_EQ(w->currentTable()->recNo(), 2u);
    // Choosing another table clears the search text, so the new table starts with no search in
    // force.
    w->chooseTable(3);
    EXPECT_TRUE(w->dbgList->search()->searchText().isEmpty());
}

// --- hooks of other modules' editors ---

TEST_F(DefineTables, ComponentsAndSolutionsGoThroughTheRegisteredEditors) {
    // Components (index 0) are added and edited by the registered AddProductRecord and EditProduct
    // hooks, not by an input box. After Add, the window moves to the record number the add hook
    // returns.
    add("PRODUCT.DBF", {{"PRODUCT", "MOUSE"}});
    add("PRODUCT.DBF", {{"PRODUCT", "KEYBOARD"}});
    quint32 edited = 0;
    // The add hook reports record 2, so after Add the window's table must sit on KEYBOARD.
    admin::defineTablesHooks().AddProductRecord = [](QWidget*) { return quint32(2); };
    admin::defineTablesHooks().EditProduct = [&](QWidget*, quint32 recno) {
        edited = recno;
        return true;
    };
    TfrmDefTable* w = open(0);
    w->btnAddClick();
    EXPECT_EQ(w->currentTable()->recNo(), 2u);
    w->currentTable()->gotoRecord(1);
    // Edit passes the current record number, 1, to the EditProduct hook.
    w->btnEditClick();
    EXPECT_EQ(edited, 1u);

    // Both strings start as 'x', so empty values afterwards prove the hook was called with empty
    // strings, not skipped.
    QString summary = "x", type = "x";
    admin::defineTablesHooks().AddSolution = [&](QWidget*, const QString& s, const QString& t) {
        summary = s;
        type = t;
        return quint32(0);
    };
    // Index 9 is solutions, whose Add goes through the AddSolution hook.
    w->chooseTable(9);
    w->btnAddClick();
    EXPECT_TRUE(summary.isEmpty() && type.isEmpty());
}

// --- record dialogs ---

TEST_F(DefineTables, CourseNamesAreUniqueWithoutRegardToCase) {
    // The stored name differs only in case from what the first dialog types.
    add("COURSE.DBF", {{"NAME", "Intro to Mail"}});
    ModalDriver driver;
    ScriptedMessages messages;
    messages.expect("Duplicate Courses Description Not Allowed");
    // The handler types the upper-case name, is refused with the duplicate message, checks the
    // dialog stayed open, then cancels; after a cancel, AddCourseRecord returns 0.
    driver.next<admin::TfrmdefCourse>([](admin::TfrmdefCourse& d) {
        typeInto(d.editNAME, "INTRO TO MAIL");
        d.btnOKClick();
        EXPECT_TRUE(d.isVisible());  // refused, still open
        d.btnCancelClick();
    });
    EXPECT_EQ(admin::AddCourseRecord(nullptr), 0u);
    EXPECT_EQ(values("COURSE.DBF", "NAME"), QStringList({"Intro to Mail"}));

    // The record being edited does not count against itself.
    driver.next<admin::TfrmdefCourse>([](admin::TfrmdefCourse& d) {
        typeInto(d.editNAME, "Intro to mail");
        d.btnOKClick();
    });
    // Record 1 may change its own name's case: the save goes through and returns true.
    EXPECT_TRUE(admin::EditCourseRecord(nullptr, 1));
    EXPECT_EQ(values("COURSE.DBF", "NAME"), QStringList({"Intro to mail"}));
}

TEST_F(DefineTables, BlankCourseIsRefusedAndADepartmentIsAdded) {
    ModalDriver driver;
    ScriptedMessages messages;
    messages.expect("Course Description cannot be blank");
    // OK on an empty form is refused with the blank message, then cancelled, so nothing is added
    // and the result is 0.
    driver.next<admin::TfrmdefCourse>([](admin::TfrmdefCourse& d) {
        d.btnOKClick();
        d.btnCancelClick();
    });
    EXPECT_EQ(admin::AddCourseRecord(nullptr), 0u);

    // Department edits are found by object name. DEPT starts empty here, so the new record is
    // number 1, which AddDeptRecord returns.
    driver.next<admin::TfrmDefDept>([](admin::TfrmDefDept& d) {
        typeInto(d.findChild<ui::TDBEdit*>("editDEPT_NUM"), "D7");
        typeInto(d.findChild<ui::TDBEdit*>("editDEPT"), "Payroll");
        d.btnOKClick();
    });
    EXPECT_EQ(admin::AddDeptRecord(nullptr), 1u);
    EXPECT_EQ(values("DEPT.DBF", "DEPT"), QStringList({"Payroll"}));
}

TEST_F(DefineTables, VendorWebSiteOpensThroughTheDesktopOpener) {
    add("VENDOR.DBF", {{"COMPANY", "ACME"}});
    add("VENDOR.DBF", {{"COMPANY", "GLOBEX"}, {"WEBSITE", "https://globex.example/a b"}});
    QStringList opened;
    bool works = true;
    // The opener on the global context records each address it is handed and returns works, which
    // tells the dialog whether opening succeeded.
    admin::defineContext().openDocument = [&](const QString& d) {
        opened << d;
        return works;
    };
    ModalDriver driver;
    driver.next<admin::TfrmDefVendor>([](admin::TfrmDefVendor& d) {
        d.btnWebSiteClick();  // empty: nothing
        d.btnCancelClick();
    });
    // Cancelled, EditVendorRecord returns false, and the empty site never reached the opener.
    EXPECT_FALSE(admin::EditVendorRecord(nullptr, 1));
    EXPECT_TRUE(opened.isEmpty());

    // Now the opener reports failure, so the dialog must show the browser message; the address,
    // space included, is still passed exactly as stored.
    works = false;
    ScriptedMessages messages;
    messages.expect("Unable to start your browser");
    driver.next<admin::TfrmDefVendor>([](admin::TfrmDefVendor& d) {
        d.btnWebSiteClick();
        d.btnCancelClick();
    });
    admin::EditVendorRecord(nullptr, 2);
    EXPECT_EQ(opened, QStringList({"https://globex.example/a b"}));
}

// Only web addresses reach the desktop opener, which would otherwise run or open whatever it is given.
TEST_F(DefineTables, VendorWebSiteOpensOnlyWebAddresses) {
    const struct {
        const char* typed;
        const char* opened;  // nullptr: refused with a message
    } cases[] = {
        {"https://globex.example/shop?id=1", "https://globex.example/shop?id=1"},
        {"HTTP://Globex.example", "HTTP://Globex.example"},
        {"www.example.com", "http://www.example.com"},
        {"www.example.com:8080/catalog", "http://www.example.com:8080/catalog"},
        {"file:///etc/passwd", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"C:\\Windows\\notepad.exe", nullptr},
        {"..\\setup.bat", nullptr},
        {"javascript:alert(1)", nullptr},
        {"mailto:sales@globex.example", nullptr},
        {"smb://server/share", nullptr},
        {"http://", nullptr},
    };
    QStringList opened;
    admin::defineContext().openDocument = [&](const QString& d) {
        opened << d;
        return true;
    };
    // Each case appends a new vendor and edits it. No record is deleted, so the count of COMPANY
    // values equals the new record's number.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        add("VENDOR.DBF", {{"COMPANY", "X"}, {"WEBSITE", c.typed}});
        const quint32 recno = quint32(values("VENDOR.DBF", "COMPANY").size());
        opened.clear();
        ScriptedMessages messages;
        // A refused case scripts the 'is not a web address' message; allAnswered then shows it
        // appeared, and opened must stay empty.
        if (!c.opened)
            messages.expect("is not a web address");
        ModalDriver driver;
        driver.next<admin::TfrmDefVendor>([](admin::TfrmDefVendor& d) {
            d.btnWebSiteClick();
            d.btnCancelClick();
        });
        admin::EditVendorRecord(nullptr, recno);
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_EQ(opened, c.opened ? QStringList({c.opened}) : QStringList());
    }
}

// The staff record whose NAME matches the login is found without regard to case, so 'admin' finds
// ADMIN and its COM3. A member with an empty PORT, or no matching member at all, falls back to
// PORT in NCONFIG.DBF.
TEST_F(DefineTables, VendorDialingPortComesFromTheUsersStaffRecordElseTheSettings) {
    add("STAF.DBF", {{"NAME", "ADMIN"}, {"PORT", "COM3"}});
    add("STAF.DBF", {{"NAME", "NOPORT"}});
    // The settings record is appended if the new directory has none; otherwise the current record
    // is edited in place.
    data::TTable config;
    config.setDatabaseName(context_.dataDirectory);
    config.setTableName("NCONFIG.DBF");
    config.open();
    if (config.isEmpty())
        config.append();
    else
        config.edit();
    config.fieldByName("PORT")->setAsString("COM4");
    config.post();
    config.close();
    EXPECT_EQ(admin::dialingPort("admin"), "COM3");
    EXPECT_EQ(admin::dialingPort("NOPORT"), "COM4");
    EXPECT_EQ(admin::dialingPort("SOMEONE ELSE"), "COM4");
}

TEST_F(DefineTables, WorkOrderTypeEditorIsRefusedWhileTheRecordIsHeld) {
    add("TASKTYPE.DBF", {{"TYPE", "PRINTER"}});
    // No window is open here: EditTaskTypeRecord itself tries the lock, shows the in-use message
    // and returns false.
    LockHolderProcess holder(QString::fromStdString(path("TASKTYPE.DBF")), 1);
    ASSERT_TRUE(holder.holding());
    ScriptedMessages messages;
    messages.expect("Record is currently in use");
    EXPECT_FALSE(admin::EditTaskTypeRecord(nullptr, 1));
}

// --- staff editor ---

class StaffEditor : public DefineTables {
protected:
    // Record 2 sets no level fields, so its levels are stored as 0. Record 3 holds Helpdesk 4,
    // Inventory 2 and Auditing 3, which Copy Security reads back as Login-ID Only, Read Only and
    // No Access.
    void SetUp() override {
        DefineTables::SetUp();
        // Record 1 is the administrator of the new directory.
        add("STAF.DBF", {{"NAME", "Zero Rights"}});                                                       // 2
        add("STAF.DBF", {{"NAME", "Helper"}, {"HELPDESK", "4"}, {"INVENTORY", "2"}, {"AUDITING", "3"}});  // 3
    }
    // Each read opens its own cursor, so it shows only what a dialog has posted.
    int level(quint32 recno, const char* field) {
        data::TTable t;
        t.setDatabaseName(context_.dataDirectory);
        t.setTableName("STAF.DBF");
        t.open();
        t.gotoRecord(recno);
        return t.fieldByName(field)->asInteger();
    }
    QString stored(quint32 recno, const char* field) {
        data::TTable t;
        t.setDatabaseName(context_.dataDirectory);
        t.setTableName("STAF.DBF");
        t.open();
        t.gotoRecord(recno);
        return t.fieldByName(field)->asString().trimmed();
    }
};

// Record 2's zero levels appear as Full Access in every rights box; OK writes them back as 1 for
// each field that rightFields() lists.
TEST_F(StaffEditor, StoredZeroShowsAndSavesAsFullAccess) {
    ModalDriver driver;
    driver.next<admin::TfrmDefStaf>([](admin::TfrmDefStaf& d) {
        for (QComboBox* box : d.cboRights)
            EXPECT_EQ(box->currentText(), "Full Access");
        d.btnOKClick();
    });
    EXPECT_TRUE(admin::EditStaffRecord(nullptr, 2));
    for (const char* field : admin::TfrmDefStaf::rightFields())
        EXPECT_EQ(level(2, field), 1) << field;
}

TEST_F(StaffEditor, CopySecurityShowsTheOthersLevelsAndCancelKeepsTheStoredOnes) {
    ModalDriver driver;
    // The pick list is queued inside the staff dialog's handler because it opens only when Copy
    // Security is clicked there. rowOf finds the grid row that holds record 3.
    driver.next<admin::TfrmDefStaf>([&driver](admin::TfrmDefStaf& d) {
        driver.next<admin::TfrmPickList>([](admin::TfrmPickList& pick) {
            const int row = pick.dbgList->tableModel()->rowOf(3);
            pick.dbgList->selectRow(row);
            pick.btnOK->click();
        });
        d.btnCopySecurityClick();
        EXPECT_EQ(d.cboRights[core::miHelpdesk]->currentText(), "Login-ID Only");
        EXPECT_EQ(d.cboRights[core::miInventory]->currentText(), "Read Only");
        EXPECT_EQ(d.cboRights[core::miAuditing]->currentText(), "No Access");
        // Cancel discards the copied levels: record 2 keeps its stored zeros, and the call returns
        // false.
        d.btnCancelClick();
    });
    EXPECT_FALSE(admin::EditStaffRecord(nullptr, 2));
    EXPECT_EQ(level(2, "HELPDESK"), 0);
    EXPECT_EQ(level(2, "INVENTORY"), 0);
}

// The box starts empty. What is typed is stored as a hash, and checkPassword accepts 'opal7'
// against the hash made from 'Opal7'.
TEST_F(StaffEditor, PasswordIsStoredHashedAndLeftAloneWhenUntouched) {
    ModalDriver driver;
    driver.next<admin::TfrmDefStaf>([](admin::TfrmDefStaf& d) {
        EXPECT_TRUE(d.editPASSWORD->text().isEmpty());
        QTest::keyClicks(d.editPASSWORD, "Opal7");
        d.btnOKClick();
    });
    ASSERT_TRUE(admin::EditStaffRecord(nullptr, 2));
    const QString hash = stored(2, "PASSWORD");
    EXPECT_TRUE(core::isPasswordHash(hash));
    EXPECT_EQ(core::checkPassword("opal7", hash), core::PasswordCheck::Right);

    // A second save that leaves the box empty must keep the stored hash unchanged while the new
    // title is saved.
    driver.next<admin::TfrmDefStaf>([](admin::TfrmDefStaf& d) {
        EXPECT_TRUE(d.editPASSWORD->text().isEmpty());  // the stored form is never shown
        EXPECT_FALSE(d.editPASSWORD->placeholderText().isEmpty());
        typeInto(d.findChild<ui::TDBEdit*>("editTITLE"), "Technician");
        d.btnOKClick();
    });
    ASSERT_TRUE(admin::EditStaffRecord(nullptr, 2));
    EXPECT_EQ(stored(2, "PASSWORD"), hash);
    EXPECT_EQ(stored(2, "TITLE"), "Technician");
}

// OK without a name is refused and the dialog stays open. The notify options dialog is queued
// inside the handler and picks port index 5, stored as LPT2. The new member is record 4, after the
// three existing ones, with Administration level 1.
TEST_F(StaffEditor, NameIsRequiredAndNotifyOptionsAreSavedWithTheRecord) {
    ModalDriver driver;
    ScriptedMessages messages;
    messages.expect("Name is a required field");
    driver.next<admin::TfrmDefStaf>([&driver](admin::TfrmDefStaf& d) {
        d.btnOKClick();
        EXPECT_TRUE(d.isVisible());
        typeInto(d.editNAME, "New Tech");
        driver.next<admin::TfrmNotifyOpts>([](admin::TfrmNotifyOpts& n) {
            n.cboPORT->setCurrentIndex(5);
            // setCurrentIndex alone does not emit activated, so the signal is sent by hand, as a
            // user's choice would send it.
            emit n.cboPORT->activated(5);
            n.btnOK->click();
        });
        admin::ShowNotifyOpts(&d);
        d.btnOKClick();
    });
    const quint32 recno = admin::AddStaffRecord(nullptr);
    ASSERT_EQ(recno, 4u);
    EXPECT_EQ(stored(4, "NAME"), "New Tech");
    EXPECT_EQ(stored(4, "PORT"), "LPT2");
    EXPECT_EQ(level(4, "ADMINISTRA"), 1);
}

// Login IDs clash without regard to case: 'desk' on record 2 is refused because record 4 holds
// DESK, while record 4 may retype its own login as Desk.
TEST_F(StaffEditor, ALoginIdBelongsToOneMemberOnly) {
    add("STAF.DBF", {{"NAME", "Desk"}, {"LOGIN", "DESK"}});  // 4
    ModalDriver driver;
    ScriptedMessages messages;
    messages.expect("Login ID is already in use");
    driver.next<admin::TfrmDefStaf>([](admin::TfrmDefStaf& d) {
        typeInto(d.findChild<ui::TDBEdit*>("editLOGIN"), "desk");
        d.btnOKClick();
        EXPECT_TRUE(d.isVisible());
        d.btnCancelClick();
    });
    EXPECT_FALSE(admin::EditStaffRecord(nullptr, 2));
    EXPECT_EQ(stored(2, "LOGIN"), "");

    driver.next<admin::TfrmDefStaf>([](admin::TfrmDefStaf& d) {
        typeInto(d.findChild<ui::TDBEdit*>("editLOGIN"), "Desk");  // its own login, another case
        d.btnOKClick();
    });
    EXPECT_TRUE(admin::EditStaffRecord(nullptr, 4));
    EXPECT_EQ(stored(4, "LOGIN"), "Desk");
}

TEST_F(StaffEditor, EscalationToAnUnknownNameAddsThatStaffMember) {
    // A name not in the staff file, typed into the escalation box and confirmed with Yes, is
    // appended as staff record 4 with an empty login. Record 2 stores that name and 3 days.
    ModalDriver driver;
    ScriptedMessages messages;
    messages.expect("This Item is not part of your file", ui::mbYes);
    driver.next<admin::TfrmDefStaf>([&driver](admin::TfrmDefStaf& d) {
        driver.next<admin::TfrmEscalation>([](admin::TfrmEscalation& e) {
            QTest::keyClicks(e.cboESCALATETO, "Night Desk");
            EXPECT_TRUE(e.cboESCALATETO->validate());
            typeInto(e.editESCALATDAY, "3");
            e.btnOK->click();
        });
        admin::ShowEscalation(&d);
        d.btnOKClick();
    });
    ASSERT_TRUE(admin::EditStaffRecord(nullptr, 2));
    EXPECT_EQ(stored(2, "ESCALATETO"), "Night Desk");
    EXPECT_EQ(level(2, "ESCALATDAY"), 3);
    EXPECT_EQ(stored(4, "NAME"), "Night Desk");
    EXPECT_EQ(stored(4, "LOGIN"), "");
}

TEST_F(StaffEditor, ReadOnlyAdministratorCannotChangeARecord) {
    // Administration drops to read only in the global context before the dialog opens, so OK and
    // the edit panel are disabled.
    admin::defineContext().rights[core::miAdministration] = core::alReadOnly;
    ModalDriver driver;
    driver.next<admin::TfrmDefStaf>([](admin::TfrmDefStaf& d) {
        EXPECT_FALSE(d.btnOK->isEnabled());
        EXPECT_FALSE(d.pnlEdit->isEnabled());
        d.btnOKClick();  // does nothing while disabled
        EXPECT_TRUE(d.isVisible());
        // reject() closes the dialog as Escape would; EditStaffRecord returns false, and record
        // 3's Helpdesk level stays 4.
        d.reject();
    });
    EXPECT_FALSE(admin::EditStaffRecord(nullptr, 3));
    EXPECT_EQ(level(3, "HELPDESK"), 4);
}

}  // namespace
