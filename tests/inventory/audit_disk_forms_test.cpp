// The audit-disk commands as the Auditing menu runs them: the options dialog's pages and the
// filters they give, the drive box and the drive remembered in vkwin.ini, and the messages.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>

#include "core/main_form_commands.h"
#include "inventory/audit_disk_forms.h"
#include "inventory/drive_combo.h"
#include "platform/ui/grid.h"
#include "platform/ui/spin_edit.h"
#include "tests/inventory/audit_disk_fixture.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scripted_messages.h"

using namespace inventory;
using auditdiskfixture::DiskPlaces;

namespace {

// Runs the audit-disk menu commands end to end: each test scripts the modal dialogs with
// ModalDriver and the expected message boxes with ScriptedMessages, runs a registered procedure by
// name, then checks the workstation numbers in the disk's ws.dbf and the AUDITDRIVE line in
// vkwin.ini. For each test the fixture maps drive letter A to the DiskPlaces disk folder and C to
// the root through VK_DRIVES, then restores the earlier value and clears the places afterwards.
// onPage and okOnDisk build the scripts for the options dialog and the drive dialog, and the
// options script also checks that only the requested page's tab is visible. The two DriveCombo
// tests at the end use driveKeyOf and TDriveComboBox on their own, without the fixture.
class AuditDiskForms : public ::testing::Test, public DiskPlaces {
public:
    void SetUp() override {
        // Saved so that TearDown can put back whatever value the environment had before this test.
        previousDrives_ = qgetenv("VK_DRIVES");
        // The value pairs letters with paths, here "A=<disk folder>,C=/", so choosing drive A
        // writes into the fixture's disk folder. TheStoredDriveIsPreselected relies on this,
        // expecting A's root to be disk() and C's root to be "/".
        qputenv("VK_DRIVES", (QStringLiteral("A=") + disk() + QStringLiteral(",C=/")).toLocal8Bit());
        // The commands are registered against the fixture's data directory, so every procedure run
        // below reads and writes there.
        registerAuditDisk(commands, dir.path());
        setAuditDiskPlaces(places);  // the stand-in programs, not the ones beside the test
    }
    void TearDown() override {
        qputenv("VK_DRIVES", previousDrives_);
        // Clears the places set in SetUp so that they do not outlast this fixture's temporary
        // directory.
        setAuditDiskPlaces({});
    }
    // at() throws std::out_of_range for a name that was never registered, so a misspelt procedure
    // fails the test at once rather than doing nothing; the procedure is called with nullptr as
    // its only argument.
    void run(const char* procedure) { commands.procedures.at(QString::fromLatin1(procedure))(nullptr); }
    void writeIni(const QString& auditDrive) {
        // Builds a vkwin.ini with a single [AUDIT] section in the folder that VKWIN_WINDIR names,
        // so a form that reads the stored drive sees exactly `auditDrive`.
        writeFile(qEnvironmentVariable("VKWIN_WINDIR") + QStringLiteral("/vkwin.ini"),
                  (QStringLiteral("[AUDIT]\nAUDITDRIVE=") + auditDrive + QLatin1Char('\n')).toLatin1());
    }
    // The options dialog must show only `page`; `choose` picks on it.
    std::function<void(TfrmAuditOptions&)> onPage(int page, std::function<void(TfrmAuditOptions&)> choose) {
        // Both arguments are captured by value because the lambda runs later, when the dialog
        // opens inside run(), after onPage has returned.
        return [page, choose](TfrmAuditOptions& f) {
            // Every tab is checked, not only `page`, so a command that leaves a second page
            // visible fails here.
            for (int i = 0; i < f.Notebook->count(); ++i)
                EXPECT_EQ(f.Notebook->isTabVisible(i), i == page) << i;
            choose(f);
            f.btnOK->click();
        };
    }
    std::function<void(TfrmMakeDisk&)> okOnDisk() {
        // `this` is captured only for disk(), the folder that stands for drive A.
        return [this](TfrmMakeDisk& f) {
            EXPECT_EQ(f.windowTitle(), QStringLiteral("Create Audit Disk"));
            // The folder path is given instead of the letter A, and this is why the range test
            // expects AUDITDRIVE to hold disk() rather than "A".
            f.cboDrive->setDrive(disk());
            f.btnOK->click();
        };
    }
    // The workstation numbers in the ws.dbf written to the disk; each make replaces this list.
    std::set<int> diskList() { return numbers(disk(), QStringLiteral("ws.dbf")); }

    core::MainFormCommands commands;

private:
    QByteArray previousDrives_;
};

// Moves a code table to the record whose `field` holds `value`, as a click on the grid does.
void select(data::TTable* table, const char* field, const QString& value) {
    // Stops on the first match and leaves the cursor there, which is the record the form then uses
    // as its choice.
    for (table->first(); !table->eof(); table->next())
        if (table->fieldByName(QString::fromLatin1(field))->asString().trimmed() == value)
            return;
    // Reached only when the loop ran to eof without a match.
    ADD_FAILURE() << "no record " << value.toStdString();
}

// Checks all five Auditing-menu names, including LoadAuditDisk, which has no options page.
TEST_F(AuditDiskForms, EveryMenuCommandIsRegistered) {
    for (const char* name : {"CreateAuditDisk", "CreateAuditDiskForRange", "CreateAuditDiskForDept",
                             "CreateAuditDiskForLocation", "LoadAuditDisk"})
        EXPECT_TRUE(commands.procedures.count(QString::fromLatin1(name))) << name;
}

TEST_F(AuditDiskForms, RangeMakesADiskOfThoseWorkstationsAndRemembersTheDrive) {
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Audit disk created"));
    ModalDriver driver;
    // The range spin edits both start at 1; setting 18 and 19 should produce a disk that holds
    // exactly those two workstations.
    driver.next<TfrmAuditOptions>(onPage(TfrmAuditOptions::pgRange, [](TfrmAuditOptions& f) {
        EXPECT_EQ(f.seStart->Value(), 1);
        EXPECT_EQ(f.seEnd->Value(), 1);
        f.seStart->setValue(18);
        f.seEnd->setValue(19);
    }));
    driver.next<TfrmMakeDisk>(okOnDisk());
    run("CreateAuditDiskForRange");
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(diskList(), (std::set<int>{18, 19}));
    // The remembered drive is the folder that okOnDisk chose, so the line reads AUDITDRIVE=
    // followed by disk().
    EXPECT_TRUE(iniText().contains(QStringLiteral("AUDITDRIVE=") + disk())) << iniText().toStdString();
}

TEST_F(AuditDiskForms, DepartmentAndLocationPagesGiveTheirFilters) {
    const struct {
        const char* procedure;
        int page;
        const char* field;
        QString value;
        std::set<int> expected;
    } cases[] = {
        {"CreateAuditDiskForDept", TfrmAuditOptions::pgDept, "DEPT_NUM", QStringLiteral("20"), {18, 20}},
        {"CreateAuditDiskForLocation",
         TfrmAuditOptions::pgLocation,
         "LOCATION",
         QStringLiteral("Branch"),
         {18}},
    };
    // The row is added before the loop so that the location table already holds it for the final
    // check after the loop.
    add(dir.path(), QStringLiteral("LOCATION.DBF"), {{{"LOCATION", "O'Hare \"B\""}}});
    for (const auto& c : cases) {
        // ScriptedMessages and ModalDriver are declared inside the loop body, so each case starts
        // with its own expectations and dialog queue.
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Audit disk created"));
        ModalDriver driver;
        driver.next<TfrmAuditOptions>(onPage(c.page, [&c](TfrmAuditOptions& f) {
            // The column headings are checked only on the department page, where DBGrid2 shows the
            // department table.
            if (c.page == TfrmAuditOptions::pgDept) {
                EXPECT_EQ(f.DBGrid2->model()->headerData(0, Qt::Horizontal).toString(),
                          QStringLiteral("Dept #"));
                EXPECT_EQ(f.DBGrid2->model()->headerData(1, Qt::Horizontal).toString(),
                          QStringLiteral("Department"));
            }
            // The department case picks "20" in tblDept, giving workstations 18 and 20; the
            // location case picks "Branch" in tblLocation, giving 18.
            select(c.page == TfrmAuditOptions::pgDept ? f.tblDept : f.tblLocation, c.field, c.value);
        }));
        driver.next<TfrmMakeDisk>(okOnDisk());
        run(c.procedure);
        EXPECT_TRUE(driver.done());
        EXPECT_EQ(diskList(), c.expected) << c.procedure;
    }
    // A location holding both quotes is still matched as the value it is.
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Audit disk created"));
    ModalDriver driver;
    driver.next<TfrmAuditOptions>(onPage(TfrmAuditOptions::pgLocation, [](TfrmAuditOptions& f) {
        // The value holds a single quote and double quotes; the fixture data places only
        // workstation 19 at that location, so a match on the exact text gives {19}.
        select(f.tblLocation, "LOCATION", QStringLiteral("O'Hare \"B\""));
    }));
    driver.next<TfrmMakeDisk>(okOnDisk());
    run("CreateAuditDiskForLocation");
    EXPECT_EQ(diskList(), std::set<int>{19});
}

TEST_F(AuditDiskForms, TheStoredDriveIsPreselected) {
    const struct {
        QString stored;
        QString drive;
        QString root;
    } cases[] = {
        {QStringLiteral(" a:\\ "), QStringLiteral("A"), disk()},
        {QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("/")},
        {disk() + QLatin1Char('/'), disk(), disk()},
        {QString(), QString(), QString()},  // nothing preselected
    };
    for (const auto& c : cases) {
        writeIni(c.stored);
        // Building the form is enough to read vkwin.ini and preselect the drive, with no click
        // needed.
        TfrmLoadDisk form(nullptr);
        EXPECT_EQ(form.cboDrive->drive(), c.drive) << c.stored.toStdString();
        EXPECT_EQ(form.cboDrive->rootPath(), c.root) << c.stored.toStdString();
    }
}

TEST_F(AuditDiskForms, ADriveWithoutADiskReportsTheFailedCopy) {
    writeIni(QStringLiteral("A"));
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Failed to copy one or more files, Check disk for available free space"));
    // The form is built directly with an empty filter instead of going through a menu command; the
    // AUDITDRIVE=A written above is replaced by the missing folder before OK is clicked.
    TfrmMakeDisk form(nullptr, QStringLiteral("Create Audit Disk"), {});
    form.cboDrive->setDrive(disk() + QStringLiteral("/none"));  // a folder that is not there
    form.btnOK->click();
    EXPECT_TRUE(messages.allAnswered());
}

TEST_F(AuditDiskForms, LoadRemembersTheDriveOnlyForAnAuditDisk) {
    writeIni(QStringLiteral("C"));
    {
        ScriptedMessages messages;
        // Drive A at this point is the empty disk folder, which is not an audit disk, so the load
        // refuses it and the stored drive stays C.
        messages.expect(QStringLiteral("This is not a Velkor Audit disk"));
        ModalDriver driver;
        driver.next<TfrmLoadDisk>([this](TfrmLoadDisk& f) {
            EXPECT_EQ(f.windowTitle(), QStringLiteral("Load Audit Data"));
            f.cboDrive->setDrive(QStringLiteral("A"));
            f.btnOK->click();
        });
        run("LoadAuditDisk");
        EXPECT_TRUE(iniText().contains(QStringLiteral("AUDITDRIVE=C"))) << iniText().toStdString();
    }
    // Making a real disk in the folder turns drive A into an audit disk for the second load.
    ASSERT_TRUE(makeAuditDisk(places, {}, disk()));
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Disk has been loaded"));
    ModalDriver driver;
    driver.next<TfrmLoadDisk>([](TfrmLoadDisk& f) {
        f.cboDrive->setDrive(QStringLiteral("A"));
        f.btnOK->click();
    });
    run("LoadAuditDisk");
    EXPECT_TRUE(iniText().contains(QStringLiteral("AUDITDRIVE=A"))) << iniText().toStdString();
    // A successful load marks the disk by leaving newws.old on it in place of the made disk's
    // newws.dbf.
    EXPECT_TRUE(QFileInfo::exists(onDisk(QStringLiteral("newws.old"))));
}

TEST(DriveCombo, StoredValuesNameALetterOrAFolder) {
    const struct {
        const char* stored;
        const char* key;
    } cases[] = {{"a", "A"}, {"  b:\\ ", "B"}, {"/media/usb/", "/media/usb"}, {"", ""}, {"   ", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(driveKeyOf(QLatin1String(c.stored)), QLatin1String(c.key)) << c.stored;
}

TEST(DriveCombo, TheLastEntryChoosesAFolder) {
    QTemporaryDir folder;
    // The combo gets two drives, A with no root and C rooted at "/", and adds its own folder entry
    // last, which is the entry the test then activates.
    TDriveComboBox combo(nullptr, {{QStringLiteral("A"), QString(), QStringLiteral("a:")},
                                   {QStringLiteral("C"), QStringLiteral("/"), QStringLiteral("c:  /")}});
    combo.setDrive(QStringLiteral("C"));
    QString answer;
    // This hook replaces the folder dialog; an empty answer counts as a cancelled choice.
    combo.chooseFolder = [&answer](QWidget*) { return answer; };
    const int folderEntry = combo.count() - 1;

    // setCurrentIndex followed by emitting activated reproduces a user's pick. With the empty
    // answer, the selection goes back to C.
    combo.setCurrentIndex(folderEntry);  // cancelled: the drive chosen before stays
    emit combo.activated(folderEntry);
    EXPECT_EQ(combo.drive(), QStringLiteral("C"));

    // With a real folder as the answer, both drive() and rootPath() become that path, and the last
    // entry keeps its "Other folder..." text.
    answer = folder.path();
    combo.setCurrentIndex(folderEntry);
    emit combo.activated(folderEntry);
    EXPECT_EQ(combo.drive(), folder.path());
    EXPECT_EQ(combo.rootPath(), folder.path());
    EXPECT_EQ(combo.itemText(combo.count() - 1), QStringLiteral("Other folder..."));
}

}  // namespace
