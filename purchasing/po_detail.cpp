#include "purchasing/po_detail.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/access_control.h"
#include "core/busy_cursor.h"
#include "core/close_query.h"
#include "core/dialer.h"
#include "core/text_helpers.h"
#include "platform/data/apollo.h"
#include "platform/data/errors.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/grid.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/tab_order.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/mdi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages_asked.h"
#include "platform/ui/navigator.h"
#include "purchasing/controls_paused.h"
#include "purchasing/dm_po.h"
#include "purchasing/po_browse.h"
#include "purchasing/po_detail_opener.h"
#include "purchasing/po_item_editor.h"
#include "purchasing/po_match.h"
#include "purchasing/po_numbering.h"
#include "purchasing/po_print.h"
#include "purchasing/po_receive.h"
#include "purchasing/table_access.h"

namespace {

using data::TDataSetState;
using purchasing::browsing;
using purchasing::fieldOf;

void showFailure(const std::exception& e, QWidget* parent) {
    ui::showError(QString::fromLocal8Bit(e.what()), {}, parent);
}

const QString kEditCaption = QStringLiteral("Edit Purchase Order ");
const char* const kUserFields[] = {"PO_TEXT1", "PO_TEXT2", "PO_TEXT3", "PO_TEXT4",
                                   "PO_DATE1", "PO_DATE2", "PO_NUM1",  "PO_INT1"};

}  // namespace

namespace purchasing {

void registerPODetailWindow() {
    setPODetailOpener([](TfrmPOBrowse* list) {
        auto* detail = new TfrmPODetail(list, list->accessControl(), list->module());
        auto* frame = qobject_cast<QMdiSubWindow*>(list->parentWidget());
        if (frame && frame->mdiArea()) {
            QMdiSubWindow* sub = frame->mdiArea()->addSubWindow(detail);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            sub->show();
        } else {
            detail->show();
        }
    });
}

}  // namespace purchasing

TfrmPODetail::TfrmPODetail(QWidget* owner, TAccessControl* access, purchasing::TdmPO* module)
    : QWidget(nullptr), access_(access), module_(module ? module : purchasing::dmPO), owner_(owner) {
    setObjectName(QStringLiteral("frmPODetail"));
    setAttribute(Qt::WA_DeleteOnClose);
    rules_ = std::make_unique<purchasing::PODetailRules>(*module_, readOnly(), this);
    buildControls();
    FormCreate();
}

TfrmPODetail::~TfrmPODetail() {
    if (tblNConfig_) {
        try {
            tblNConfig_->close();
        } catch (...) {
        }
    }
}

void TfrmPODetail::buildControls() {
    Panel2 = buildHeader();
    data::TDataSource* lines = module_->dsPOItem;
    data::TDataSource* order = module_->dsPurch;

    pcDETAIL = new QTabWidget(this);
    auto* details = new QWidget;
    DBNavigator = new ui::TDBNavigator(details);
    DBNavigator->setDataSource(lines);
    DBNavigator->setVisibleButtons({ui::TNavigateBtn::nbFirst, ui::TNavigateBtn::nbPrior,
                                    ui::TNavigateBtn::nbNext, ui::TNavigateBtn::nbLast,
                                    ui::TNavigateBtn::nbRefresh});
    connect(DBNavigator, &ui::TDBNavigator::clicked, this, [this](ui::TNavigateBtn which) {
        if (which != ui::TNavigateBtn::nbRefresh && which != ui::TNavigateBtn::nbDelete)
            DBNavigator->btnClick(ui::TNavigateBtn::nbRefresh);
        if (dbgPOITEMS->isVisible())
            dbgPOITEMS->setFocus();
    });
    btnAddItem = new QPushButton(QStringLiteral("&Add Item"), details);
    btnEditItem = new QPushButton(QStringLiteral("Ed&it Item"), details);
    btnDelete = new QPushButton(QStringLiteral("&Delete Item"), details);
    connect(btnAddItem, &QPushButton::clicked, this, &TfrmPODetail::btnAddItemClick);
    connect(btnEditItem, &QPushButton::clicked, this, &TfrmPODetail::btnEditItemClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmPODetail::btnDeleteClick);
    dbgPOITEMS = new ui::TDBGrid(details);
    dbgPOITEMS->setDataSource(lines);
    dbgPOITEMS->setColumns({"PRODUCT", "PART_NUM", "QTY", "PRICE", "RECD", "EXTENDED"});
    dbgPOITEMS->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgPOITEMS->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgPOITEMS->search()->setInterval(700);
    connect(dbgPOITEMS, &ui::TDBGrid::recordActivated, this, &TfrmPODetail::btnEditItemClick);
    pnlNoItems = new QLabel(QStringLiteral("No items for this Purchase Order"), details);
    pnlNoItems->setAlignment(Qt::AlignCenter);
    connect(lines, &data::TDataSource::dataChange, this, [this] { dsPOItemDataChange(); });
    connect(lines, &data::TDataSource::layoutChange, this, [this] { dsPOItemDataChange(); });

    auto* totals = new QFormLayout;
    for (auto [caption, name] : {std::pair{"Sub Total", "SUBTOTAL"}, std::pair{"Sales Tax", "TAXAMT"},
                                 std::pair{"Shipping", "SHIPRATE"}, std::pair{"Total", "TOTAL"}}) {
        auto* text = new ui::TDBText(details);
        text->setDataSource(order);
        text->setDataField(QString::fromLatin1(name));
        totals->addRow(QString::fromLatin1(caption), text);
    }
    auto* itemButtons = new QHBoxLayout;
    itemButtons->addWidget(DBNavigator);
    itemButtons->addStretch();
    for (QPushButton* b : {btnAddItem, btnEditItem, btnDelete})
        itemButtons->addWidget(b);
    auto* detailLayout = new QVBoxLayout(details);
    detailLayout->addLayout(itemButtons);
    detailLayout->addWidget(dbgPOITEMS, 1);
    detailLayout->addWidget(pnlNoItems, 1);
    detailLayout->addLayout(totals);
    pcDETAIL->addTab(details, QStringLiteral("Details"));

    tsShipBill = new QWidget;
    auto memo = [&](QWidget* parent, const char* field) {
        auto* m = new ui::TDBMemo(parent);
        m->setDataSource(order);
        m->setDataField(QString::fromLatin1(field));
        return m;
    };
    dbMemoShipto = memo(tsShipBill, "SHIPTO");
    dbmemoBILLTO = memo(tsShipBill, "BILLTO");
    auto* shipBill = new QFormLayout(tsShipBill);
    shipBill->addRow(QStringLiteral("Ship To:"), dbMemoShipto);
    shipBill->addRow(QStringLiteral("Bill To:"), dbmemoBILLTO);
    pcDETAIL->addTab(tsShipBill, QStringLiteral("Ship\\Bill "));
    auto* notes = new QWidget;
    dbMemoNOTES = memo(notes, "NOTE");
    (new QVBoxLayout(notes))->addWidget(dbMemoNOTES);
    pcDETAIL->addTab(notes, QStringLiteral("Notes"));
    tsUserFields = buildUserFields();
    pcDETAIL->addTab(tsUserFields, QStringLiteral("User Fields"));
    connect(pcDETAIL, &QTabWidget::currentChanged, this, [this] { pcDETAILChange(); });

    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnClose = new QPushButton(QStringLiteral("&Save"), this);
    btnPrint = new QPushButton(QStringLiteral("&Print"), this);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmPODetail::btnCancelClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmPODetail::btnCloseClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmPODetail::btnPrintClick);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    for (QPushButton* b : {btnClose, btnCancel, btnPrint})
        bottom->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel2);
    layout->addWidget(pcDETAIL, 1);
    layout->addLayout(bottom);

    // Enter moves on (the grid keeps it to open a line); button letters act only with Alt.
    ui::EnterAsTab::install(this)->except(dbgPOITEMS);
    ui::pressOnEscape(this, btnCancel);
    ui::AltOnlyLetters::install(this);
    ui::tabInLayoutOrder(this);
}

QWidget* TfrmPODetail::buildHeader() {
    auto* panel = new QWidget(this);
    data::TDataSource* order = module_->dsPurch;
    auto edit = [&](const char* field) {
        auto* e = new ui::TDBEdit(panel);
        e->setDataSource(order);
        e->setDataField(QString::fromLatin1(field));
        return e;
    };
    auto date = [&](const char* field) {
        auto* d = new ui::TDBDateEdit(panel);
        d->setDataSource(order);
        d->setDataField(QString::fromLatin1(field));
        return d;
    };
    editPONUM = new QLineEdit(panel);
    editPONUM->setMaxLength(15);
    editPONUM->installEventFilter(this);
    connect(editPONUM, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int cursor = editPONUM->cursorPosition();
        editPONUM->setText(text.toUpper());
        editPONUM->setCursorPosition(cursor);
    });
    dcboRESPONS = new ui::TDBLookupComboPlus(panel);
    dcboRESPONS->setDataSource(order);
    dcboRESPONS->setDataField(QStringLiteral("RESPONS"));
    module_->tblStaf->setIndexName(QStringLiteral("NAME"));
    dcboRESPONS->setLookupSource(module_->dsStaf);
    dcboRESPONS->setLookupField(QStringLiteral("NAME"));
    deditPODATE = date("PODATE");
    deditREQUIRED = date("REQUIRED");
    dEditRECEIVED = date("RECEIVED");
    dcboVendor = new ui::TDBLookupComboPlus(panel);
    dcboVendor->setDataSource(order);
    dcboVendor->setDataField(QStringLiteral("VENDOR"));
    dcboVendor->setLookupSource(module_->dsVend);
    dcboVendor->setLookupField(QStringLiteral("COMPANY"));
    dcboVendor->setNotInListPrompt(QStringLiteral("Do you wish to add this item to your file?"));
    dcboVendor->installEventFilter(this);
    EditPHONE = edit("PHONE");
    EditCOMMENT = edit("COMMENT");
    btnReceived = new QPushButton(QStringLiteral("&Received"), panel);
    btnTax = new QPushButton(QStringLiteral("Sales &Tax"), panel);
    btnDialer = new QPushButton(QStringLiteral("Pho&ne"), panel);
    connect(btnReceived, &QPushButton::clicked, this, &TfrmPODetail::btnReceivedClick);
    connect(btnTax, &QPushButton::clicked, this, &TfrmPODetail::btnTaxClick);
    connect(btnDialer, &QPushButton::clicked, this, &TfrmPODetail::btnDialerClick);

    // Fields without a caption of their own are named for those who cannot see where they sit.
    auto named = [](QWidget* w, const QString& name) {
        w->setAccessibleName(name);
        return w;
    };
    named(dEditRECEIVED, QStringLiteral("Received date"));
    auto* grid = new QGridLayout(panel);
    auto row = [&](int r, int c, const QString& caption, QWidget* w) {
        grid->addWidget(new QLabel(caption, panel), r, c * 2);
        grid->addWidget(w, r, c * 2 + 1);
    };
    row(0, 0, QStringLiteral("P.O. #"), editPONUM);
    row(0, 1, QStringLiteral("Attn:"), dcboRESPONS);
    row(1, 0, QStringLiteral("P.O. Date"), deditPODATE);
    row(1, 1, QStringLiteral("Required"), deditREQUIRED);
    row(2, 0, QStringLiteral("Terms"), edit("TERMS"));
    row(2, 1, QStringLiteral("Shipping"), edit("SHIPPING"));
    row(3, 0, QStringLiteral("Vendor"), dcboVendor);
    row(3, 1, QStringLiteral("Sales Rep"), edit("CONTACT"));
    row(4, 0, QStringLiteral("Address"), edit("ADDRESS1"));
    row(4, 1, QStringLiteral("Phone"), EditPHONE);
    row(5, 0, QString(), named(edit("ADDRESS2"), QStringLiteral("Address line 2")));
    row(5, 1, QStringLiteral("Fax"), edit("FAX"));
    row(6, 0, QString(), named(edit("ADDRESS3"), QStringLiteral("Address line 3")));
    row(6, 1, QStringLiteral("Comment"), EditCOMMENT);
    row(7, 0, QStringLiteral("Tax rate"), edit("PO_TAXRATE"));
    row(7, 1, QStringLiteral("Shipping"), edit("SHIPRATE"));
    grid->addWidget(btnReceived, 8, 0);
    grid->addWidget(dEditRECEIVED, 8, 1);
    grid->addWidget(btnTax, 8, 2);
    grid->addWidget(btnDialer, 8, 3);
    return panel;
}

QWidget* TfrmPODetail::buildUserFields() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    for (const char* name : kUserFields) {
        auto* label = new QLabel(QString::fromLatin1(name), page);
        label->setObjectName(QString::fromLatin1(name));
        userLabels_.append(label);
        QWidget* control;
        if (QByteArray(name).startsWith("PO_DATE")) {
            auto* d = new ui::TDBDateEdit(page);
            d->setDataSource(module_->dsPurch);
            d->setDataField(QString::fromLatin1(name));
            control = d;
        } else {
            auto* e = new ui::TDBEdit(page);
            e->setDataSource(module_->dsPurch);
            e->setDataField(QString::fromLatin1(name));
            control = e;
        }
        form->addRow(label, control);
    }
    return page;
}

bool TfrmPODetail::readOnly() const {
    return access_ && access_->ModuleRight(core::miPurchasing) == core::alReadOnly;
}

void TfrmPODetail::FormCreate() {
    try {
        tblNConfig_ = new data::TTable(this);
        tblNConfig_->setDatabaseName(module_->tblPurch->databaseName());
        tblNConfig_->setTableName(QStringLiteral("NCONFIG.DBF"));
        tblNConfig_->open();
    } catch (...) {
        // only the dialer's default port comes from it
    }
    try {
        rules_->open();
    } catch (const std::exception& e) {
        showFailure(e, this);
    }
    const QString& number = rules_->CurrentNumber;
    setWindowTitle(rules_->IsNewOrder ? QStringLiteral("Add Purchase Order") : kEditCaption + number);
    editPONUM->setText(number);
    dbgPOITEMS->setEnabled(!number.isEmpty());
    pcDETAIL->setCurrentIndex(0);
    dsPOItemDataChange();
    editPONUM->setFocus();
}

void TfrmPODetail::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
    // FormActivate: the list is hidden while the order is open.
    if (owner_) {
        QWidget* frame =
            qobject_cast<QMdiSubWindow*>(owner_->parentWidget()) ? owner_->parentWidget() : owner_.data();
        frame->hide();
    }
}

void TfrmPODetail::FormShow() {
    ui::placeFrame(this, QSize(590, 400));
    applyRights();
}

void TfrmPODetail::applyRights() {
    const bool off = readOnly();
    for (QWidget* w : {static_cast<QWidget*>(btnAddItem), static_cast<QWidget*>(btnClose),
                       static_cast<QWidget*>(btnDelete), Panel2, tsUserFields,
                       static_cast<QWidget*>(dbMemoNOTES), tsShipBill})
        w->setEnabled(!off);
}

bool TfrmPODetail::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editPONUM && event->type() == QEvent::FocusOut)
        EditPONUMExit();
    else if (watched == dcboVendor && event->type() == QEvent::FocusIn)
        dcboVendorEnter();
    else if (watched == dcboVendor && event->type() == QEvent::FocusOut) {
        // The box settles its own value first (and asks about names not in the list).
        dcboVendor->validate();
        dcboVendorExit();
    }
    return QWidget::eventFilter(watched, event);
}

bool TfrmPODetail::editOrder() {
    data::TTable* purch = module_->tblPurch;
    if (!browsing(purch))
        return true;
    return purch->tryEdit();
}

void TfrmPODetail::EditPONUMExit() {
    const QString text = core::TrimRight(editPONUM->text());
    if (text.isEmpty()) {
        dbgPOITEMS->setEnabled(false);
        return;
    }
    dbgPOITEMS->setEnabled(true);
    purchasing::PODetailRules& rules = *rules_;
    try {
        BusyCursor busy;
        const QString accepted = rules.CurrentNumber;
        switch (rules.changeNumber(text)) {
            case purchasing::PODetailRules::NumberChange::Taken:
                editPONUM->setText(accepted);
                editPONUM->setFocus();
                break;
            case purchasing::PODetailRules::NumberChange::Locked:
                editPONUM->setText(accepted);
                break;
            case purchasing::PODetailRules::NumberChange::Changed:
                setWindowTitle(kEditCaption + rules.CurrentNumber);
                break;
            case purchasing::PODetailRules::NumberChange::Unchanged:
                break;
        }
    } catch (const std::exception& e) {
        rules.FirstNumberExit = false;
        showFailure(e, this);
    }
    rules.CurrentNumber = core::TrimRight(editPONUM->text());
}

bool TfrmPODetail::commitControls() {
    for (ui::FieldDataLink* link : findChildren<ui::FieldDataLink*>()) {
        if (link->isModified() && !link->commit())
            return false;
    }
    return true;
}

void TfrmPODetail::btnCloseClick() {
    if (!saveOrder())
        return;
    result_ = Result::OK;
    closeWindow();
}

bool TfrmPODetail::closeQuery() {
    if (result_ != Result::None || closing_ || readOnly())
        return true;
    // The field being typed in stores its value as a click on Save would make it; a value it
    // refuses keeps the window open.
    QWidget* typing = focusWidget();
    if (typing && typing != btnClose && isAncestorOf(typing)) {
        const unsigned asked = ui::messagesAsked();
        btnClose->setFocus(Qt::OtherFocusReason);
        if (focusWidget() != btnClose || ui::messagesAsked() != asked)
            return false;
    }
    data::TTable* purch = module_->tblPurch;
    bool changed = rules_->IsNewOrder || rules_->LinesChanged || rules_->orderNumber() != rules_->NumberAtOpen ||
                   purch->state() == data::TDataSetState::dsInsert || (!browsing(purch) && purch->modified());
    for (const ui::FieldDataLink* link : findChildren<ui::FieldDataLink*>())
        changed = changed || link->isModified();
    if (!changed)
        return true;
    return core::askToSaveChanges(this, QStringLiteral("Purchase Order #%1").arg(rules_->orderNumber()), [this] {
        if (!saveOrder())
            return false;
        result_ = Result::OK;
        return true;
    });
}

bool TfrmPODetail::saveOrder() {
    if (core::TrimRight(editPONUM->text()).isEmpty()) {
        editPONUM->setFocus();
        ui::showInformation(QStringLiteral("PO Number is required"), {}, this);
        return false;
    }
    data::TTable* purch = module_->tblPurch;
    data::TTable* lines = module_->tblPOItem;
    try {
        if (!commitControls())
            return false;
        BusyCursor busy;
        purchasing::ControlsPaused pausedOrder(purch);
        purchasing::ControlsPaused pausedLines(lines);
        const bool stored = rules_->store([&] {
            if (!browsing(lines))
                lines->post();
            if (!rules_->WasOpen || fieldOf(purch, "RECEIVED")->isNull())
                return true;
            const purchasing::ReceiveOutcome outcome = purchasing::receiveOrderLines(*module_);
            busy.restore();
            ui::showInformation(purchasing::receivedItemsText(outcome.created), {}, this);
            if (outcome.error.isEmpty())
                return true;
            // The order stays open here: Save again receives only what is still missing.
            ui::showError(QStringLiteral("Receiving stopped, the order was not saved: ") + outcome.error, {},
                          this);
            return false;
        });
        if (!stored) {
            editPONUM->setFocus();
            return false;
        }
    } catch (const std::exception& e) {
        showFailure(e, this);
        return false;
    }
    return true;
}

void TfrmPODetail::cancelOrder() {
    BusyCursor busy;
    try {
        rules_->cancel();
    } catch (const std::exception& e) {
        busy.restore();
        showFailure(e, this);
    }
}

void TfrmPODetail::btnCancelClick() {
    result_ = Result::Cancel;
    cancelOrder();
    closeWindow();
}

void TfrmPODetail::closeWindow() {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

void TfrmPODetail::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    if (result_ == Result::None)  // the close box acts as Cancel
        cancelOrder();
    closing_ = true;
    FormDestroy();
    event->accept();
}

void TfrmPODetail::FormDestroy() {
    try {
        if (rules_->IsNewOrder || rules_->orderNumber() != rules_->NumberAtOpen)
            module_->tblPurch->first();
    } catch (...) {
    }
    if (QWidget* frame = ui::openFrameOf(owner_)) {
        frame->show();
        frame->raise();
    }
}

void TfrmPODetail::btnReceivedClick() {
    try {
        if (!editOrder()) {
            ui::showError(QString::fromLatin1(data::kRecordInUse), {}, this);
            return;
        }
        fieldOf(module_->tblPurch, "RECEIVED")->setAsDate(QDate::currentDate());
    } catch (const std::exception& e) {
        showFailure(e, this);
    }
}

void TfrmPODetail::btnTaxClick() {
    try {
        data::TTable* config = module_->tblConfig;
        config->refresh();
        config->first();
        if (!editOrder()) {
            ui::showError(QString::fromLatin1(data::kRecordInUse), {}, this);
            return;
        }
        fieldOf(module_->tblPurch, "PO_TAXRATE")
            ->setAsFloat(config->isEmpty() ? 0 : fieldOf(config, "PO_TAXRATE")->asFloat());
    } catch (const std::exception& e) {
        showFailure(e, this);
    }
}

bool TfrmPODetail::lineSelected() {
    data::TTable* lines = module_->tblPOItem;
    if (!lines->active() || lines->isEmpty())
        return false;
    if (lines->eof())
        lines->last();
    if (lines->recNo() == 0)
        return false;
    const QString number = core::TrimRight(fieldOf(lines, "PONUM")->asString());
    return !number.isEmpty() && number.compare(rules_->orderNumber(), Qt::CaseInsensitive) == 0;
}

bool TfrmPODetail::lockOrderForLines() {
    try {
        return rules_->lockForLines();
    } catch (const std::exception& e) {
        showFailure(e, this);
        return false;
    }
}

void TfrmPODetail::btnAddItemClick() {
    if (core::TrimRight(editPONUM->text()).isEmpty()) {
        editPONUM->setFocus();
        ui::showInformation(QStringLiteral("PO Number is required"), {}, this);
        return;
    }
    if (dbgPOITEMS->isVisible())
        dbgPOITEMS->setFocus();
    if (!commitControls() || !lockOrderForLines())
        return;
    if (purchasing::AddPOItem(this, rules_->CurrentNumber, dcboVendor->text(), access_)) {
        data::TTable* lines = module_->tblPOItem;
        lines->checkBrowseMode();
        rules_->noteAddedLine(lines->recNo());  // the editor leaves it current
        lines->refresh();
    }
    rules_->LinesChanged = true;
    dsPOItemDataChange();
}

void TfrmPODetail::btnEditItemClick() {
    if (!lineSelected()) {
        editPONUM->setFocus();
        ui::showInformation(QStringLiteral("There are no Items to Edit"), {}, this);
        return;
    }
    if (dbgPOITEMS->isVisible())
        dbgPOITEMS->setFocus();
    if (readOnly()) {  // the editor only shows the line: nothing is locked, stored or totalled
        purchasing::EditPOItem(this, access_);
        return;
    }
    if (!commitControls() || !lockOrderForLines())
        return;
    purchasing::EditPOItem(this, access_);
    rules_->LinesChanged = true;
}

void TfrmPODetail::btnDeleteClick() {
    if (!lineSelected()) {
        editPONUM->setFocus();
        ui::showInformation(QStringLiteral("There are no Items to Delete"), {}, this);
        return;
    }
    if (dbgPOITEMS->isVisible())
        dbgPOITEMS->setFocus();
    if (!commitControls() || !lockOrderForLines())
        return;
    DBNavigator->btnClick(ui::TNavigateBtn::nbDelete);
    rules_->LinesChanged = true;
    dsPOItemDataChange();
}

void TfrmPODetail::dsPOItemDataChange() {
    data::TTable* lines = module_->tblPOItem;
    const bool any = lines->active() && !lines->isEmpty();
    dbgPOITEMS->setVisible(any);
    pnlNoItems->setVisible(!any);
    btnEditItem->setEnabled(any);
}

void TfrmPODetail::dcboVendorEnter() {
    VendorOnEnter = dcboVendor->text();
}

void TfrmPODetail::dcboVendorExit() {
    const QString text = dcboVendor->text();
    if (text == VendorOnEnter || text.isEmpty())
        return;
    data::TTable* vendors = module_->tblVend;
    data::TTable* purch = module_->tblPurch;
    try {
        if (!vendors->findKey({text.toUpper()}) ||
            core::TrimRight(fieldOf(vendors, "COMPANY")->asString()).compare(text, Qt::CaseInsensitive) != 0)
            return;
        BusyCursor busy;
        if (!purch->modified() && !editOrder()) {
            busy.restore();
            ui::showError(QString::fromLatin1(data::kRecordInUse), {}, this);
            return;
        }
        for (const char* name : {"CONTACT", "PHONE", "FAX", "ADDRESS1", "ADDRESS2", "ADDRESS3"})
            fieldOf(purch, name)->setValue(fieldOf(vendors, name)->value());
        EditCOMMENT->setFocus();
    } catch (const std::exception& e) {
        showFailure(e, this);
    }
    VendorOnEnter = text;
}

void TfrmPODetail::btnDialerClick() {
    const QString number = EditPHONE->text().trimmed();
    if (number.isEmpty())
        return;
    BusyCursor busy;
    btnDialer->setEnabled(false);
    QString port;
    try {
        data::TTable* staff = module_->tblStaf;
        if (access_ && staff->findKey({access_->LoginID().toUpper()}))
            port = fieldOf(staff, "PORT")->asString().trimmed();
        if (port.isEmpty() && tblNConfig_ && tblNConfig_->active()) {
            tblNConfig_->refresh();
            tblNConfig_->first();
            if (!tblNConfig_->isEmpty())
                port = fieldOf(tblNConfig_, "PORT")->asString().trimmed();
        }
    } catch (...) {
        // no port found: the default below
    }
    core::TDialer dialer(this);
    const QString upper = port.toUpper();
    dialer.setComPort(upper == "COM1"   ? core::dpCOM1
                      : upper == "COM3" ? core::dpCOM3
                      : upper == "COM4" ? core::dpCOM4
                                        : core::dpCOM2);
    dialer.setConfirm(false);
    dialer.setMethod(core::dmTone);
    dialer.setNumberToDial(number);
    busy.restore();
    dialer.Dial();
    btnDialer->setEnabled(true);
}

void TfrmPODetail::btnPrintClick() {
    const QString number = core::TrimRight(editPONUM->text());
    if (number.isEmpty()) {
        editPONUM->setFocus();
        ui::showInformation(QStringLiteral("PO Number is required"), {}, this);
        return;
    }
    if (!commitControls())
        return;
    data::TTable* purch = module_->tblPurch;
    const bool pending = !browsing(purch);
    const bool inserting = purch->state() == TDataSetState::dsInsert;
    bool stored = false;
    purchasing::PrintPurchaseOrder(this, ReportEngine, number, {}, [&] {
        // The report reads the files: what the window holds is stored first.
        try {
            stored = rules_->store();
        } catch (const std::exception& e) {
            showFailure(e, this);
        }
        if (stored && inserting && !readOnly())
            rules_->noteStoredNewOrder();
        return stored;
    });
    if (stored && pending && !readOnly()) {
        try {
            purch->tryEdit();  // the window keeps its lock
        } catch (...) {
        }
    }
}

void TfrmPODetail::refreshUserCaptions() {
    data::TTable* captions = module_->tblUSERFLDS;
    try {
        captions->refresh();
        captions->first();
        if (captions->isEmpty())
            return;
        for (QLabel* label : userLabels_) {
            if (data::TField* f = captions->findField(label->objectName()))
                label->setText(f->asString().trimmed());
        }
    } catch (...) {
        // the field names stay as captions
    }
}

void TfrmPODetail::pcDETAILChange() {
    if (pcDETAIL->currentWidget() == tsUserFields)
        refreshUserCaptions();
}
