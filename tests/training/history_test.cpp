// A person's training window: picking and entering courses, the course dialog, record locks, delete,
// the training history report and the dialer's port.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <optional>

#include "core/access_control.h"
#include "core/dialer.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/lookup_combo.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scripted_messages.h"
#include "tests/training/tr_fixture.h"
#include "training/course_forms.h"
#include "training/dm_training.h"
#include "training/training_detail.h"
#include "training/training_report.h"

using training::dmTraining;
using training::TdmTraining;

namespace {

TAccessControl::Rights rightsWithTraining(unsigned char level) {
    TAccessControl::Rights r{};
    r.fill(1);
    r[core::miTraining] = level;
    return r;
}

data::TField* hist(const char* name) {
    return dmTraining->tblTraiHist->fieldByName(QString::fromLatin1(name));
}

class History : public ::testing::Test {
protected:
    void SetUp() override {
        dmTraining = new TdmTraining(nullptr, dir_.path());
        open(QStringLiteral("SMITH, ANN"));
    }
    void TearDown() override {
        delete detail_;
        delete dmTraining;
    }

    // Opens the training window of a person as the list's Edit does.
    void open(const QString& upperName, unsigned char level = 1) {
        delete detail_;
        access_ =
            std::make_unique<TAccessControl>(QStringLiteral("TECH1"), QString(), rightsWithTraining(level));
        ASSERT_TRUE(dmTraining->tblWorkStat->findKey({upperName}));
        detail_ = new TfrmTrainingDetail(nullptr, access_.get());
        dmTraining->tblTraiHist->first();
    }
    // A second user's cursor on the history, standing on the window's current record.
    std::unique_ptr<data::TTable> otherUserOnCurrent() {
        auto other = std::make_unique<data::TTable>();
        other->setDatabaseName(dir_.path());
        other->setTableName(QStringLiteral("TRAIHIST.DBF"));
        other->open();
        other->gotoRecord(dmTraining->tblTraiHist->recNo());
        return other;
    }
    void setNConfigPort(const QString& port) {
        data::TTable n;
        n.setDatabaseName(dir_.path());
        n.setTableName(QStringLiteral("NCONFIG.DBF"));
        n.open();
        n.first();
        n.edit();
        n.fieldByName(QStringLiteral("PORT"))->setAsString(port);
        n.post();
    }

    trfixture::TrainingDirectory dir_;
    std::unique_ptr<TAccessControl> access_;
    TfrmTrainingDetail* detail_ = nullptr;
};

}  // namespace

TEST_F(History, PickingACourseCopiesItAndOnlyTheDialogsOKStoresIt) {
    for (const bool ok : {false, true}) {
        ModalDriver driver;
        driver.next<TfrmPickCourse>([](TfrmPickCourse& d) {
            d.tblCourse.last();
            ASSERT_TRUE(d.tblCourse.findKey({QStringLiteral("EXCEL BASICS")}));
            d.btnOK->click();
        });
        driver.next<TfrmTRCourseEdit>([ok](TfrmTRCourseEdit& d) {
            EXPECT_EQ(d.lblCourse->text(), QStringLiteral("Excel Basics"));
            EXPECT_TRUE(d.btnOK->isEnabled());
            (ok ? d.btnOK : d.btnCancel)->click();
        });
        detail_->btnAddClick();
        EXPECT_TRUE(driver.done());
        EXPECT_EQ(dmTraining->tblTraiHist->state(), data::TDataSetState::dsBrowse);
        EXPECT_EQ(dir_.count(QStringLiteral("TRAIHIST.DBF")), ok ? 4 : 3) << ok;
    }
    EXPECT_EQ(dmTraining->tblTraiHist->recordCount(), 3);
    dmTraining->tblTraiHist->first();
    while (hist("NAME")->asString() != QLatin1String("Excel Basics") && !dmTraining->tblTraiHist->eof())
        dmTraining->tblTraiHist->next();
    EXPECT_EQ(hist("WS_NUM")->asInteger(), trfixture::kSmith);
    // The person's department, so the graphs by department can group the record.
    EXPECT_EQ(hist("DEPT_NUM")->asString(), QStringLiteral("10"));
    EXPECT_EQ(hist("DEPT")->asString(), QStringLiteral("Accounting"));
    EXPECT_EQ(hist("INSTRUCTOR")->asString(), QStringLiteral("Pat Teach"));
    EXPECT_DOUBLE_EQ(hist("COST")->asFloat(), 120.5);
    EXPECT_EQ(hist("DATE")->asDate(), QDate(2026, 3, 2));
    EXPECT_EQ(hist("DESC1")->asString(), QStringLiteral("Cells"));
    EXPECT_EQ(hist("DESC3")->asString(), QStringLiteral("Charts"));
}

TEST_F(History, ALocationAddedIsTheValueTheRecordStores) {
    ModalDriver driver;
    driver.next<TfrmPickCourse>([](TfrmPickCourse& d) { d.btnOK->click(); });
    driver.next<TfrmTRCourseEdit>([](TfrmTRCourseEdit& d) {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("This Item is not part of your file"), ui::mbYes);
        d.cboLocation->lineEdit()->setText(QStringLiteral("Northern Warehouse 7"));  // 20 characters
        d.cboLocation->validate();
        d.btnOK->click();
    });
    detail_->btnAddClick();
    EXPECT_TRUE(driver.done());
    // LOCATION.DBF holds 15 characters, the history 25: the box takes 15, so both hold the same code.
    EXPECT_EQ(hist("LOCATION")->asString(), QStringLiteral("Northern Wareho"));
    EXPECT_TRUE(dmTraining->tblLocation->findKey({QStringLiteral("NORTHERN WAREHO")}));
}

TEST_F(History, TheLastCourseOfTheListCanBePicked) {
    ModalDriver driver;
    driver.next<TfrmPickCourse>([](TfrmPickCourse& d) {
        d.tblCourse.last();
        d.btnOK->click();
    });
    driver.next<TfrmTRCourseEdit>([](TfrmTRCourseEdit& d) {
        EXPECT_EQ(d.lblCourse->text(), QStringLiteral("Word Advanced"));
        d.btnOK->click();
    });
    detail_->btnAddClick();
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(dmTraining->tblTraiHist->recordCount(), 3);
}

TEST_F(History, ANewCourseIsStoredTrimmedAndItsHistoryRecordTakesNoComments) {
    ModalDriver driver;
    driver.next<TfrmPickCourse>([](TfrmPickCourse& d) { d.btnInsert->click(); });
    driver.next<TfrmTRCourseAdd>([](TfrmTRCourseAdd& d) {
        dmTraining->tblCourse->fieldByName(QStringLiteral("NAME"))
            ->setAsString(QStringLiteral("Intro Course   "));
        dmTraining->tblCourse->fieldByName(QStringLiteral("DESC1"))
            ->setAsString(QStringLiteral("Not copied"));
        dmTraining->tblCourse->fieldByName(QStringLiteral("COST"))->setAsFloat(9.5);
        d.btnOK->click();
    });
    driver.next<TfrmTRCourseEdit>([](TfrmTRCourseEdit& d) { d.btnOK->click(); });
    detail_->btnAddClick();
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(dir_.count(QStringLiteral("COURSE.DBF")), 3);
    EXPECT_EQ(dmTraining->tblTraiHist->recordCount(), 3);

    data::TTable courses;
    courses.setDatabaseName(dir_.path());
    courses.setTableName(QStringLiteral("COURSE.DBF"));
    courses.setIndexName(QStringLiteral("NAME"));
    courses.open();
    ASSERT_TRUE(courses.findKey({QStringLiteral("INTRO COURSE")}));
    EXPECT_EQ(courses.fieldByName(QStringLiteral("NAME"))->asString(), QStringLiteral("Intro Course"));

    data::TTable history;
    history.setDatabaseName(dir_.path());
    history.setTableName(QStringLiteral("TRAIHIST.DBF"));
    history.open();
    history.last();
    EXPECT_EQ(history.fieldByName(QStringLiteral("NAME"))->asString(), QStringLiteral("Intro Course"));
    EXPECT_EQ(history.fieldByName(QStringLiteral("WS_NUM"))->asInteger(), trfixture::kSmith);
    EXPECT_EQ(history.fieldByName(QStringLiteral("DEPT_NUM"))->asString(), QStringLiteral("10"));
    EXPECT_DOUBLE_EQ(history.fieldByName(QStringLiteral("COST"))->asFloat(), 9.5);
    EXPECT_TRUE(history.fieldByName(QStringLiteral("DESC1"))->asString().isEmpty());
}

TEST_F(History, ACourseDescriptionMustBeNewAndNotBlank) {
    {
        TfrmTRCourseAdd add(nullptr, trfixture::kSmith);
        data::TField* name = dmTraining->tblCourse->fieldByName(QStringLiteral("NAME"));
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Course Description cannot be blank"))
            .expect(QStringLiteral("Duplicate Courses Description Not Allowed"));
        add.btnOKClick();
        name->setAsString(QStringLiteral("EXCEL basics "));  // differs only in letter case
        add.btnOKClick();
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_FALSE(add.okPressed());
        name->setAsString(QStringLiteral("Excel Basics II"));
        EXPECT_TRUE(add.editCourseExit());  // its own new record does not count
        add.btnCancelClick();
    }
    EXPECT_EQ(dir_.count(QStringLiteral("COURSE.DBF")), 2);
    EXPECT_EQ(dmTraining->tblTraiHist->state(), data::TDataSetState::dsBrowse);
    EXPECT_EQ(dmTraining->tblTraiHist->recordCount(), 2);
}

TEST_F(History, AReadOnlyUserSeesTheRecordOnlyAndLeavesNoLock) {
    open(QStringLiteral("SMITH, ANN"), core::alReadOnly);
    EXPECT_FALSE(detail_->btnAdd->isEnabled());
    EXPECT_FALSE(detail_->btnDelete->isEnabled());
    EXPECT_TRUE(detail_->btnEdit->isEnabled());
    ModalDriver driver;
    driver.next<TfrmTRCourseEdit>([](TfrmTRCourseEdit& d) {
        EXPECT_FALSE(d.btnOK->isEnabled());
        EXPECT_FALSE(d.pnlEdit->isEnabled());
        d.btnOKClick();  // refused: stays open
        EXPECT_FALSE(d.okPressed());
        d.btnCancel->click();
    });
    detail_->btnEditClick();
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(dmTraining->tblTraiHist->state(), data::TDataSetState::dsBrowse);
    auto other = otherUserOnCurrent();
    EXPECT_TRUE(other->tryEdit());
    other->cancel();
}

TEST_F(History, ALockedRecordIsNeitherEditedNorDeleted) {
    auto other = otherUserOnCurrent();
    ASSERT_TRUE(other->tryEdit());
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Record is currently in use. Please try later.."))
        .expect(QStringLiteral("Record is currently in use. Please try later.."));
    detail_->btnEditClick();
    detail_->btnDeleteClick();
    EXPECT_TRUE(messages.allAnswered());
    other->cancel();
    EXPECT_EQ(dmTraining->tblTraiHist->recordCount(), 2);
}

TEST_F(History, DeleteAsksAndCancelKeepsTheRecordUnlocked) {
    dmTraining->tblTraiHist->last();  // the last record counts as a record though eof holds there
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Delete record?"), ui::mbCancel);
        detail_->btnDeleteClick();
    }
    EXPECT_EQ(dmTraining->tblTraiHist->recordCount(), 2);
    auto other = otherUserOnCurrent();
    ASSERT_TRUE(other->tryEdit());
    other->cancel();
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Delete record?"), ui::mbOK);
        detail_->btnDeleteClick();
    }
    EXPECT_EQ(dmTraining->tblTraiHist->recordCount(), 1);
    EXPECT_EQ(dir_.count(QStringLiteral("TRAIHIST.DBF")), 2);
}

TEST_F(History, TheReportListsThePersonsCoursesWithTheirTotal) {
    std::optional<report::ListReport> printed;
    int prints = 0;
    auto previous = training::setTrainingReportSink([&](const report::ListReport& r, QWidget*) {
        printed = r;
        ++prints;
    });
    detail_->btnPrintClick();
    ASSERT_EQ(prints, 1);
    EXPECT_EQ(printed->title, QStringLiteral("Training History Report"));
    EXPECT_EQ(printed->headerLines,
              QStringList({QStringLiteral("Workstation # 1"), QStringLiteral("Name: Smith, Ann"),
                           QStringLiteral("10 Accounting")}));
    ASSERT_EQ(printed->rows.size(), 2u);
    EXPECT_EQ(printed->rows[0], QStringList({QStringLiteral("Safety"), QStringLiteral("01/05/2026"),
                                             QStringLiteral("10:00"), QStringLiteral("50.00")}));
    EXPECT_EQ(printed->summaryLines, QStringList{QStringLiteral("Total Training Cost: $75.25")});

    open(QStringLiteral("JONES, BOB"));  // no history: Print does nothing
    detail_->btnPrintClick();
    EXPECT_EQ(prints, 1);
    training::PrintTrainingReport(nullptr, 4711);  // nobody has that number: nothing, silently
    EXPECT_EQ(prints, 1);
    EXPECT_FALSE(training::buildTrainingReport(dir_.path(), 4711).has_value());
    training::setTrainingReportSink(previous);
}

TEST_F(History, TheDialerTakesTheUsersPortElseTheNotificationPort) {
    const struct {
        const char* what;
        const char* login;
        const char* nconfigPort;
        core::TComPort expected;
    } cases[] = {
        {"staff record of the login", "TECH1", "COM4", core::dpCOM3},
        {"no staff record: notification port", "NOBODY", "com4", core::dpCOM4},
        {"no port anywhere: COM2", "NOBODY", "", core::dpCOM2},
        {"unknown port name: COM2", "NOBODY", "LPT1", core::dpCOM2},
        {"COM1", "NOBODY", "COM1", core::dpCOM1},
    };
    for (const auto& c : cases) {
        setNConfigPort(QString::fromLatin1(c.nconfigPort));
        access_ =
            std::make_unique<TAccessControl>(QString::fromLatin1(c.login), QString(), rightsWithTraining(1));
        delete detail_;
        detail_ = new TfrmTrainingDetail(nullptr, access_.get());
        ASSERT_TRUE(detail_->prepareDial()) << c.what;
        EXPECT_EQ(detail_->Dialer1->comPort(), c.expected) << c.what;
        EXPECT_EQ(detail_->Dialer1->numberToDial(), QStringLiteral("555-1000"));
        EXPECT_EQ(detail_->Dialer1->method(), core::dmTone);
        EXPECT_FALSE(detail_->Dialer1->confirm());
    }
    open(QStringLiteral("JONES, BOB"));
    EXPECT_FALSE(detail_->prepareDial());  // no telephone: nothing to dial
}
