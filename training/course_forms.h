#pragma once
// The course dialogs of the training window: "Course Listing" (pick a course of the catalogue),
// "Course Information" (complete or edit a history record) and "Course" (enter a new course into the
// catalogue). A course picked or entered becomes a new history record of the person, a copy of the
// course's fields, which the user completes in "Course Information"; only that dialog's OK stores it.

#include <QDate>
#include <QDialog>
#include <QString>

#include "platform/data/data_source.h"
#include "platform/data/table.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TAccessControl;

namespace ui {
class TDBDateEdit;
class TDBEdit;
class TDBGrid;
class TDBLookupComboPlus;
class TDBText;
}  // namespace ui

namespace training {

// Who the new history records are for, and what the user may do.
struct CourseContext {
    int wsNum = 0;
    const TAccessControl* access = nullptr;  // null: read-only
};

// True when the user may only look at training records.
bool trainingReadOnly(const TAccessControl* access);

// Shows "Course Information" modally on dmTraining's current history record, which the caller has put
// into edit (locked) or insert. OK posts it; any other way out cancels it, so the record's lock never
// outlives the dialog and a record appended for the dialog is discarded. True after OK.
bool ShowCourseEdit(QWidget* owner, const CourseContext& context);
// Shows "Course Listing"; a course taken becomes a new history record shown in "Course Information",
// Insert goes on to "Course".
void ShowPickCourse(QWidget* owner, const CourseContext& context);
// Shows "Course"; after OK the new course's history record is shown in "Course Information".
void ShowCourseAdd(QWidget* owner, const CourseContext& context);

// The fields a history record takes from a course.
struct CourseValues {
    QString name, instructor, location, type, time;
    QDate date;
    double cost = 0;
    QString desc1, desc2, desc3;
};
CourseValues readCourse(const data::TTable& course);
// The department of the person with workstation number `wsNum` (empty when there is none).
struct PersonDepartment {
    QString deptNum, dept;
};
PersonDepartment personDepartment(int wsNum);
// Appends a history record of dmTraining for `wsNum` holding the course's values (comments only
// when `withComments`) and the person's department when the person's record names one; it is left
// in insert state.
void appendHistory(int wsNum, const CourseValues& course, bool withComments);

}  // namespace training

// "Course Information": the fields of one history record.
class TfrmTRCourseEdit : public QDialog {
    Q_OBJECT
public:
    TfrmTRCourseEdit(QWidget* owner, bool readOnly);

    void btnOKClick();
    void btnCancelClick();
    bool okPressed() const { return okPressed_; }

    QWidget* pnlEdit;
    ui::TDBText* lblCourse;
    ui::TDBEdit* editType;
    ui::TDBLookupComboPlus* cboInstructor;
    ui::TDBDateEdit* editDate;
    ui::TDBEdit* editTime;
    ui::TDBLookupComboPlus* cboLocation;
    ui::TDBEdit* editCost;
    ui::TDBEdit* editDesc1;
    ui::TDBEdit* editDesc2;
    ui::TDBEdit* editDesc3;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void reject() override;

private:
    bool okPressed_ = false;
};

// "Course Listing": the catalogue in name order, on a cursor of its own.
class TfrmPickCourse : public QDialog {
    Q_OBJECT
public:
    enum class Choice { None, Picked, Insert };

    explicit TfrmPickCourse(QWidget* owner);

    void btnOKClick();
    void btnInsertClick();

    Choice choice() const { return choice_; }
    const training::CourseValues& picked() const { return picked_; }

    data::TTable tblCourse;
    data::TDataSource dsCourse{&tblCourse, nullptr};
    ui::TDBGrid* DBGrid1;
    QPushButton* btnOK;
    QPushButton* btnInsert;
    QPushButton* btnCancel;

private:
    Choice choice_ = Choice::None;
    training::CourseValues picked_;
};

// "Course": a new course of the catalogue (dmTraining's course table).
class TfrmTRCourseAdd : public QDialog {
    Q_OBJECT
public:
    TfrmTRCourseAdd(QWidget* owner, int wsNum);
    ~TfrmTRCourseAdd() override;

    // Leaving "Course": trailing blanks go; a description another course has (in any letter case) is
    // refused. False when refused (the focus is back in "Course").
    bool editCourseExit();
    void btnOKClick();
    void btnCancelClick();
    bool okPressed() const { return okPressed_; }

    data::TTable tblDupCheck;
    ui::TDBEdit* editCourse;
    ui::TDBEdit* editType;
    ui::TDBLookupComboPlus* cboInstructor;
    ui::TDBDateEdit* editDate;
    ui::TDBEdit* editTime;
    ui::TDBLookupComboPlus* cboLocation;
    ui::TDBEdit* editCost;
    ui::TDBEdit* editDesc[4];
    ui::TDBEdit* editPhone;
    ui::TDBEdit* editExt;
    ui::TDBEdit* editFax;
    ui::TDBEdit* editDateInfo;
    ui::TDBEdit* editContact;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    int wsNum_;
    bool okPressed_ = false;
};
