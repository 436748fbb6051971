#include "purchasing/po_browse.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/access_control.h"
#include "core/busy_cursor.h"
#include "platform/data/apollo.h"
#include "platform/data/errors.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/grid.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/tab_order.h"
#include "platform/ui/mdi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/navigator.h"
#include "platform/ui/option_buttons.h"
#include "purchasing/controls_paused.h"
#include "purchasing/dm_po.h"
#include "purchasing/po_detail_opener.h"
#include "purchasing/po_filter.h"
#include "purchasing/po_filter_dlg.h"
#include "purchasing/po_print.h"
#include "purchasing/po_quick_stat.h"
#include "purchasing/po_stats.h"

namespace purchasing {

POViewLayout poViewLayout(POView view) {
    switch (view) {
        case POView::Open:
            return {{"PONUM", "PODATE", "REQUIRED", "VENDOR", "TOTAL", "RESPONS", "COMMENT"},
                    QStringLiteral("PODATE"),
                    QStringLiteral("Open Purchase Orders"),
                    true};
        case POView::Closed:
            return {{"RECEIVED", "PONUM", "PODATE", "VENDOR", "TOTAL", "RESPONS", "COMMENT"},
                    QStringLiteral("RECEIVED"),
                    QStringLiteral("Received Purchase Orders"),
                    false};
        case POView::All:
            break;
    }
    return {{"PONUM", "PODATE", "RECEIVED", "VENDOR", "TOTAL", "RESPONS", "COMMENT"},
            QStringLiteral("PODATE"),
            QStringLiteral("All Purchase Orders"),
            false};
}

QString poViewBase(POView view) {
    switch (view) {
        case POView::Open:
            return openOrdersCondition();
        case POView::Closed:
            return receivedOrdersCondition();
        case POView::All:
            break;
    }
    return {};
}

}  // namespace purchasing

using purchasing::POView;

namespace {

void showFailure(const std::exception& e, QWidget* parent) {
    ui::showError(QString::fromLocal8Bit(e.what()), {}, parent);
}

}  // namespace

TfrmPOBrowse::TfrmPOBrowse(TAccessControl* access, QWidget* parent, purchasing::TdmPO* module)
    : QWidget(parent), access_(access), module_(module ? module : purchasing::dmPO) {
    setObjectName(QStringLiteral("frmPOBrowse"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    FormCreate();
}

TfrmPOBrowse::~TfrmPOBrowse() {
    delete FilterDialog;  // FormDestroy
}

void TfrmPOBrowse::buildControls() {
    DBGrid1 = new ui::TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(module_->dsPurch);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(DBGrid1, &ui::TDBGrid::recordActivated, this, [this] { btnEditClick(false); });

    DBNavigator = new ui::TDBNavigator(this);
    DBNavigator->setDataSource(module_->dsPurch);
    DBNavigator->setVisibleButtons({ui::TNavigateBtn::nbFirst, ui::TNavigateBtn::nbPrior,
                                    ui::TNavigateBtn::nbNext, ui::TNavigateBtn::nbLast});

    rbOpen = new QRadioButton(QStringLiteral("Open"), this);
    rbClosed = new QRadioButton(QStringLiteral("Closed"), this);
    rbAll = new QRadioButton(QStringLiteral("All"), this);
    rbOpen->setChecked(true);
    for (QRadioButton* rb : {rbOpen, rbClosed, rbAll})
        ui::onChecked(rb, this, [this] { AdjustFilter(true); });

    btnQuickStat = new QToolButton(this);
    btnQuickStat->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    btnQuickStat->setToolTip(QStringLiteral("Quick Stats"));
    btnPrint = new QPushButton(QStringLiteral("&Print"), this);
    btnFilter = new QPushButton(QStringLiteral("Fi&lter"), this);
    btnFind = new QPushButton(QStringLiteral("Fi&nd"), this);
    connect(btnQuickStat, &QToolButton::clicked, this, &TfrmPOBrowse::btnQuickStatClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmPOBrowse::btnPrintClick);
    connect(btnFilter, &QPushButton::clicked, this, &TfrmPOBrowse::btnFilterClick);
    connect(btnFind, &QPushButton::clicked, this, &TfrmPOBrowse::btnFindClick);

    pnlLower = new QWidget(this);
    pnlLower->setFixedHeight(40);
    pnlButtons = new QWidget(pnlLower);
    btnAdd = new QPushButton(QStringLiteral("&Add"), pnlButtons);
    btnEdit = new QPushButton(QStringLiteral("Ed&it"), pnlButtons);
    btnDelete = new QPushButton(QStringLiteral("&Delete"), pnlButtons);
    btnClose = new QPushButton(QStringLiteral("&Close"), pnlButtons);
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnEditClick(true); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(false); });
    connect(btnDelete, &QPushButton::clicked, this, &TfrmPOBrowse::btnDeleteClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmPOBrowse::btnCloseClick);
    auto* buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* b : {btnAdd, btnEdit, btnDelete, btnClose})
        buttons->addWidget(b);
    pnlButtons->resize(pnlButtons->sizeHint());
    pnlLower->installEventFilter(this);

    auto* top = new QHBoxLayout;
    top->addWidget(DBNavigator);
    top->addSpacing(8);
    for (QRadioButton* rb : {rbOpen, rbClosed, rbAll})
        top->addWidget(rb);
    top->addStretch();
    top->addWidget(btnQuickStat);
    top->addWidget(btnPrint);
    top->addWidget(btnFilter);
    top->addWidget(btnFind);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(pnlLower);

    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TfrmPOBrowse::Timer1Timer);

    // Enter in the grid opens the order; elsewhere it moves on. Letters act only with Alt.
    ui::EnterAsTab::install(this)->except(DBGrid1);
    ui::AltOnlyLetters::install(this);
    ui::tabInLayoutOrder(this);
}

void TfrmPOBrowse::FormCreate() {
    BusyCursor busy;
    FilterDialog = new purchasing::TfrmFilterDlg(this, module_);
    AdjustFilter(false);
    module_->tblPurch->first();
    Timer1->start();
}

void TfrmPOBrowse::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TfrmPOBrowse::FormShow() {
    ui::placeFrame(this, QSize(590, 400));
    const bool readOnly = access_ && access_->ModuleRight(core::miPurchasing) == core::alReadOnly;
    btnAdd->setEnabled(!readOnly);
    btnDelete->setEnabled(!readOnly);
}

bool TfrmPOBrowse::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pnlLower && event->type() == QEvent::Resize)
        pnlLowerResize();
    return QWidget::eventFilter(watched, event);
}

void TfrmPOBrowse::pnlLowerResize() {
    const int left = int(std::lround((pnlLower->width() - pnlButtons->width()) * 0.5));
    pnlButtons->move(left, (pnlLower->height() - pnlButtons->height()) / 2);
}

POView TfrmPOBrowse::view() const {
    if (rbClosed->isChecked())
        return POView::Closed;
    if (rbAll->isChecked())
        return POView::All;
    return POView::Open;
}

void TfrmPOBrowse::AdjustFilter(bool fromButton) {
    BusyCursor busy;
    data::TTable* purch = module_->tblPurch;
    purchasing::ControlsPaused paused(purch);
    if (fromButton)
        DBGrid1->setFocus();
    const purchasing::POViewLayout layout = purchasing::poViewLayout(view());
    btnQuickStat->setVisible(layout.quickStatVisible);
    setWindowTitle(layout.caption);
    FilterDialog->SetBase(purchasing::poViewBase(view()));
    try {
        module_->apPurch->query(FilterDialog->GetFilter());
        purch->setIndexName(layout.indexTag);
        purch->fieldByName(QStringLiteral("RECEIVED"))->setVisible(view() != POView::Open);
        purch->fieldByName(QStringLiteral("REQUIRED"))->setVisible(view() == POView::Open);
        DBGrid1->setColumns(layout.columns);
        purch->first();
    } catch (const std::exception& e) {
        busy.restore();
        showFailure(e, this);
    }
}

bool TfrmPOBrowse::currentOrder() {
    data::TTable* purch = module_->tblPurch;
    if (!purch->active() || purch->isEmpty())
        return false;
    // Past the end the data set still stands on its last record: take that one.
    if (purch->eof())
        purch->last();
    return purch->recNo() != 0;
}

bool TfrmPOBrowse::lockCurrent() {
    bool locked = false;
    try {
        locked = module_->tblPurch->tryEdit();
    } catch (const std::exception& e) {
        showFailure(e, this);
        return false;
    }
    if (!locked)
        ui::showWarning(QString::fromLatin1(data::kRecordInUse), {}, this);
    return locked;
}

void TfrmPOBrowse::openDetail() {
    try {
        purchasing::poDetailOpener()(this);
    } catch (const std::exception& e) {
        if (module_->tblPurch->state() != data::TDataSetState::dsBrowse)
            module_->tblPurch->cancel();
        showFailure(e, this);
    }
}

void TfrmPOBrowse::btnEditClick(bool adding) {
    DBGrid1->setFocus();
    // Nothing is locked or appended while there is no order window to take the record.
    if (!purchasing::poDetailOpener())
        return;
    if (adding) {
        BusyCursor busy;
        try {
            module_->tblPurch->append();
        } catch (const std::exception& e) {
            busy.restore();
            showFailure(e, this);
            return;
        }
        openDetail();
        return;
    }
    if (!currentOrder())
        return;
    BusyCursor busy;
    if (!lockCurrent())
        return;
    openDetail();
}

void TfrmPOBrowse::btnDeleteClick() {
    DBGrid1->setFocus();
    if (!currentOrder() || !lockCurrent())
        return;
    data::TTable* purch = module_->tblPurch;
    try {
        DBNavigator->btnClick(ui::TNavigateBtn::nbDelete);
    } catch (const std::exception& e) {
        showFailure(e, this);
    }
    // Declined or failed: the order stays, and so must not its lock.
    if (purch->state() == data::TDataSetState::dsEdit)
        purch->cancel();
}

void TfrmPOBrowse::btnFindClick() {
    DBGrid1->setFocus();
    if (!currentOrder())
        return;
    QInputDialog input(this);
    input.setWindowTitle(QStringLiteral("Purchase Order Find"));
    input.setLabelText(QStringLiteral("Purchase Order to find:"));
    input.setTextValue({});
    if (input.exec() != QDialog::Accepted)
        return;
    const QString wanted = input.textValue();

    bool found = false;
    {
        BusyCursor busy;
        QApplication::processEvents();
        data::TTable* purch = module_->tblPurch;
        purchasing::ControlsPaused paused(purch);
        const QString tag = purch->indexName();
        quint32 target = purch->recNo();
        try {
            purch->setIndexName(QStringLiteral("PONUM"));
            if (purch->findKey({wanted.toUpper()})) {
                found = true;
                target = purch->recNo();
            }
            purch->setIndexName(tag);
            purch->gotoRecord(target);
        } catch (const std::exception& e) {
            busy.restore();
            purch->setIndexName(tag);
            showFailure(e, this);
            return;
        }
    }
    if (!found) {
        ui::showInformation(QStringLiteral("PO Number ") + wanted + QStringLiteral(" not found"), {}, this);
        return;
    }
    btnEditClick(false);
}

void TfrmPOBrowse::btnFilterClick() {
    DBGrid1->setFocus();
    FilterDialog->exec();
}

void TfrmPOBrowse::btnPrintClick() {
    DBGrid1->setFocus();
    if (!currentOrder())
        return;
    const QString orderNumber = module_->tblPurch->fieldByName(QStringLiteral("PONUM"))->asString();
    purchasing::PrintPurchaseOrder(this, ReportEngine, orderNumber);
}

void TfrmPOBrowse::btnQuickStatClick() {
    DBGrid1->setFocus();
    purchasing::ShowQuickStatPO(this);
}

void TfrmPOBrowse::btnCloseClick() {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

void TfrmPOBrowse::Timer1Timer() {
    Timer1->stop();
    if (!access_ || !access_->TakeOverduePONotice())
        return;
    data::TTable* config = module_->tblConfig;
    try {
        config->refresh();
        config->first();
        if (config->isEmpty() || !config->fieldByName(QStringLiteral("PO_OVERDUE"))->asBoolean())
            return;
        int overdue = 0;
        {
            BusyCursor busy;
            overdue = purchasing::countPOStats(*module_->tblPurch, QDate::currentDate()).overdue;
        }
        const QString text = purchasing::overdueReminderText(overdue);
        if (!text.isEmpty())
            ui::showInformation(text, {}, this);
    } catch (const std::exception& e) {
        showFailure(e, this);
    }
}
