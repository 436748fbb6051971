#pragma once
// TfrmTrainingDetail: one person's training window (caption "Training Information"): the person's
// header, the person's training history, and the commands to add (pick or enter a course), edit,
// delete and print history records and to dial the person's telephone. While it exists the history
// table of dmTraining holds only this person's records and the people list is hidden.
//
// The class lives outside the training namespace because the main window finds its windows by their
// class names ("TfrmTrainingDetail").

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/data/table.h"
#include "training/course_forms.h"

class QLabel;
class QPushButton;
class TAccessControl;

namespace core {
class TDialer;
}

namespace ui {
class TDBGrid;
class TDBText;
}  // namespace ui

class TfrmTrainingDetail : public QWidget {
    Q_OBJECT
public:
    // For the current person of dmTraining's people table. `list` is the people list (hidden while
    // the window exists; may be null). Opens NCONFIG.DBF of dmTraining's directory.
    TfrmTrainingDetail(QWidget* list, const TAccessControl* access);
    ~TfrmTrainingDetail() override;

    int wsNum() const { return wsNum_; }

    void btnEditClick();
    void btnAddClick();
    void btnDeleteClick();
    void btnPrintClick();
    void btnPhoneClick();
    // Sets the dialer up for the person's telephone (port from the user's staff record, else the
    // notification settings). False when the person has no telephone number.
    bool prepareDial();

    ui::TDBText* lblName;
    ui::TDBText* lblDept;
    ui::TDBText* lblDeptNum;
    ui::TDBText* lblExt;
    ui::TDBText* lblPhone;
    ui::TDBText* lblWSNum;
    QPushButton* btnPrint;
    QPushButton* btnClose;
    QPushButton* btnPhone;
    ui::TDBGrid* DBGrid1;
    QPushButton* btnEdit;
    QPushButton* btnAdd;
    QPushButton* btnDelete;
    core::TDialer* Dialer1;
    data::TTable tblNConfig;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    training::CourseContext context() const { return {wsNum_, access_}; }
    bool hasHistory() const;
    void release();

    const TAccessControl* access_;
    QPointer<QWidget> list_;
    int wsNum_ = 0;
    QString wsNumText_;
    bool placed_ = false;
    bool released_ = false;
};

namespace training {

// Opens the training window for the current person as an MDI child of the main window that holds
// `owner` (the people list), and moves the history to its first record.
TfrmTrainingDetail* ShowTrainingDetail(QWidget* owner);

}  // namespace training
