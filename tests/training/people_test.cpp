// The training data module, the people list with its incremental search and the filter dialog, and
// the Training command of the main window.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include <memory>

#include "core/access_control.h"
#include "core/main_form.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/grid.h"
#include "platform/ui/lookup_combo.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scripted_messages.h"
#include "tests/training/tr_fixture.h"
#include "training/dm_training.h"
#include "training/people_filter.h"
#include "training/tr_browse.h"
#include "training/tr_filter_dlg.h"
#include "training/training_detail.h"
#include "training/training_module.h"

using training::dmTraining;
using training::TdmTraining;

namespace {

TAccessControl::Rights allRights(unsigned char level) {
    TAccessControl::Rights r{};
    r.fill(level);
    return r;
}

QString personName() {
    return dmTraining->tblWorkStat->fieldByName(QStringLiteral("NAME"))->asString();
}

class Training : public ::testing::Test {
protected:
    void SetUp() override { dmTraining = new TdmTraining(nullptr, dir_.path()); }
    void TearDown() override { delete dmTraining; }

    trfixture::TrainingDirectory dir_;
    TAccessControl access_{QStringLiteral("TECH1"), QStringLiteral("Tech One"), allRights(1)};
};

}  // namespace

TEST(TrainingDataModule, OpensEveryTableOnItsTagAndDescribesThePeople) {
    trfixture::TrainingDirectory dir;
    TdmTraining dm(nullptr, dir.path());
    const struct {
        data::TTable* table;
        const char* tag;
    } expected[] = {{dm.tblWorkStat, "NAME"},   {dm.tblDept, "DEPT"},         {dm.tblNetwork, "NETWORK"},
                    {dm.tblStaf, "NAME"},       {dm.tblLocation, "LOCATION"}, {dm.tblUSER, ""},
                    {dm.tblTraiHist, "WS_NUM"}, {dm.tblCourse, "NAME"}};
    ASSERT_EQ(dm.tables().size(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(dm.tables()[i], expected[i].table) << i;
        EXPECT_TRUE(expected[i].table->active()) << i;
        EXPECT_EQ(expected[i].table->indexName().toUpper(), QString::fromLatin1(expected[i].tag)) << i;
    }
    data::TTable* ws = dm.tblWorkStat;
    EXPECT_EQ(ws->fieldByName(QStringLiteral("NAME"))->displayLabel(), QStringLiteral("Name"));
    EXPECT_EQ(ws->fieldByName(QStringLiteral("DEPT"))->displayLabel(), QStringLiteral("Department"));
    EXPECT_TRUE(ws->fieldByName(QStringLiteral("TCPIP"))->visible());
    EXPECT_FALSE(ws->fieldByName(QStringLiteral("CPU"))->visible());
    EXPECT_TRUE(dm.tblTraiHist->fieldByName(QStringLiteral("NAME"))->required());
    EXPECT_TRUE(dm.tblCourse->fieldByName(QStringLiteral("NAME"))->required());
}

TEST(TrainingDataModule, AMissingTableStopsTheCreationAndTheCommandLeavesNoModule) {
    trfixture::TrainingDirectory dir;
    ASSERT_TRUE(QFile::remove(dir.path() + QStringLiteral("/COURSE.DBF")));
    EXPECT_ANY_THROW(TdmTraining(nullptr, dir.path()));

    // The Training command creates the module in the current directory; nothing is left behind.
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    dmTraining = nullptr;
    EXPECT_ANY_THROW(training::ensureTrainingDataModule(nullptr));
    EXPECT_EQ(dmTraining, nullptr);
    QDir::setCurrent(before);
}

TEST(PeopleFilter, BuildsOneClausePerCriterionWithQuotedValues) {
    const struct {
        const char* what;
        training::PeopleCriteria criteria;
        const char* expected;
    } cases[] = {
        {"nothing", {}, ""},
        {"blank-only entries add nothing", {"  ", " ", "", "   ", " "}, ""},
        {"network alone has no leading .AND.",
         {{}, {}, "LAN1", {}, {}},
         "(UPPER(NETWORK) = UPPER(\"LAN1\"))"},
        {"number and location",
         {"10", "HQ", {}, {}, {}},
         "(UPPER(DEPT_NUM) = UPPER(\"10\")).AND. (UPPER(LOCATION) = UPPER(\"HQ\"))"},
        {"user fields compare upper-cased text",
         {{}, {}, {}, "alpha", "Beta"},
         "(UPPER(ID_1) = (\"ALPHA\")).AND. (UPPER(ID_2) = (\"BETA\"))"},
        {"a double quote takes single quotes",
         {{}, "O\"Hare", {}, {}, {}},
         "(UPPER(LOCATION) = UPPER('O\"Hare'))"},
        {"both quotes take brackets", {{}, {}, "a'b\"c", {}, {}}, "(UPPER(NETWORK) = UPPER([a'b\"c]))"},
        {"all three quote characters match nothing",
         {"x\"y'z]", "HQ", {}, {}, {}},
         "(.F.).AND. (UPPER(LOCATION) = UPPER(\"HQ\"))"},
        {"text kept as typed", {" 10 ", {}, {}, {}, {}}, "(UPPER(DEPT_NUM) = UPPER(\" 10 \"))"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(training::buildPeopleFilter(c.criteria), QString::fromLatin1(c.expected)) << c.what;
}

TEST_F(Training, FilterNarrowsThePeopleAndCancelShowsEveryoneAgain) {
    TfrmTRBrowse list(&access_);
    TfrmTRFilterDlg dlg(&list);
    EXPECT_EQ(dlg.lblID1->text(), QStringLiteral("ID #1"));  // the caption stored in USERFLDS
    EXPECT_EQ(dlg.lblID2->text(), QStringLiteral("ID #2"));

    dlg.cboLocation->setText(QStringLiteral("hq"));
    dlg.cboNetwork->setText(QStringLiteral("LAN2"));
    dlg.btnOKClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dmTraining->tblWorkStat->recordCount(), 1);
    EXPECT_EQ(personName(), QStringLiteral("Adams, Cy"));

    dlg.editID1->setText(QStringLiteral("alpha"));
    dlg.cboNetwork->setText(QString());
    dlg.btnOKClick();
    EXPECT_EQ(dmTraining->tblWorkStat->recordCount(), 1);
    EXPECT_EQ(personName(), QStringLiteral("Smith, Ann"));

    dlg.btnCancelClick();
    EXPECT_EQ(dmTraining->tblWorkStat->recordCount(), 5);  // with the unassigned-equipment record
    EXPECT_TRUE(dlg.cboLocation->text().isEmpty());
    EXPECT_TRUE(dlg.editID1->text().isEmpty());
    EXPECT_TRUE(dlg.filterString().isEmpty());
}

TEST_F(Training, FilterMatchingNobodyAsksWhetherToContinue) {
    TfrmTRBrowse list(&access_);
    for (const ui::MsgButton answer : {ui::mbNo, ui::mbYes}) {
        TfrmTRFilterDlg dlg(&list);
        dlg.setResult(-1);
        dlg.cboNetwork->setText(QStringLiteral("LAN9"));
        ScriptedMessages messages;
        messages.expect(QStringLiteral("No records match the selected criteria"), answer);
        dlg.btnOKClick();
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_EQ(dlg.result(), answer == ui::mbYes ? int(QDialog::Accepted) : -1);
        EXPECT_EQ(dlg.cboNetwork->text(), QStringLiteral("LAN9"));  // the entries are kept
        EXPECT_EQ(dmTraining->tblWorkStat->recordCount(), 0);
        dmTraining->apWorkStat->query(QString());
    }
}

TEST_F(Training, FilterValuesWithQuotesCannotChangeTheCondition) {
    TfrmTRBrowse list(&access_);
    TfrmTRFilterDlg dlg(&list);
    // Would select everyone if the text reached the condition unquoted.
    dlg.cboNetwork->setText(QStringLiteral("x\") .OR. .T. .OR. (\"x"));
    ScriptedMessages messages;
    messages.expect(QStringLiteral("No records match"), ui::mbYes);
    dlg.btnOKClick();
    EXPECT_EQ(dmTraining->tblWorkStat->recordCount(), 0);
    dmTraining->apWorkStat->query(QString());
}

TEST_F(Training, ChoosingADepartmentShowsItsOtherKey) {
    TfrmTRBrowse list(&access_);
    TfrmTRFilterDlg dlg(&list);
    emit dlg.cboDeptNum->valueChosen(QStringLiteral("20"));
    EXPECT_EQ(dlg.cboDept->text(), QStringLiteral("Sales"));
    emit dlg.cboDept->valueChosen(QStringLiteral("accounting"));
    EXPECT_EQ(dlg.cboDeptNum->text(), QStringLiteral("10"));
    // The name box takes no part in the condition.
    dlg.cboDeptNum->setText(QString());
    EXPECT_TRUE(dlg.BuildFilterString().isEmpty());
}

TEST_F(Training, FilterDialogIsMadeOnceAndKeepsItsEntries) {
    TfrmTRBrowse list(&access_);
    ModalDriver driver;
    driver.next<TfrmTRFilterDlg>([](TfrmTRFilterDlg& d) {
        d.cboLocation->setText(QStringLiteral("Annex"));
        d.btnOK->click();
    });
    list.btnFilterClick();
    ASSERT_TRUE(driver.done());
    TfrmTRFilterDlg* first = list.filterDialog();
    EXPECT_EQ(personName(), QStringLiteral("Miller, Dee"));
    EXPECT_FALSE(dmTraining->tblWorkStat->controlsDisabled());

    ModalDriver again;  // the same dialog opens a second time
    again.next<TfrmTRFilterDlg>([](TfrmTRFilterDlg& d) {
        EXPECT_EQ(d.cboLocation->text(), QStringLiteral("Annex"));
        d.btnCancel->click();  // the entries go and everyone shows again
    });
    list.btnFilterClick();
    EXPECT_EQ(list.filterDialog(), first);
    EXPECT_EQ(dmTraining->tblWorkStat->recordCount(), 5);
}

TEST_F(Training, TypingInTheListPositionsOnTheNearestName) {
    TfrmTRBrowse list(&access_);
    ui::IncrementalSearch* search = list.DBGrid1->search();
    EXPECT_EQ(search->interval(), 700);
    search->type(QStringLiteral("s"));
    search->type(QStringLiteral("m"));
    EXPECT_EQ(personName(), QStringLiteral("Smith, Ann"));

    search->clear();
    search->tick();
    search->type(QStringLiteral("S"));
    search->tick();  // typed since the last tick: the text stays
    search->tick();  // a tick without typing: the text goes
    search->type(QStringLiteral("M"));
    EXPECT_EQ(personName(), QStringLiteral("Miller, Dee"));
}

TEST_F(Training, EditOpensThePersonsWindowAndClosingItRestoresTheList) {
    TfrmMainForm main(core::MainFormCommands{}, [](TfrmMainForm*) {
        return std::make_unique<TAccessControl>(QStringLiteral("TECH1"), QString(), allRights(1));
    });
    main.show();
    main.FormActivate();
    auto* list = new TfrmTRBrowse(main.accessControl());
    QMdiSubWindow* listFrame = main.addChild(list);
    dmTraining->tblWorkStat->findKey({QStringLiteral("SMITH, ANN")});
    list->btnEditClick();

    auto* detail =
        qobject_cast<TfrmTrainingDetail*>(main.findChildOfClass(QStringLiteral("TfrmTrainingDetail")));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->wsNum(), trfixture::kSmith);
    EXPECT_TRUE(listFrame->isHidden());
    EXPECT_EQ(dmTraining->tblTraiHist->recordCount(), 2);  // only the person's history

    // The Training command brings the training window forward rather than the list.
    main.commands().modules[core::miTraining] = training::trainingModuleCommand();
    main.sbtnTrainClick();
    EXPECT_EQ(main.mdiArea()->activeSubWindow()->widget(), detail);

    detail->btnClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main.findChildOfClass(QStringLiteral("TfrmTrainingDetail")), nullptr);
    EXPECT_FALSE(listFrame->isHidden());
    EXPECT_EQ(dmTraining->tblTraiHist->recordCount(), 3);
}

TEST_F(Training, TrainingCommandOpensOneListAndTheTimerRefreshesIt) {
    TfrmMainForm main(core::MainFormCommands{}, [](TfrmMainForm*) {
        return std::make_unique<TAccessControl>(QStringLiteral("TECH1"), QString(), allRights(1));
    });
    main.commands().modules[core::miTraining] = training::trainingModuleCommand();
    main.show();
    main.FormActivate();
    TdmTraining* existing = dmTraining;
    main.sbtnTrainClick();
    main.sbtnTrainClick();
    EXPECT_EQ(dmTraining, existing);  // an existing module is kept
    int lists = 0;
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        lists += sub->widget()->inherits("TfrmTRBrowse") ? 1 : 0;
    EXPECT_EQ(lists, 1);

    // Another user changes the current person.
    data::TTable* people = dmTraining->tblWorkStat;
    ASSERT_TRUE(people->findKey({QStringLiteral("JONES, BOB")}));
    data::TTable other;
    other.setDatabaseName(dir_.path());
    other.setTableName(QStringLiteral("WORKSTAT.DBF"));
    other.open();
    ASSERT_TRUE(other.gotoRecord(people->recNo()));
    other.edit();
    other.fieldByName(QStringLiteral("PHONE"))->setAsString(QStringLiteral("555-7777"));
    other.post();
    EXPECT_TRUE(people->fieldByName(QStringLiteral("PHONE"))->asString().isEmpty());
    main.Timer1Timer();
    EXPECT_EQ(people->fieldByName(QStringLiteral("PHONE"))->asString(), QStringLiteral("555-7777"));

    // Pack and reindex free the module with every window closed; the next command makes it anew.
    main.mdiArea()->closeAllSubWindows();
    training::freeTrainingDataModule();
    EXPECT_EQ(dmTraining, nullptr);
    training::freeTrainingDataModule();  // nothing to free: nothing happens
    dmTraining = new TdmTraining(&main, dir_.path());
    main.sbtnTrainClick();
    ASSERT_EQ(main.mdiArea()->subWindowList().size(), 1);
    main.mdiArea()->closeAllSubWindows();
}
