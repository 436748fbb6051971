#include "training/training_detail.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/access_control.h"
#include "core/busy_cursor.h"
#include "core/dialer.h"
#include "core/main_form.h"
#include "platform/data/apollo.h"
#include "platform/data/errors.h"
#include "platform/data/field.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/grid.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/mdi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/record_editor.h"
#include "platform/xbase/quoting.h"
#include "training/dm_training.h"
#include "training/tr_browse.h"
#include "training/training_report.h"

using training::dmTraining;

namespace {

// The window a widget sits in: its MDI frame when it has one.
QWidget* frameOf(QWidget* w) {
    if (!w)
        return nullptr;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        return sub;
    return w;
}

}  // namespace

TfrmTrainingDetail::TfrmTrainingDetail(QWidget* list, const TAccessControl* access)
    : QWidget(nullptr), access_(access), list_(list) {
    setObjectName(QStringLiteral("frmTrainingDetail"));
    setWindowTitle(QStringLiteral("Training Information"));
    setAttribute(Qt::WA_DeleteOnClose);

    tblNConfig.setDatabaseName(dmTraining->dataDirectory());
    tblNConfig.setTableName(QStringLiteral("NCONFIG.DBF"));
    tblNConfig.setReadOnly(true);
    tblNConfig.open();
    Dialer1 = new core::TDialer(this);

    data::TTable* people = dmTraining->tblWorkStat;
    wsNum_ = people->fieldByName(QStringLiteral("WS_NUM"))->asInteger();
    wsNumText_ = QString::number(wsNum_);

    auto* header = new QGridLayout;
    auto value = [this, &header](const char* caption, const char* field, int row, int column) {
        auto* label = new QLabel(QString::fromLatin1(caption), this);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        auto* text = new ui::TDBText(this);
        text->setStyleSheet(QStringLiteral("color: blue"));
        text->setDataSource(dmTraining->dsWorkStat);
        text->setDataField(QString::fromLatin1(field));
        header->addWidget(label, row, column);
        header->addWidget(text, row, column + 1);
        return text;
    };
    lblName = value("Name", "NAME", 0, 0);
    lblDept = value("Department", "DEPT", 1, 0);
    lblDeptNum = value("Dept. #", "DEPT_NUM", 2, 0);
    lblExt = value("Ext.", "PHONE_EXT", 2, 2);
    lblPhone = value("Phone", "PHONE", 1, 2);
    lblWSNum = value("WS #", "WS_NUM", 0, 2);

    btnPrint = new QPushButton(QStringLiteral("&Print"), this);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnPhone = new QPushButton(QStringLiteral("Pho&ne"), this);
    auto* top = new QHBoxLayout;
    top->addLayout(header, 1);
    auto* topButtons = new QVBoxLayout;
    for (QPushButton* b : {btnPrint, btnClose, btnPhone})
        topButtons->addWidget(b);
    top->addLayout(topButtons);

    data::TTable* history = dmTraining->tblTraiHist;
    history->fieldByName(QStringLiteral("NAME"))->setDisplayLabel(QStringLiteral("Course Descripton"));
    history->fieldByName(QStringLiteral("DATE"))->setDisplayLabel(QStringLiteral("Date"));
    history->fieldByName(QStringLiteral("TIME"))->setDisplayLabel(QStringLiteral("Time"));
    history->fieldByName(QStringLiteral("INSTRUCTOR"))->setDisplayLabel(QStringLiteral("Instructor"));
    DBGrid1 = new ui::TDBGrid(this);
    DBGrid1->setColumns({QStringLiteral("NAME"), QStringLiteral("DATE"), QStringLiteral("TIME"),
                         QStringLiteral("INSTRUCTOR")});
    DBGrid1->setDataSource(dmTraining->dsTraiHist);
    // The history's only order is the workstation number, which every record here shares: typed
    // letters would have nothing to find.
    DBGrid1->setIncrementalSearch(false);
    btnEdit = new QPushButton(QStringLiteral("Ed&it"), this);
    btnAdd = new QPushButton(QStringLiteral("&Add"), this);
    btnDelete = new QPushButton(QStringLiteral("&Delete"), this);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    for (QPushButton* b : {btnEdit, btnAdd, btnDelete})
        bottom->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(bottom);

    connect(btnPrint, &QPushButton::clicked, this, &TfrmTrainingDetail::btnPrintClick);
    connect(btnClose, &QPushButton::clicked, this, [this] {
        btnClose->setFocus();
        if (QWidget* frame = frameOf(this))
            frame->close();
    });
    connect(btnPhone, &QPushButton::clicked, this, &TfrmTrainingDetail::btnPhoneClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmTrainingDetail::btnEditClick);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmTrainingDetail::btnAddClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmTrainingDetail::btnDeleteClick);
    connect(DBGrid1, &ui::TDBGrid::recordActivated, this, &TfrmTrainingDetail::btnEditClick);
    ui::AltOnlyLetters::install(this);
    ui::EnterAsTab::install(this)->except(DBGrid1);

    // Only this person's history, by a condition built from the number alone.
    dmTraining->apTraiHist->query(QStringLiteral("WS_Num = ") +
                                  QString::fromStdString(xbase::numberLiteral(wsNum_)));
    if (QWidget* frame = frameOf(list_))
        frame->hide();

    if (training::trainingReadOnly(access_)) {
        btnAdd->setEnabled(false);
        btnDelete->setEnabled(false);
    }
}

TfrmTrainingDetail::~TfrmTrainingDetail() {
    release();
}

void TfrmTrainingDetail::release() {
    if (released_)
        return;
    released_ = true;
    if (dmTraining) {
        data::TTable* history = dmTraining->tblTraiHist;
        try {
            if (history->state() == data::TDataSetState::dsEdit ||
                history->state() == data::TDataSetState::dsInsert)
                history->cancel();
            dmTraining->apTraiHist->query(QString());
        } catch (const std::exception& e) {
            ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
        }
    }
    tblNConfig.close();
    if (QWidget* frame = ui::openFrameOf(list_)) {
        frame->show();
        frame->raise();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(frame))
            if (sub->mdiArea())
                sub->mdiArea()->setActiveSubWindow(sub);
    }
}

void TfrmTrainingDetail::closeEvent(QCloseEvent* event) {
    release();
    QWidget::closeEvent(event);
}

void TfrmTrainingDetail::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!placed_) {
        placed_ = true;
        ui::placeFrame(this, QSize(590, 400));
        DBGrid1->setColumnWidth(0, 196);
    }
    DBGrid1->setFocus();
}

bool TfrmTrainingDetail::hasHistory() const {
    data::TTable* history = dmTraining->tblTraiHist;
    // Eof also holds on the last record itself: a record number tells a record from the end.
    return !history->isEmpty() && history->recNo() != 0;
}

void TfrmTrainingDetail::btnEditClick() {
    DBGrid1->setFocus();
    if (!dmTraining || !hasHistory())
        return;
    data::TTable* history = dmTraining->tblTraiHist;
    if (!ui::lockForEditor(*history, this))
        return;
    try {
        training::ShowCourseEdit(this, context());
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
}

void TfrmTrainingDetail::btnAddClick() {
    DBGrid1->setFocus();
    if (!btnAdd->isEnabled() || !dmTraining)
        return;
    // Refused before a course is picked for a history that cannot take it.
    if (!ui::mayChange(*dmTraining->tblTraiHist, this))
        return;
    try {
        training::ShowPickCourse(this, context());
    } catch (const std::exception& e) {
        data::TTable* history = dmTraining->tblTraiHist;
        if (history->state() != data::TDataSetState::dsBrowse)
            history->cancel();
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
}

void TfrmTrainingDetail::btnDeleteClick() {
    if (!btnDelete->isEnabled() || !dmTraining || !hasHistory()) {
        DBGrid1->setFocus();
        return;
    }
    data::TTable* history = dmTraining->tblTraiHist;
    if (!ui::lockForEditor(*history, this))
        return;
    try {
        if (ui::askConfirmation(QStringLiteral("Delete record?"), ui::mbOK | ui::mbCancel, {}, this) ==
            ui::mbOK)
            history->deleteRecord();
        else
            history->cancel();
    } catch (const std::exception& e) {
        if (history->state() != data::TDataSetState::dsBrowse)
            history->cancel();
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
    DBGrid1->setFocus();
}

void TfrmTrainingDetail::btnPrintClick() {
    DBGrid1->setFocus();
    if (!dmTraining || !hasHistory())
        return;
    training::PrintTrainingReport(this, wsNum_);
}

bool TfrmTrainingDetail::prepareDial() {
    const QString phone = dmTraining->tblWorkStat->fieldByName(QStringLiteral("PHONE"))->asString().trimmed();
    if (phone.isEmpty())
        return false;
    QString port;
    data::TTable* staff = dmTraining->tblStaf;
    const QString login = access_ ? access_->LoginID().trimmed() : QString();
    if (!login.isEmpty() && staff->findKey({login.toUpper()}) &&
        staff->fieldByName(QStringLiteral("NAME"))->asString().trimmed() == login)
        port = staff->fieldByName(QStringLiteral("PORT"))->asString().trimmed();
    if (port.isEmpty() && !tblNConfig.isEmpty()) {
        tblNConfig.first();
        port = tblNConfig.fieldByName(QStringLiteral("PORT"))->asString();
    }
    Dialer1->setComPort(core::TDialer::portNamed(port));
    Dialer1->setConfirm(false);
    Dialer1->setMethod(core::dmTone);
    Dialer1->setNumberToDial(phone);
    return true;
}

void TfrmTrainingDetail::btnPhoneClick() {
    bool ready = false;
    {
        BusyCursor busy;
        btnPhone->setEnabled(false);
        try {
            ready = prepareDial();
        } catch (const std::exception& e) {
            busy.restore();
            ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
        }
    }
    if (ready)
        Dialer1->Dial();
    btnPhone->setEnabled(true);
}

namespace training {

TfrmTrainingDetail* ShowTrainingDetail(QWidget* owner) {
    const TAccessControl* access = nullptr;
    if (auto* list = qobject_cast<TfrmTRBrowse*>(owner))
        access = list->accessControl();
    auto* detail = new TfrmTrainingDetail(owner, access);
    auto* main = owner ? qobject_cast<TfrmMainForm*>(owner->window()) : nullptr;
    if (main)
        main->addChild(detail);
    else
        detail->show();
    if (owner)
        QObject::connect(owner, &QObject::destroyed, detail, [detail] {
            if (QWidget* frame = frameOf(detail))
                frame->close();
        });
    dmTraining->tblTraiHist->first();
    return detail;
}

}  // namespace training
