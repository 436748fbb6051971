#include "helpdesk/hd_browse.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "core/access_control.h"
#include "core/access_level.h"
#include "core/busy_cursor.h"
#include "helpdesk/dm_hd.h"
#include "helpdesk/hd_detail.h"
#include "helpdesk/hd_filter_dlg.h"
#include "helpdesk/wo_print.h"
#include "helpdesk/work_order_time.h"
#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/listed_values.h"
#include "platform/data/record_membership.h"
#include "platform/data/table.h"
#include "platform/ui/grid.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/tab_order.h"
#include "platform/ui/mdi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/navigator.h"
#include "platform/ui/option_buttons.h"
#include "platform/ui/record_editor.h"

using helpdesk::dmHD;
using helpdesk::WorkOrderView;

namespace {

QPushButton* button(const QString& caption, const char* name, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

void showFailure(const std::exception& error, QWidget* parent) {
    ui::showError(QString::fromUtf8(error.what()), {}, parent);
}

}  // namespace

TfrmHDBrowse::TfrmHDBrowse(TAccessControl* access, Host host, QWidget* parent)
    : QWidget(parent), access_(access), host_(std::move(host)) {
    setObjectName(QStringLiteral("frmHDBrowse"));
    setAttribute(Qt::WA_DeleteOnClose);
    if (!dmHD)
        throw std::logic_error("The help-desk data module is missing.");
    BusyCursor busy;

    DBGrid1 = new ui::TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(dmHD->dsTasks);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBNavigator = new ui::TDBNavigator(this);
    DBNavigator->setObjectName(QStringLiteral("DBNavigator"));
    DBNavigator->setDataSource(dmHD->dsTasks);
    DBNavigator->setVisibleButtons({ui::TNavigateBtn::nbFirst, ui::TNavigateBtn::nbPrior,
                                    ui::TNavigateBtn::nbNext, ui::TNavigateBtn::nbLast});
    optOpen = new QRadioButton(QStringLiteral("Open"), this);
    optOpen->setObjectName(QStringLiteral("optOpen"));
    optClosed = new QRadioButton(QStringLiteral("Closed"), this);
    optClosed->setObjectName(QStringLiteral("optClosed"));
    optAll = new QRadioButton(QStringLiteral("All"), this);
    optAll->setObjectName(QStringLiteral("optAll"));
    btnFind = button(QStringLiteral("Fi&nd"), "btnFind", this);
    btnFilter = button(QStringLiteral("Fi&lter"), "btnFilter", this);
    btnPrint = button(QStringLiteral("&Print"), "btnPrint", this);
    btnQuickStat = button(QStringLiteral("Stats"), "btnQuickStat", this);
    btnQuickStat->setToolTip(QStringLiteral("Quick Statistics"));

    pnlLower = new QWidget(this);
    pnlLower->setObjectName(QStringLiteral("pnlLower"));
    btnEdit = button(QStringLiteral("Ed&it"), "btnEdit", pnlLower);
    btnAdd = button(QStringLiteral("&Add"), "btnAdd", pnlLower);
    btnDelete = button(QStringLiteral("&Delete"), "btnDelete", pnlLower);
    btnClose = button(QStringLiteral("&Close"), "btnClose", pnlLower);

    auto* top = new QHBoxLayout;
    top->addWidget(DBNavigator);
    for (QWidget* w : std::initializer_list<QWidget*>{optOpen, optClosed, optAll})
        top->addWidget(w);
    top->addStretch();
    auto* tools = new QHBoxLayout;
    tools->addStretch();
    for (QWidget* w : std::initializer_list<QWidget*>{btnQuickStat, btnFind, btnFilter, btnPrint})
        tools->addWidget(w);
    // The command buttons stay centred in the bottom bar.
    auto* lower = new QHBoxLayout(pnlLower);
    lower->addStretch();
    for (QWidget* w : std::initializer_list<QWidget*>{btnEdit, btnAdd, btnDelete, btnClose})
        lower->addWidget(w);
    lower->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(tools);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(pnlLower);

    ui::AltOnlyLetters::install(this);
    ui::tabInLayoutOrder(this);
    connect(DBGrid1, &ui::TDBGrid::recordActivated, this, &TfrmHDBrowse::btnEditClick);
    for (QRadioButton* r : {optOpen, optClosed, optAll})
        ui::onChecked(r, this, [this] {
            optFilterClick();
            DBGrid1->setFocus();
        });
    connect(btnEdit, &QPushButton::clicked, this, &TfrmHDBrowse::btnEditClick);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmHDBrowse::btnAddClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmHDBrowse::btnDeleteClick);
    connect(btnFind, &QPushButton::clicked, this, &TfrmHDBrowse::btnFindClick);
    connect(btnFilter, &QPushButton::clicked, this, &TfrmHDBrowse::btnFilterClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmHDBrowse::btnPrintClick);
    connect(btnQuickStat, &QPushButton::clicked, this, &TfrmHDBrowse::btnQuickStatClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmHDBrowse::btnCloseClick);

    // FormCreate.
    const bool ownOrdersOnly = access_ && access_->ModuleRight(core::miHelpdesk) == core::alLoginIdOnly;
    filterDialog = new TfrmHDFilterDlg(this, ownOrdersOnly);
    ApplyHelpDeskBrowseRights();
    {
        // The view is applied once, here: the button's own handler would run the query a second time.
        const QSignalBlocker quiet(optOpen);
        optOpen->setChecked(true);
    }
    optFilterClick();
    try {
        dmHD->tblTasks->first();
    } catch (const std::exception&) {
    }

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TfrmHDBrowse::Timer1Timer);
    Timer1->start();
}

TfrmHDBrowse::~TfrmHDBrowse() = default;

void TfrmHDBrowse::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // A user who may use nothing but the help desk has nothing left once the list is closed. Asked
    // here rather than when the list is freed, which may happen while the main window is going.
    if (event->isAccepted() && host_.onlyHelpDesk && host_.exitProgram && host_.onlyHelpDesk())
        QTimer::singleShot(0, QCoreApplication::instance(), host_.exitProgram);
}

void TfrmHDBrowse::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ui::placeFrame(this, QSize(590, 400));
}

void TfrmHDBrowse::ApplyHelpDeskBrowseRights() {
    BaseFilter.clear();
    const int level = access_ ? int(access_->ModuleRight(core::miHelpdesk)) : int(core::alReadOnly);
    if (level == core::alReadOnly) {
        btnAdd->setEnabled(false);
        btnDelete->setEnabled(false);
    } else if (level == core::alLoginIdOnly) {
        BaseFilter = helpdesk::assigneeBaseFilter(access_->UserName());
    }
}

WorkOrderView TfrmHDBrowse::view() const {
    if (optAll->isChecked())
        return WorkOrderView::All;
    if (optClosed->isChecked())
        return WorkOrderView::Closed;
    return WorkOrderView::Open;
}

void TfrmHDBrowse::applyColumns(WorkOrderView view) {
    const QStringList middle{QStringLiteral("REQTIME"), QStringLiteral("TASK"), QStringLiteral("REQUEST"),
                             QStringLiteral("RESPONS")};
    QStringList columns;
    switch (view) {
        case WorkOrderView::Open:
            columns << QStringLiteral("WO_NUM") << QStringLiteral("REQDATE") << middle
                    << QStringLiteral("PRIORITY") << QStringLiteral("DUEDATE");
            break;
        case WorkOrderView::Closed:
            columns << QStringLiteral("COMPLETED") << QStringLiteral("WO_NUM") << QStringLiteral("REQDATE")
                    << middle;
            break;
        case WorkOrderView::All:
            columns << QStringLiteral("WO_NUM") << QStringLiteral("REQDATE") << QStringLiteral("COMPLETED")
                    << middle;
            break;
    }
    data::TTable* t = dmHD->tblTasks;
    t->fieldByName(QStringLiteral("COMPLETED"))->setVisible(view != WorkOrderView::Open);
    for (const char* name : {"PRIORITY", "DUEDATE"})
        t->fieldByName(QString::fromLatin1(name))->setVisible(view == WorkOrderView::Open);
    DBGrid1->setColumns(columns);
}

void TfrmHDBrowse::optFilterClick() {
    BusyCursor busy;
    const WorkOrderView v = view();
    data::TTable* t = dmHD->tblTasks;
    t->disableControls();
    try {
        btnQuickStat->setVisible(v == WorkOrderView::Open);
        // WO_NUM and COMPLETED are both descending: newest first.
        t->setIndexName(v == WorkOrderView::Closed ? QStringLiteral("COMPLETED") : QStringLiteral("WO_NUM"));
        setWindowTitle(v == WorkOrderView::All      ? QStringLiteral("All Work Orders")
                       : v == WorkOrderView::Closed ? QStringLiteral("Closed Work Orders")
                                                    : QStringLiteral("Open Work Orders"));
        filterDialog->SetBase(helpdesk::viewBaseFilter(v, BaseFilter));
        // The dialog's criteria stay in force across views.
        dmHD->queryTasks(filterDialog->GetFilter());
        applyColumns(v);
    } catch (const std::exception& error) {
        t->enableControls();
        busy.restore();
        showFailure(error, this);
        return;
    }
    t->enableControls();
}

bool TfrmHDBrowse::selectedRecord() {
    data::TTable* t = dmHD->tblTasks;
    if (!t->active() || t->isEmpty())
        return false;
    if (t->eof()) {
        t->last();
        return !t->eof();
    }
    return true;
}

void TfrmHDBrowse::openOrder() {
    try {
        OpenHDDetail(this, access_);
    } catch (const std::exception& error) {
        // The order must not stay locked or half-appended when its window cannot open.
        try {
            dmHD->tblTasks->cancel();
        } catch (const std::exception&) {
        }
        showFailure(error, this);
    }
}

void TfrmHDBrowse::btnEditClick() {
    DBGrid1->setFocus();
    if (!selectedRecord())
        return;
    BusyCursor busy;
    try {
        if (!ui::lockForEditor(*dmHD->tblTasks, this))
            return;
    } catch (const std::exception& error) {
        busy.restore();
        showFailure(error, this);
        return;
    }
    openOrder();
}

void TfrmHDBrowse::btnAddClick() {
    if (!btnAdd->isEnabled())
        return;
    BusyCursor busy;
    DBGrid1->setFocus();
    try {
        dmHD->tblTasks->append();
    } catch (const std::exception& error) {
        busy.restore();
        showFailure(error, this);
        return;
    }
    openOrder();
}

void TfrmHDBrowse::btnDeleteClick() {
    if (!btnDelete->isEnabled())
        return;
    DBGrid1->setFocus();
    if (!selectedRecord())
        return;
    data::TTable* t = dmHD->tblTasks;
    try {
        if (!ui::lockForEditor(*t, this))
            return;
    } catch (const std::exception& error) {
        showFailure(error, this);
        return;
    }
    DBNavigator->btnClick(ui::TNavigateBtn::nbDelete);
    // Declined or failed: the lock taken for the delete must not outlive it.
    if (t->state() == data::TDataSetState::dsEdit) {
        try {
            t->cancel();
        } catch (const std::exception& error) {
            showFailure(error, this);
        }
    }
}

void TfrmHDBrowse::btnFindClick() {
    DBGrid1->setFocus();
    if (!selectedRecord())
        return;
    QInputDialog box(this);
    box.setWindowTitle(QStringLiteral("Work Order Find"));
    box.setLabelText(QStringLiteral("Work Order to find:"));
    box.setTextValue(QString());
    // Work orders are found by their number only: the box takes digits and nothing else.
    if (auto* edit = box.findChild<QLineEdit*>())
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), edit));
    if (box.exec() != QDialog::Accepted)
        return;
    findWorkOrder(box.textValue());
}

void TfrmHDBrowse::findWorkOrder(const QString& text) {
    bool number = false;
    const int wanted = text.trimmed().toInt(&number);
    bool amongAll = false, listed = false, completed = false;
    {
        BusyCursor busy;
        try {
            data::TTable* all = dmHD->tblTasksRO;
            all->refresh();
            amongAll = number && all->findKey({wanted});
            if (amongAll) {
                completed = !all->fieldByName(QStringLiteral("COMPLETED"))->asDate().isNull();
                const quint32 recno = all->recNo();
                data::TTable* t = dmHD->tblTasks;
                t->disableControls();
                listed = data::isListed(*t, recno) && t->gotoRecord(recno);
                t->enableControls();
            }
        } catch (const std::exception& error) {
            busy.restore();
            showFailure(error, this);
            return;
        }
    }
    if (listed) {
        btnEditClick();
        return;
    }
    QString message;
    if (!amongAll)
        message = notFoundText(text);
    else if (completed && view() == WorkOrderView::Open)
        message = QStringLiteral("That Work Order is Closed");
    else if (!completed && view() == WorkOrderView::Closed)
        message = QStringLiteral("That Work Order is Open");
    else
        message = QStringLiteral("That Work Order is not in the current list");
    ui::showInformation(message, {}, this);
}

void TfrmHDBrowse::btnFilterClick() {
    DBGrid1->setFocus();
    filterDialog->exec();
}

void TfrmHDBrowse::btnPrintClick() {
    DBGrid1->setFocus();
    if (!selectedRecord())
        return;
    int woNumber = 0;
    try {
        woNumber = dmHD->tblTasks->fieldByName(QStringLiteral("WO_NUM"))->asInteger();
    } catch (const std::exception& error) {
        showFailure(error, this);
        return;
    }
    helpdesk::PrintWorkOrder(this, ReportEngine, woNumber, {},
                             QFileInfo(dmHD->taskIndexFile()).absolutePath());
}

void TfrmHDBrowse::btnQuickStatClick() {
    if (host_.showQuickStat)
        host_.showQuickStat(this);
}

void TfrmHDBrowse::btnCloseClick() {
    close();
}

void TfrmHDBrowse::Timer1Timer() {
    Timer1->stop();  // once
    // The notice is taken (and so spent for this login) whether or not reminders are switched on.
    if (!access_ || !access_->TakeOverdueWorkOrderNotice())
        return;
    try {
        dmHD->tblConfig->refresh();
        data::TTable* config = dmHD->tblConfig;
        if (config->isEmpty() || !config->fieldByName(QStringLiteral("WO_OVERDUE"))->asBoolean())
            return;
    } catch (const std::exception&) {
        return;
    }
    int count = 0;
    {
        BusyCursor busy;
        data::TTable* t = dmHD->tblTasks;
        t->disableControls();
        try {
            const QDate today = helpdesk::workOrderNow().date();
            const QString me = access_->UserName().trimmed().toUpper();
            data::forEachListed(*t, {QStringLiteral("RESPONS"), QStringLiteral("DUEDATE")},
                                [&](quint32, const QVector<QVariant>& values) {
                                    const QDate dueDate = values[1].toDate();
                                    if (values[0].toString().trimmed().toUpper() == me && dueDate.isValid() &&
                                        dueDate.year() >= 1980 && dueDate.year() <= 2099 && today > dueDate)
                                        ++count;
                                });
            t->first();
        } catch (const std::exception&) {
            count = 0;
        }
        t->enableControls();
    }
    if (count == 1)
        ui::showInformation(QStringLiteral("You have 1 Workorder overdue."), {}, this);
    else if (count > 1)
        ui::showInformation(QStringLiteral("You have %1 Workorders overdue.").arg(count), {}, this);
}

TfrmHDBrowse* CreateHDBrowse(TAccessControl* access, TfrmHDBrowse::Host host, QMdiArea* area) {
    auto* browse = new TfrmHDBrowse(access, std::move(host));
    if (!area) {
        browse->show();
        return browse;
    }
    QMdiSubWindow* sub = area->addSubWindow(browse);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    area->setActiveSubWindow(sub);
    return browse;
}
