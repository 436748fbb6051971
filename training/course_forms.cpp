/*
 * Runs the three course dialogs of the training window and the steps between them. ShowPickCourse
 * lists the catalogue on a cursor of its own; a picked course is copied by readCourse and
 * appendHistory into a new dmTraining history record, and ShowCourseEdit then shows that record.
 * Insert goes to ShowCourseAdd instead, whose dialog appends to dmTraining's shared course table,
 * posts the course and appends its history record the same way. Every path ends in ShowCourseEdit,
 * which cancels whatever history record is still in edit or insert once its dialog closes, so only
 * its OK keeps one.
 */
#include "training/course_forms.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/access_control.h"
#include "core/busy_cursor.h"
#include "platform/data/errors.h"
#include "platform/data/field.h"
#include "platform/data/value_in_use.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/grid.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_dialog.h"
#include "training/dm_training.h"
#include "training/lookup_width.h"

using training::dmTraining;

namespace {

// Shown by btnOKClick of "Course" when the name is empty or only blanks.
const QString kBlankCourse = QStringLiteral("Course Description cannot be blank");
// Shown by editCourseExit when another catalogue course already has the name.
const QString kDuplicateCourse = QStringLiteral("Duplicate Courses Description Not Allowed");

// Makes an edit, parented to `parent`, that shows and writes `field` of whatever record `source`
// is on.
ui::TDBEdit* fieldEdit(QWidget* parent, data::TDataSource* source, const char* field) {
    auto* edit = new ui::TDBEdit(parent);
    edit->setDataSource(source);
    edit->setDataField(QString::fromLatin1(field));
    return edit;
}

// The date edit is always bound to the field named DATE, which both the history and course records
// use.
ui::TDBDateEdit* dateEdit(QWidget* parent, data::TDataSource* source) {
    auto* edit = new ui::TDBDateEdit(parent);
    edit->setDataSource(source);
    edit->setDataField(QStringLiteral("DATE"));
    return edit;
}

// A lookup on a code table of dmTraining; a value not in it is offered for adding.
ui::TDBLookupComboPlus* lookupBox(QWidget* parent, data::TDataSource* source, const char* field,
                                  data::TDataSource* lookup, const char* lookupField) {
    auto* box = new ui::TDBLookupComboPlus(parent);
    box->setDataSource(source);
    box->setDataField(QString::fromLatin1(field));
    box->setLookupSource(lookup);
    box->setLookupField(QString::fromLatin1(lookupField));
    training::limitToNarrowerField(box);
    return box;
}

// The stretch comes first, so OK and Cancel sit at the right edge of the dialog.
void buttonRow(QVBoxLayout* layout, QPushButton* ok, QPushButton* cancel) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
}

// True while the table holds an unposted record, in either edit or insert; the dialogs cancel or
// post only in that case.
bool pending(const data::TTable& table) {
    return table.state() == data::TDataSetState::dsEdit || table.state() == data::TDataSetState::dsInsert;
}

// Only spaces are chopped, and only at the end: "Safety  " becomes "Safety", leading blanks stay,
// and all blanks become empty.
QString trimmedRight(QString text) {
    while (!text.isEmpty() && text.back() == QLatin1Char(' '))
        text.chop(1);
    return text;
}

}  // namespace

namespace training {

// A null access is treated as read-only, so a caller that passes none can never change records.
bool trainingReadOnly(const TAccessControl* access) {
    return !access || access->ModuleRight(core::miTraining) == core::alReadOnly;
}

// Reads whichever record the table is positioned on; DESC1 to DESC3 are taken, and any other
// comment field is not.
CourseValues readCourse(const data::TTable& course) {
    auto text = [&course](const char* field) {
        return course.fieldByName(QString::fromLatin1(field))->asString();
    };
    CourseValues v;
    v.name = text("NAME");
    v.instructor = text("INSTRUCTOR");
    v.location = text("LOCATION");
    v.type = text("TYPE");
    v.time = text("TIME");
    v.date = course.fieldByName(QStringLiteral("DATE"))->asDate();
    v.cost = course.fieldByName(QStringLiteral("COST"))->asFloat();
    v.desc1 = text("DESC1");
    v.desc2 = text("DESC2");
    v.desc3 = text("DESC3");
    return v;
}

// Uses a separate read-only table object with the WS_NUM index, so the position of dmTraining's
// tblWorkStat is not moved. An unknown number gives two empty strings.
PersonDepartment personDepartment(int wsNum) {
    data::TTable people;
    people.setDatabaseName(dmTraining->dataDirectory());
    people.setTableName(QStringLiteral("WORKSTAT.DBF"));
    people.setIndexName(QStringLiteral("WS_NUM"));
    people.setReadOnly(true);
    people.open();
    if (!people.findKey({wsNum}))
        return {};
    return {people.fieldByName(QStringLiteral("DEPT_NUM"))->asString(),
            people.fieldByName(QStringLiteral("DEPT"))->asString()};
}

// When `withComments` is false, DESC1 to DESC3 are not set here.
void appendHistory(int wsNum, const CourseValues& course, bool withComments) {
    // Looked up before the append: a failure leaves no half-made record behind.
    const PersonDepartment department = personDepartment(wsNum);
    data::TTable* history = dmTraining->tblTraiHist;
    history->append();
    auto set = [history](const char* field, const QVariant& value) {
        history->fieldByName(QString::fromLatin1(field))->setValue(value);
    };
    set("WS_NUM", wsNum);
    // The graphs by department group the history by these.
    if (!department.deptNum.trimmed().isEmpty()) {
        set("DEPT_NUM", department.deptNum);
        set("DEPT", department.dept);
    }
    set("NAME", course.name);
    set("INSTRUCTOR", course.instructor);
    set("LOCATION", course.location);
    set("TYPE", course.type);
    set("DATE", course.date);
    set("COST", course.cost);
    set("TIME", course.time);
    // The picked course brings its comments; a course entered in "Course" passes false.
    if (withComments) {
        set("DESC1", course.desc1);
        set("DESC2", course.desc2);
        set("DESC3", course.desc3);
    }
}

// A null context.access opens the dialog read-only: OK and the fields are disabled, so the user
// can only close it.
bool ShowCourseEdit(QWidget* owner, const CourseContext& context) {
    data::TTable* history = dmTraining->tblTraiHist;
    bool ok = false;
    // The pending record is cancelled before an exception leaves, so its lock is not kept while
    // the error travels up.
    try {
        auto form = std::make_unique<TfrmTRCourseEdit>(owner, trainingReadOnly(context.access));
        ok = ui::showModal(std::move(form)) == QDialog::Accepted;
    } catch (...) {
        if (pending(*history))
            history->cancel();
        throw;
    }
    // Whatever the dialog left pending goes: the lock is released, an appended record discarded.
    if (pending(*history))
        history->cancel();
    return ok;
}

// An empty catalogue or Cancel leaves the choice at None, and then nothing further happens.
void ShowPickCourse(QWidget* owner, const CourseContext& context) {
    TfrmPickCourse::Choice choice = TfrmPickCourse::Choice::None;
    CourseValues picked;
    {
        // The busy cursor covers opening COURSE.DBF in the form's constructor and is restored
        // before the list waits for the user.
        BusyCursor busy;
        auto form = std::make_unique<TfrmPickCourse>(owner);
        // The unique_ptr owns the form, so Qt must not delete it on close; choice and picked are
        // also read after exec returns.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        busy.restore();
        form->exec();
        choice = form->choice();
        picked = form->picked();
    }  // the list and its course table are closed before the next dialog opens
    if (choice == TfrmPickCourse::Choice::Picked) {
        appendHistory(context.wsNum, picked, true);
        ShowCourseEdit(owner, context);
    } else if (choice == TfrmPickCourse::Choice::Insert) {
        ShowCourseAdd(owner, context);
    }
}

// The form's destructor runs at the end of the block; it cancels any unposted course and closes
// dmTraining's course table.
void ShowCourseAdd(QWidget* owner, const CourseContext& context) {
    bool added = false;
    {
        auto form = std::make_unique<TfrmTRCourseAdd>(owner, context.wsNum);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->exec();
        // Both must hold: okPressed is reset on any failure, and the history record appended by
        // btnOKClick must still be in insert for ShowCourseEdit to complete.
        added = form->okPressed() && dmTraining->tblTraiHist->state() == data::TDataSetState::dsInsert;
    }
    if (added)
        ShowCourseEdit(owner, context);
}

}  // namespace training

// ---------------------------------------------------------------- Course Information

TfrmTRCourseEdit::TfrmTRCourseEdit(QWidget* owner, bool readOnly) : QDialog(owner) {
    // Every field is bound to dsTraiHist, so the dialog edits whatever history record the caller
    // positioned and put into edit or insert.
    setObjectName(QStringLiteral("frmTRCourseEdit"));
    setWindowTitle(QStringLiteral("Course Information"));
    data::TDataSource* ds = dmTraining->dsTraiHist;
    pnlEdit = new QWidget(this);
    auto* form = new QFormLayout(pnlEdit);
    // The course name is shown as read-only text; it is never edited here.
    lblCourse = new ui::TDBText(pnlEdit);
    lblCourse->setDataSource(ds);
    lblCourse->setDataField(QStringLiteral("NAME"));
    form->addRow(QStringLiteral("Course"), lblCourse);
    editType = fieldEdit(pnlEdit, ds, "TYPE");
    form->addRow(QStringLiteral("Type"), editType);
    cboInstructor = lookupBox(pnlEdit, ds, "INSTRUCTOR", dmTraining->dsStaf, "NAME");
    form->addRow(QStringLiteral("Instructor"), cboInstructor);
    editDate = dateEdit(pnlEdit, ds);
    form->addRow(QStringLiteral("Date"), editDate);
    editTime = fieldEdit(pnlEdit, ds, "TIME");
    form->addRow(QStringLiteral("Time"), editTime);
    cboLocation = lookupBox(pnlEdit, ds, "LOCATION", dmTraining->dsLocation, "LOCATION");
    form->addRow(QStringLiteral("Location"), cboLocation);
    editCost = fieldEdit(pnlEdit, ds, "COST");
    form->addRow(QStringLiteral("Cost"), editCost);
    editDesc1 = fieldEdit(pnlEdit, ds, "DESC1");
    form->addRow(QStringLiteral("Comments"), editDesc1);
    editDesc2 = fieldEdit(pnlEdit, ds, "DESC2");
    form->addRow(QString(), editDesc2);
    editDesc3 = fieldEdit(pnlEdit, ds, "DESC3");
    form->addRow(QString(), editDesc3);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlEdit);
    buttonRow(layout, btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &TfrmTRCourseEdit::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmTRCourseEdit::btnCancelClick);
    ui::EnterAsTab::install(this);

    // Read-only mode disables the whole panel and OK, so Cancel remains the only way out.
    if (readOnly) {
        btnOK->setEnabled(false);
        pnlEdit->setEnabled(false);
    }
}

// The check also covers calls that do not come from a click, such as through EnterAsTab or a
// direct call, when the dialog is read-only.
void TfrmTRCourseEdit::btnOKClick() {
    if (!btnOK->isEnabled())
        return;
    okPressed_ = true;
    data::TTable* history = dmTraining->tblTraiHist;
    // Posting happens only for a pending, modified record; an unmodified pending record is left as
    // it is and is cancelled by ShowCourseEdit after the dialog closes.
    try {
        if (pending(*history) && history->modified())
            history->post();
    } catch (const data::Abort&) {
        return;
    } catch (const std::exception& e) {
        // The record stays as typed; the user corrects it or cancels.
        okPressed_ = false;
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
        return;
    }
    accept();
}

// Cancels before closing, so a history record appended for this dialog is discarded and a locked
// record is released.
void TfrmTRCourseEdit::btnCancelClick() {
    data::TTable* history = dmTraining->tblTraiHist;
    if (pending(*history))
        history->cancel();
    QDialog::reject();
}

// Escape and the window's close button reach reject, so they also go through the cancel of
// btnCancelClick.
void TfrmTRCourseEdit::reject() {
    btnCancelClick();
}

// ---------------------------------------------------------------- Course Listing

TfrmPickCourse::TfrmPickCourse(QWidget* owner) : QDialog(owner) {
    // Reads the catalogue on a table object of its own, opened read-only in NAME order, so
    // dmTraining's course table is neither moved nor locked.
    setObjectName(QStringLiteral("frmPickCourse"));
    setWindowTitle(QStringLiteral("Course Listing"));
    tblCourse.setDatabaseName(dmTraining->dataDirectory());
    tblCourse.setTableName(QStringLiteral("COURSE.DBF"));
    tblCourse.setIndexName(QStringLiteral("NAME"));
    tblCourse.setReadOnly(true);
    tblCourse.open();
    tblCourse.fieldByName(QStringLiteral("NAME"))->setDisplayLabel(QStringLiteral("Name"));

    DBGrid1 = new ui::TDBGrid(this);
    DBGrid1->setColumns({QStringLiteral("NAME")});
    DBGrid1->setDataSource(&dsCourse);
    // Sets the interval of the grid's search as typed.
    DBGrid1->search()->setInterval(1000);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnInsert = new QPushButton(QStringLiteral("&Insert"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : {btnOK, btnInsert, btnCancel})
        row->addWidget(b);
    layout->addLayout(row);
    connect(btnOK, &QPushButton::clicked, this, &TfrmPickCourse::btnOKClick);
    connect(btnInsert, &QPushButton::clicked, this, &TfrmPickCourse::btnInsertClick);
    // Cancel rejects directly, which leaves the choice at None.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Activating a row in the grid has the same effect as OK.
    connect(DBGrid1, &ui::TDBGrid::recordActivated, this, &TfrmPickCourse::btnOKClick);
    ui::AltOnlyLetters::install(this);
    // The list starts on the first course, so OK takes it when the user moves nowhere.
    tblCourse.first();
}

void TfrmPickCourse::btnOKClick() {
    // A record number of 0 means no record is current; that case and an empty catalogue reject, so
    // ShowPickCourse does nothing.
    if (!tblCourse.isEmpty() && tblCourse.recNo() != 0) {
        picked_ = training::readCourse(tblCourse);
        choice_ = Choice::Picked;
        accept();
        return;
    }
    reject();  // no course to take
}

// No course is read; ShowPickCourse opens "Course" once this list is closed.
void TfrmPickCourse::btnInsertClick() {
    choice_ = Choice::Insert;
    accept();
}

// ---------------------------------------------------------------- Course

TfrmTRCourseAdd::TfrmTRCourseAdd(QWidget* owner, int wsNum) : QDialog(owner), wsNum_(wsNum) {
    setObjectName(QStringLiteral("frmTRCourseAdd"));
    setWindowTitle(QStringLiteral("Course"));
    // A separate read-only cursor on COURSE in NAME order, searched for duplicates, so the record
    // being appended in dmTraining's table is not moved.
    tblDupCheck.setDatabaseName(dmTraining->dataDirectory());
    tblDupCheck.setTableName(QStringLiteral("COURSE"));
    tblDupCheck.setIndexName(QStringLiteral("NAME"));
    tblDupCheck.setReadOnly(true);
    tblDupCheck.open();
    data::TTable* course = dmTraining->tblCourse;
    // The course table is opened if needed, and a new record is appended that the fields below
    // fill in; the destructor closes the table in either case.
    if (!course->active())
        course->open();
    course->append();

    data::TDataSource* ds = dmTraining->dsCourse;
    auto* form = new QFormLayout;
    editCourse = fieldEdit(this, ds, "NAME");
    // The filter catches the focus leaving the name field, so duplicates are checked when the user
    // moves away, not only on OK.
    editCourse->installEventFilter(this);
    form->addRow(QStringLiteral("Course"), editCourse);
    editType = fieldEdit(this, ds, "TYPE");
    form->addRow(QStringLiteral("Type"), editType);
    cboInstructor = lookupBox(this, ds, "INSTRUCTOR", dmTraining->dsStaf, "NAME");
    form->addRow(QStringLiteral("Instructor"), cboInstructor);
    editDate = dateEdit(this, ds);
    form->addRow(QStringLiteral("Date"), editDate);
    editTime = fieldEdit(this, ds, "TIME");
    form->addRow(QStringLiteral("Time"), editTime);
    cboLocation = lookupBox(this, ds, "LOCATION", dmTraining->dsLocation, "LOCATION");
    form->addRow(QStringLiteral("Location"), cboLocation);
    editCost = fieldEdit(this, ds, "COST");
    form->addRow(QStringLiteral("Cost"), editCost);
    // Four comment edits are bound to DESC1 to DESC4, and only the first row has a label.
    for (int i = 0; i < 4; ++i) {
        const QByteArray field = "DESC" + QByteArray::number(i + 1);
        editDesc[i] = fieldEdit(this, ds, field.constData());
        form->addRow(i == 0 ? QStringLiteral("Comments") : QString(), editDesc[i]);
    }
    editPhone = fieldEdit(this, ds, "PHONE");
    form->addRow(QStringLiteral("Phone"), editPhone);
    editExt = fieldEdit(this, ds, "EXT");
    form->addRow(QStringLiteral("Ext"), editExt);
    editFax = fieldEdit(this, ds, "FAX");
    form->addRow(QStringLiteral("Fax"), editFax);
    editDateInfo = fieldEdit(this, ds, "DATEINFO");
    form->addRow(QStringLiteral("Date Info"), editDateInfo);
    editContact = fieldEdit(this, ds, "CONTACT");
    form->addRow(QStringLiteral("Contact"), editContact);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    buttonRow(layout, btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &TfrmTRCourseAdd::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmTRCourseAdd::btnCancelClick);
    ui::EnterAsTab::install(this);
}

// The filter is removed first, so focus changes while the child edits are being destroyed cannot
// reach eventFilter.
TfrmTRCourseAdd::~TfrmTRCourseAdd() {
    editCourse->removeEventFilter(this);
    // If dmTraining has already been freed, there is no table left to cancel or close.
    if (!dmTraining)
        return;
    data::TTable* course = dmTraining->tblCourse;
    if (pending(*course))
        course->cancel();
    // The shared course table is closed even when another form opened it.
    course->close();
}

bool TfrmTRCourseAdd::eventFilter(QObject* watched, QEvent* event) {
    // The result of editCourseExit is not used here; a refused name only brings back the warning
    // and the focus.
    if (watched == editCourse && event->type() == QEvent::FocusOut) {
        editCourse->dataLink()->commit();
        editCourseExit();
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrmTRCourseAdd::editCourseExit() {
    data::TTable* course = dmTraining->tblCourse;
    // The typed text must first reach the field; if the edit refuses it, no check is made.
    if (!editCourse->dataLink()->commit())
        return false;
    data::TField* name = course->fieldByName(QStringLiteral("NAME"));
    const QString typed = name->asString();
    const QString trimmed = trimmedRight(typed);
    // The trimmed name is written back only into an unposted record, and only when it changed.
    if (pending(*course) && trimmed != typed)
        name->setAsString(trimmed);
    // An empty name passes here; btnOKClick refuses it separately.
    if (trimmed.isEmpty())
        return true;
    // The cursor is refreshed so courses posted since it was opened are found too.
    tblDupCheck.refresh();
    // The course being entered is not in the file yet; an existing course being edited does not count.
    const quint32 own = course->state() == data::TDataSetState::dsInsert ? 0 : course->recNo();
    if (data::valueInUse(tblDupCheck, QStringLiteral("NAME"), trimmed, own, true)) {
        ui::showWarning(kDuplicateCourse, {}, this);
        editCourse->setFocus();
        return false;
    }
    return true;
}

// OK goes through these checks in order: commit the text, refuse a blank name, refuse a duplicate,
// post the course, then append the person's history record from the posted values.
void TfrmTRCourseAdd::btnOKClick() {
    data::TTable* course = dmTraining->tblCourse;
    if (!editCourse->dataLink()->commit())
        return;
    // Unlike trimmedRight, this trims both ends, so a name of only blanks or whitespace is
    // refused.
    if (course->fieldByName(QStringLiteral("NAME"))->asString().trimmed().isEmpty()) {
        ui::showWarning(kBlankCourse, {}, this);
        editCourse->setFocus();
        return;
    }
    if (!editCourseExit())
        return;
    okPressed_ = true;
    try {
        course->updateRecord();
        if (pending(*course))
            course->post();
        // The history record is left in insert; ShowCourseAdd finds it in that state and opens
        // "Course Information" on it.
        training::appendHistory(wsNum_, training::readCourse(*course), false);
    } catch (const std::exception& e) {
        // After a failure the dialog stays open, and an appended history record is cancelled; an
        // Abort cancels in the same way but shows no message.
        okPressed_ = false;
        data::TTable* history = dmTraining->tblTraiHist;
        if (pending(*history))
            history->cancel();
        if (!dynamic_cast<const data::Abort*>(&e))
            ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
        return;
    }
    accept();
}

// The appended course record is discarded, so nothing is added to the catalogue.
void TfrmTRCourseAdd::btnCancelClick() {
    data::TTable* course = dmTraining->tblCourse;
    if (pending(*course))
        course->cancel();
    QDialog::reject();
}

// Escape and the close button go through the same cancel.
void TfrmTRCourseAdd::reject() {
    btnCancelClick();
}
