// A small detail form bound to the fixture tables, driven as a user would.

#include <gtest/gtest.h>

#include "tests/support/qt_printers.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/errors.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/grid.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/modal_dialog.h"
#include "platform/ui/navigator.h"
#include "platform/ui/record_editor.h"
#include "platform/xbase/table_internals.h"
#include "tests/support/lock_holder_process.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/staff_fixture.h"

using namespace ui;
using data::TDataSetState;

namespace {

void openOn(data::TTable& t, const QString& dir, const QString& name) {
    t.setDatabaseName(dir);
    t.setTableName(name);
    t.open();
}

class TfrmStaff : public QWidget {
public:
    explicit TfrmStaff(const QString& dir) {
        data::TApolloEnv env({true, true, false});
        openOn(tblStaff, dir, QStringLiteral("STAFF.DBF"));
        openOn(tblDept, dir, QStringLiteral("DEPT"));
        tblDept.setIndexName(QStringLiteral("DEPT"));
        auto* column = new QVBoxLayout(this);
        for (QWidget* w : std::initializer_list<QWidget*>{grid, navigator, dbeName, cboDept, deHired,
                                                          chkActive, memNotes, other})
            column->addWidget(w);
        grid->setDataSource(&dsStaff);
        grid->setColumns({QStringLiteral("LOGIN"), QStringLiteral("NAME"), QStringLiteral("DEPT")});
        navigator->setDataSource(&dsStaff);
        dbeName->setDataSource(&dsStaff);
        dbeName->setDataField(QStringLiteral("NAME"));
        cboDept->setDataSource(&dsStaff);
        cboDept->setDataField(QStringLiteral("DEPT"));
        cboDept->setLookupSource(&dsDept);
        cboDept->setLookupField(QStringLiteral("DEPT"));
        deHired->setDataSource(&dsStaff);
        deHired->setDataField(QStringLiteral("HIRED"));
        chkActive->setDataSource(&dsStaff);
        chkActive->setDataField(QStringLiteral("ACTIVE"));
        memNotes->setDataSource(&dsStaff);
        memNotes->setDataField(QStringLiteral("NOTES"));
    }
    data::TTable tblStaff;
    data::TTable tblDept;
    data::TDataSource dsStaff{&tblStaff, nullptr};
    data::TDataSource dsDept{&tblDept, nullptr};
    data::TApollo apStaff{&tblStaff};
    TDBGrid* grid = new TDBGrid(this);
    TDBNavigator* navigator = new TDBNavigator(this);
    TDBEdit* dbeName = new TDBEdit(this);
    TDBLookupComboPlus* cboDept = new TDBLookupComboPlus(this);
    TDBDateEdit* deHired = new TDBDateEdit(this);
    TDBCheckBox* chkActive = new TDBCheckBox(this);
    TDBMemo* memNotes = new TDBMemo(this);
    QLineEdit* other = new QLineEdit(this);
};

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TfrmStaff>(dir.path());
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override { form.reset(); }

    // What another user reads from the file.
    QString storedField(quint32 recno, const char* field) {
        data::TTable reader;
        openOn(reader, dir.path(), QStringLiteral("STAFF"));
        reader.gotoRecord(recno);
        return reader.fieldByName(field)->asString();
    }
    void typeInto(QWidget* w, const QString& text) {
        w->setFocus();
        QTest::keyClicks(w, text);
    }
    void replaceText(QLineEdit* w, const QString& text) {
        w->setFocus();
        w->selectAll();
        QTest::keyClicks(w, text);
    }

    fixture::StaffDirectory dir;
    std::unique_ptr<TfrmStaff> form;
};

}  // namespace

TEST_F(FormTest, TypingEditsTheRecordAndPostWritesIt) {
    form->tblStaff.gotoRecord(2);
    EXPECT_EQ(form->dbeName->text(), QStringLiteral("Bob Smith"));
    EXPECT_EQ(form->cboDept->currentText(), QStringLiteral("HELP"));
    EXPECT_EQ(form->deHired->date(), QDate(1999, 12, 31));
    EXPECT_TRUE(form->chkActive->isChecked());

    replaceText(form->dbeName, QStringLiteral("Bobby Smith"));
    EXPECT_EQ(form->tblStaff.state(), TDataSetState::dsEdit);
    form->chkActive->click();
    form->deHired->lineEdit()->setText(QStringLiteral("02/03/04"));
    emit form->deHired->lineEdit()->editingFinished();
    form->navigator->button(TNavigateBtn::nbPost)->click();

    EXPECT_EQ(form->tblStaff.state(), TDataSetState::dsBrowse);
    EXPECT_EQ(storedField(2, "NAME"), QStringLiteral("Bobby Smith"));
    EXPECT_EQ(storedField(2, "ACTIVE"), QStringLiteral("False"));
    EXPECT_EQ(storedField(2, "HIRED"), QStringLiteral("02/03/04"));
    // The grid shows the posted value.
    const int row = form->grid->tableModel()->rowOf(2);
    EXPECT_EQ(form->grid->tableModel()->index(row, 1).data().toString(), QStringLiteral("Bobby Smith"));
}

TEST_F(FormTest, CancelPutsTheControlsBackAndWritesNothing) {
    form->tblStaff.gotoRecord(3);
    typeInto(form->dbeName, QStringLiteral(" Jr"));
    form->navigator->button(TNavigateBtn::nbCancel)->click();
    EXPECT_EQ(form->tblStaff.state(), TDataSetState::dsBrowse);
    EXPECT_EQ(form->dbeName->text(), QStringLiteral("Carol Jones"));
    EXPECT_EQ(storedField(3, "NAME"), QStringLiteral("Carol Jones"));
}

TEST_F(FormTest, TypingOnARecordHeldByASecondTableObjectIsRefused) {
    data::TTable second;
    openOn(second, dir.path(), QStringLiteral("STAFF"));
    second.gotoRecord(2);
    ASSERT_TRUE(second.tryEdit());

    form->tblStaff.gotoRecord(2);
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Record is currently in use. Please try later.."));
    typeInto(form->dbeName, QStringLiteral("X"));
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ(form->tblStaff.state(), TDataSetState::dsBrowse);
    EXPECT_EQ(form->dbeName->text(), QStringLiteral("Bob Smith"));
    second.cancel();
}

TEST_F(FormTest, RecordEditorIsRefusedWhileASecondProcessHoldsTheRecord) {
    LockHolderProcess holder(dir.file("STAFF.DBF"), 4);
    ASSERT_TRUE(holder.holding());
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Record is currently in use. Please try later.."));
    bool shown = false;
    EXPECT_FALSE(editRecord(
        form->tblStaff, 4, [&] { return shown = true; }, form.get()));
    EXPECT_FALSE(shown);
    EXPECT_EQ(form->tblStaff.state(), TDataSetState::dsBrowse);
    holder.release();
    EXPECT_TRUE(editRecord(
        form->tblStaff, 4, [&] { return shown = true; }, form.get()));
}

TEST_F(FormTest, LookupValueNotInTheListAddedWithYes) {
    form->tblStaff.gotoRecord(2);
    replaceText(form->cboDept->lineEdit(), QStringLiteral("QA"));
    ScriptedMessages messages;
    messages.expect(QStringLiteral("This Item is not part of your file\nDo you wish to add it?"), mbYes);
    form->other->setFocus();
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ(form->tblStaff.fieldByName("DEPT")->asString(), QStringLiteral("QA"));
    // The code table got a record holding only that value.
    EXPECT_TRUE(form->tblDept.findKey({QStringLiteral("QA")}));
    EXPECT_TRUE(form->tblDept.fieldByName("DEPTNAME")->isNull());
    EXPECT_TRUE(form->cboDept->inList(QStringLiteral("QA")));
    form->tblStaff.post();
    EXPECT_EQ(storedField(2, "DEPT"), QStringLiteral("QA"));
}

TEST_F(FormTest, LookupValueNotInTheListRefusedWithNo) {
    form->tblStaff.gotoRecord(2);
    replaceText(form->cboDept->lineEdit(), QStringLiteral("QA"));
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Do you wish to add it?"), mbNo);
    form->other->setFocus();
    EXPECT_EQ(form->cboDept->currentText(), QStringLiteral("HELP"));
    EXPECT_EQ(form->tblStaff.fieldByName("DEPT")->asString(), QStringLiteral("HELP"));
    EXPECT_EQ(form->tblDept.recordCount(), 3);
    form->tblStaff.cancel();
}

TEST_F(FormTest, LookupPositionsAsTheUserTypesAndTakesTheListSpelling) {
    form->tblStaff.gotoRecord(4);
    replaceText(form->cboDept->lineEdit(), QStringLiteral("he"));
    // The lookup table stands on the entry the typing leads to.
    EXPECT_EQ(form->tblDept.fieldByName("DEPT")->asString(), QStringLiteral("HELP"));
    QTest::keyClicks(form->cboDept->lineEdit(), QStringLiteral("lp"));
    form->other->setFocus();  // "help" is in the list: no question
    EXPECT_EQ(form->tblStaff.fieldByName("DEPT")->asString(), QStringLiteral("HELP"));
    form->tblStaff.cancel();
}

TEST_F(FormTest, GridIncrementalSearchOnTheActiveTag) {
    form->tblStaff.setIndexName(QStringLiteral("NAME"));
    form->grid->setFocus();
    QTest::keyClicks(form->grid, QStringLiteral("da"));
    EXPECT_EQ(form->grid->search()->searchText(), QStringLiteral("da"));
    EXPECT_EQ(form->tblStaff.fieldByName("NAME")->asString(), QStringLiteral("Dave Johnson"));
    EXPECT_EQ(form->grid->currentIndex().row(), form->grid->tableModel()->rowOf(form->tblStaff.recNo()));
    EXPECT_EQ(form->grid->search()->interval(), 700);

    // A tick after typing keeps the text; the next tick without typing empties it.
    form->grid->search()->tick();
    QTest::keyClicks(form->grid, QStringLiteral("x"));  // "DAX": nearest key after Dave
    EXPECT_EQ(form->tblStaff.fieldByName("NAME")->asString(), QStringLiteral("Erin Jolie"));
    form->grid->search()->tick();
    EXPECT_EQ(form->grid->search()->searchText(), QStringLiteral("dax"));
    form->grid->search()->tick();
    EXPECT_TRUE(form->grid->search()->searchText().isEmpty());
    QTest::keyClicks(form->grid, QStringLiteral("c"));
    EXPECT_EQ(form->tblStaff.fieldByName("NAME")->asString(), QStringLiteral("Carol Jones"));
}

TEST_F(FormTest, GridSelectionAndCurrentRecordFollowEachOther) {
    auto* model = form->grid->tableModel();
    ASSERT_EQ(model->rowCount(), 5);
    form->grid->setCurrentIndex(model->index(3, 0));
    EXPECT_EQ(form->tblStaff.recNo(), model->recnoAt(3));
    EXPECT_EQ(form->dbeName->text(), QStringLiteral("Dave Johnson"));
    form->tblStaff.first();
    EXPECT_EQ(form->grid->currentIndex().row(), 0);
    int opened = 0;
    QObject::connect(form->grid, &TDBGrid::recordActivated, [&] { ++opened; });
    form->grid->setFocus();
    QTest::keyClick(form->grid, Qt::Key_Return);
    EXPECT_EQ(opened, 1);
}

TEST_F(FormTest, QueryOnTheGridFollowsAPostedChange) {
    form->apStaff.query(QStringLiteral("DEPT = \"HELP\""));
    auto* model = form->grid->tableModel();
    EXPECT_EQ(model->rowCount(), 2);
    form->tblStaff.first();
    form->dbeName->selectAll();
    replaceText(form->cboDept->lineEdit(), QStringLiteral("IT"));
    form->other->setFocus();
    form->navigator->button(TNavigateBtn::nbPost)->click();
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("Carol Jones"));
}

TEST_F(FormTest, MemoShowsALoneCarriageReturnAsALineBreakAndStoresCrLf) {
    form->tblStaff.gotoRecord(3);
    EXPECT_EQ(form->memNotes->document()->blockCount(), 2);
    form->memNotes->setFocus();
    form->memNotes->moveCursor(QTextCursor::End);
    QTest::keyClicks(form->memNotes, QStringLiteral("!"));
    form->navigator->button(TNavigateBtn::nbPost)->click();
    EXPECT_EQ(storedField(3, "NOTES"), QStringLiteral("line one\r\nline two!"));
}

TEST_F(FormTest, NavigatorDeleteAsksFirst) {
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Delete record?"), mbCancel)
        .expect(QStringLiteral("Delete record?"), mbOK);
    form->tblStaff.gotoRecord(5);
    form->navigator->button(TNavigateBtn::nbDelete)->click();
    EXPECT_EQ(form->tblStaff.recordCount(), 5);
    form->navigator->button(TNavigateBtn::nbDelete)->click();
    EXPECT_EQ(form->tblStaff.recordCount(), 4);
    EXPECT_EQ(form->grid->tableModel()->rowCount(), 4);
}

TEST_F(FormTest, NavigatorButtonsAreNamedByWhatTheyDoAndReachedByTabWithoutTakingAClick) {
    const struct {
        TNavigateBtn which;
        const char* name;
    } buttons[] = {
        {TNavigateBtn::nbFirst, "First"},   {TNavigateBtn::nbPrior, "Prior"},   {TNavigateBtn::nbNext, "Next"},
        {TNavigateBtn::nbLast, "Last"},     {TNavigateBtn::nbInsert, "Insert"}, {TNavigateBtn::nbDelete, "Delete"},
        {TNavigateBtn::nbEdit, "Edit"},     {TNavigateBtn::nbPost, "Post"},     {TNavigateBtn::nbCancel, "Cancel"},
        {TNavigateBtn::nbRefresh, "Refresh"},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(form->navigator->button(b.which));
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), QLatin1String(b.name));
    }
    // Shift+Tab from the field after the navigator walks back through the buttons that can act.
    form->tblStaff.gotoRecord(3);
    form->dbeName->setFocus();
    QTest::keyClick(form->dbeName, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form->navigator->button(TNavigateBtn::nbRefresh));
    for (int i = 0; i < 10 && QApplication::focusWidget() != form->navigator->button(TNavigateBtn::nbFirst); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), form->navigator->button(TNavigateBtn::nbFirst));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(form->tblStaff.recNo(), 1u);
    // A click leaves the focus in the field being edited.
    form->dbeName->setFocus();
    QTest::mouseClick(form->navigator->button(TNavigateBtn::nbNext), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), form->dbeName);
}

namespace {

// A record editor as the forms write them: OK posts, Cancel cancels.
class TfrmEditName : public QDialog {
public:
    explicit TfrmEditName(data::TDataSource* source) {
        auto* column = new QVBoxLayout(this);
        dbeName = new TDBEdit(this);
        dbeName->setDataSource(source);
        dbeName->setDataField(QStringLiteral("NAME"));
        btnOK = new QPushButton(QStringLiteral("&OK"), this);
        column->addWidget(dbeName);
        column->addWidget(btnOK);
        connect(btnOK, &QPushButton::clicked, this, [this, source] {
            source->dataSet()->post();
            accept();
        });
    }
    TDBEdit* dbeName;
    QPushButton* btnOK;
};

bool ShowEditName(data::TDataSource* source) {
    return showModal(std::make_unique<TfrmEditName>(source)) == QDialog::Accepted;
}

}  // namespace

TEST_F(FormTest, AddAndEditThroughAModalRecordEditor) {
    ModalDriver driver;
    driver.next<TfrmEditName>([](TfrmEditName& d) {
        d.dbeName->setFocus();
        QTest::keyClicks(d.dbeName, QStringLiteral("Frank New"));
        d.btnOK->click();
    });
    const quint32 added = addRecord(form->tblStaff, [&] { return ShowEditName(&form->dsStaff); });
    EXPECT_EQ(added, 6u);
    EXPECT_EQ(storedField(6, "NAME"), QStringLiteral("Frank New"));

    driver.next<TfrmEditName>([](TfrmEditName& d) { d.reject(); });
    EXPECT_EQ(addRecord(form->tblStaff, [&] { return ShowEditName(&form->dsStaff); }), 0u);
    EXPECT_EQ(form->tblStaff.recordCount(), 6);

    driver.next<TfrmEditName>([](TfrmEditName& d) {
        d.dbeName->selectAll();
        QTest::keyClicks(d.dbeName, QStringLiteral("Dave J."));
        d.btnOK->click();
    });
    EXPECT_TRUE(editRecord(form->tblStaff, 4, [&] { return ShowEditName(&form->dsStaff); }));
    EXPECT_EQ(storedField(4, "NAME"), QStringLiteral("Dave J."));
    EXPECT_TRUE(driver.done());
}

TEST_F(FormTest, UniquenessIsTestedOnASecondCursorWithoutTheEditedRecord) {
    form->tblStaff.gotoRecord(2);
    form->tblStaff.edit();
    form->tblStaff.fieldByName("LOGIN")->setAsString(QStringLiteral("carol"));
    // Its own stored value does not count; another record's does, whatever the case.
    EXPECT_FALSE(data::valueInUse(form->tblStaff, QStringLiteral("LOGIN"), QStringLiteral("bob"), 2));
    EXPECT_TRUE(data::valueInUse(form->tblStaff, QStringLiteral("LOGIN"), QStringLiteral("CAROL"), 2));
    EXPECT_FALSE(
        data::valueInUse(form->tblStaff, QStringLiteral("LOGIN"), QStringLiteral("CAROL"), 2, false));
    EXPECT_TRUE(data::valueInUse(form->tblStaff, QStringLiteral("LEVEL"), 4, 2));
    // A value with every kind of quote cannot change the condition.
    EXPECT_FALSE(data::valueInUse(form->tblStaff, QStringLiteral("NAME"), QStringLiteral("a\"b'c]"), 0));
    EXPECT_FALSE(
        data::valueInUse(form->tblStaff, QStringLiteral("NAME"), QStringLiteral("x\") .OR. (.T."), 0));
    form->tblStaff.cancel();
}

TEST_F(FormTest, EnterMovesThroughTheDetailControls) {
    EnterAsTab::install(form.get());
    form->dbeName->setFocus();
    QTest::keyClick(form->dbeName, Qt::Key_Return);
    EXPECT_TRUE(form->cboDept->hasFocus() || form->cboDept->lineEdit()->hasFocus());
}

TEST(UnboundControls, WorkOnTheirOwn) {
    TDBEdit edit;
    edit.show();
    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("typed"));
    EXPECT_EQ(edit.text(), QStringLiteral("typed"));
    TDBDateEdit date;
    date.lineEdit()->setText(QStringLiteral("01/02/03"));
    emit date.lineEdit()->editingFinished();
    EXPECT_EQ(date.date(), QDate(2003, 1, 2));
    TDBCheckBox check;
    check.click();
    EXPECT_TRUE(check.isChecked());
}

TEST_F(FormTest, ReadOnlyDataSetKeepsTheControlsAsTheyAre) {
    form->tblStaff.close();
    form->tblStaff.setReadOnly(true);
    form->tblStaff.open();
    form->tblStaff.gotoRecord(2);
    typeInto(form->dbeName, QStringLiteral("X"));
    form->chkActive->click();
    EXPECT_EQ(form->dbeName->text(), QStringLiteral("Bob Smith"));
    EXPECT_TRUE(form->chkActive->isChecked());
    EXPECT_EQ(form->tblStaff.state(), TDataSetState::dsBrowse);
}

TEST_F(FormTest, AWrongValueTypedIsReportedAndStopsThePost) {
    auto* level = new TDBEdit(form.get());
    level->setDataSource(&form->dsStaff);
    level->setDataField(QStringLiteral("LEVEL"));
    form->tblStaff.gotoRecord(2);
    replaceText(level, QStringLiteral("x"));
    ScriptedMessages messages;
    messages.expect(QStringLiteral("'x' is not a valid value for field 'LEVEL'"));
    form->navigator->button(TNavigateBtn::nbPost)->click();
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ(form->tblStaff.state(), TDataSetState::dsEdit);
    replaceText(level, QStringLiteral("7"));
    form->navigator->button(TNavigateBtn::nbPost)->click();
    EXPECT_EQ(storedField(2, "LEVEL"), QStringLiteral("7"));
}

TEST_F(FormTest, LookupListShowsTheDisplayFieldsAndOffersTheLookupField) {
    auto* box = new TDBLookupComboPlus(form.get());
    box->setLookupSource(&form->dsDept);
    box->setLookupField(QStringLiteral("DEPT"));
    box->setLookupDisplay(QStringLiteral("DEPT;DEPTNAME"));
    ASSERT_EQ(box->model()->columnCount(), 2);
    ASSERT_EQ(box->model()->rowCount(), 3);
    EXPECT_EQ(box->model()->index(1, 1).data().toString(), QStringLiteral("IT department"));
    QString chosen;
    QObject::connect(box, &TDBLookupComboPlus::valueChosen, [&](const QString& v) { chosen = v; });
    emit box->activated(2);
    EXPECT_EQ(chosen, QStringLiteral("SALES"));
    EXPECT_EQ(box->currentText(), QStringLiteral("SALES"));
    // Unbound and switched off: a value outside the list is taken as typed.
    box->setCheckNotInList(false);
    box->setEditText(QStringLiteral("ANY"));
    EXPECT_TRUE(box->validate());
    EXPECT_EQ(chosen, QStringLiteral("ANY"));
}

TEST_F(FormTest, ALookupOverALongListReadsAPageAndSeeksWhatIsTyped) {
    const auto addDepartments = [this](int from, int to) {
        data::TTable writer;
        openOn(writer, dir.path(), QStringLiteral("DEPT"));
        for (int i = from; i < to; ++i) {
            writer.append();
            writer.fieldByName("DEPT")->setAsString(QStringLiteral("D%1").arg(i, 4, 10, QLatin1Char('0')));
            writer.post();
        }
    };
    // Shows a box over the departments, types a value far down the list and opens the list on it,
    // then opens it on a value shown; returns the records read.
    const auto road = [this] {
        data::TTable depts;
        openOn(depts, dir.path(), QStringLiteral("DEPT"));
        depts.setIndexName(QStringLiteral("DEPT"));
        data::TDataSource dsDepts(&depts, nullptr);
        const uint64_t start = xbase::TableInternals::recordsRead();
        auto box = std::make_unique<TDBLookupComboPlus>(form.get());
        box->setLookupSource(&dsDepts);
        box->setLookupField(QStringLiteral("DEPT"));
        form->layout()->addWidget(box.get());
        box->show();
        QApplication::processEvents();
        EXPECT_LE(box->count(), TableModel::kPageRows);

        // The table stands on the value typed, and the typing stays as typed; the list opens on it.
        typeInto(box->lineEdit(), QStringLiteral("d1234"));
        EXPECT_EQ(depts.fieldByName("DEPT")->asString(), QStringLiteral("D1234"));
        EXPECT_EQ(box->currentText(), QStringLiteral("d1234"));
        EXPECT_EQ(box->lineEdit()->cursorPosition(), 5);
        box->showPopup();
        EXPECT_EQ(box->view()->currentIndex().data().toString(), QStringLiteral("D1234"));
        EXPECT_EQ(box->currentText(), QStringLiteral("d1234"));
        box->hidePopup();
        EXPECT_TRUE(box->inList(QStringLiteral("d2999")));
        EXPECT_TRUE(box->inList(QStringLiteral("HELP")));
        EXPECT_FALSE(box->inList(QStringLiteral("D12")));  // a prefix is not a value of the list

        box->setText(QStringLiteral("D0400"));
        box->showPopup();
        EXPECT_EQ(box->view()->currentIndex().data().toString(), QStringLiteral("D0400"));
        EXPECT_EQ(box->currentText(), QStringLiteral("D0400"));
        box->hidePopup();
        EXPECT_LE(box->count(), 3 * TableModel::kPageRows);
        box->clearFocus();
        return xbase::TableInternals::recordsRead() - start;
    };
    addDepartments(0, 3000);
    const uint64_t shortList = road();
    addDepartments(3000, 9000);
    const uint64_t longList = road();
    // The pages around the values cost the same, however long the list.
    EXPECT_LE(longList, shortList + 16) << shortList << " then " << longList;
}
