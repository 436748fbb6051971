#include "training/tr_browse.h"

#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/busy_cursor.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/grid.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/mdi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_dialog.h"
#include "platform/ui/navigator.h"
#include "training/dm_training.h"
#include "training/tr_filter_dlg.h"
#include "training/training_detail.h"
#include "training/training_report.h"

using training::dmTraining;

TfrmTRBrowse::TfrmTRBrowse(const TAccessControl* access, QWidget* parent) : QWidget(parent), access_(access) {
    setObjectName(QStringLiteral("frmTRBrowse"));
    setWindowTitle(QStringLiteral("Training"));
    setAttribute(Qt::WA_DeleteOnClose);
    BusyCursor busy;

    DBNavigator1 = new ui::TDBNavigator(this);
    DBNavigator1->setDataSource(dmTraining->dsWorkStat);
    DBNavigator1->setVisibleButtons({ui::TNavigateBtn::nbFirst, ui::TNavigateBtn::nbPrior,
                                     ui::TNavigateBtn::nbNext, ui::TNavigateBtn::nbLast});
    DBGrid1 = new ui::TDBGrid(this);
    DBGrid1->setColumns({QStringLiteral("NAME"), QStringLiteral("WS_NUM"), QStringLiteral("POSITION"),
                         QStringLiteral("PHONE"), QStringLiteral("DEPT_NUM"), QStringLiteral("DEPT"),
                         QStringLiteral("PHONE_EXT")});
    DBGrid1->setDataSource(dmTraining->dsWorkStat);
    DBGrid1->search()->setInterval(700);
    btnEdit = new QPushButton(QStringLiteral("Ed&it"), this);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnPrint = new QPushButton(QStringLiteral("&Print"), this);
    btnFilter = new QPushButton(QStringLiteral("Fi&lter"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(DBNavigator1);
    buttons->addStretch();
    for (QPushButton* b : {btnEdit, btnClose, btnPrint, btnFilter})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1);
    layout->addLayout(buttons);

    connect(btnEdit, &QPushButton::clicked, this, &TfrmTRBrowse::btnEditClick);
    connect(btnClose, &QPushButton::clicked, this, [this] {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->close();
        else
            close();
    });
    connect(btnPrint, &QPushButton::clicked, this, &TfrmTRBrowse::btnPrintClick);
    connect(btnFilter, &QPushButton::clicked, this, &TfrmTRBrowse::btnFilterClick);
    connect(DBGrid1, &ui::TDBGrid::recordActivated, this, &TfrmTRBrowse::btnEditClick);
    connect(DBNavigator1, &ui::TDBNavigator::clicked, this, [this] { DBGrid1->setFocus(); });
    ui::AltOnlyLetters::install(this);

    dmTraining->tblWorkStat->first();
}

TfrmTRBrowse::~TfrmTRBrowse() = default;

void TfrmTRBrowse::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!placed_) {
        placed_ = true;
        ui::placeFrame(this, QSize(590, 400));
        DBGrid1->setColumnWidth(0, 176);
        DBGrid1->setColumnWidth(1, 51);
        DBGrid1->setColumnWidth(2, 95);
        DBGrid1->setColumnWidth(3, 84);
    }
    DBGrid1->setFocus();
}

void TfrmTRBrowse::btnEditClick() {
    DBGrid1->setFocus();
    if (!dmTraining || dmTraining->tblWorkStat->isEmpty())
        return;  // nobody to open
    BusyCursor busy;
    try {
        training::ShowTrainingDetail(this);
    } catch (const std::exception& e) {
        busy.restore();
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
}

void TfrmTRBrowse::btnPrintClick() {
    DBGrid1->setFocus();
    if (!dmTraining || dmTraining->tblWorkStat->isEmpty())
        return;
    const int wsNum = dmTraining->tblWorkStat->fieldByName(QStringLiteral("WS_NUM"))->asInteger();
    training::PrintTrainingReport(this, wsNum);
}

void TfrmTRBrowse::btnFilterClick() {
    DBGrid1->setFocus();
    try {
        if (!filterDlg_)
            filterDlg_ = new TfrmTRFilterDlg(this);
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
        return;
    }
    filterDlg_->exec();
}
