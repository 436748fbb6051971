#include "helpdesk/net_send_form.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "core/busy_cursor.h"
#include "helpdesk/net_send.h"
#include "helpdesk/table_lookup.h"
#include "platform/data/table.h"
#include "platform/ui/button_row.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/option_buttons.h"

namespace helpdesk {

QPointer<TfrmNetSend> frmNetSend;

TfrmNetSend::TfrmNetSend(QWidget* owner, NotifyContext context)
    : QWidget(owner), context_(std::move(context)) {
    setObjectName(QStringLiteral("frmNetSend"));
    setWindowTitle(QStringLiteral("Send Network Message"));
    setAttribute(Qt::WA_DeleteOnClose);

    rbStaff = new QRadioButton(QStringLiteral("Staff"), this);
    rbStaff->setObjectName(QStringLiteral("rbStaff"));
    rbUser = new QRadioButton(QStringLiteral("User"), this);
    rbUser->setObjectName(QStringLiteral("rbUser"));
    cboName = new QComboBox(this);
    cboName->setObjectName(QStringLiteral("cboName"));
    cboName->setEditable(true);
    cboName->setInsertPolicy(QComboBox::NoInsert);
    EditLogin = new QLineEdit(this);
    EditLogin->setObjectName(QStringLiteral("EditLogin"));
    EditMessage = new QLineEdit(this);
    EditMessage->setObjectName(QStringLiteral("EditMessage"));
    EditMessage->setMinimumWidth(360);
    EditMessage->setAccessibleName(QStringLiteral("Message"));  // no caption: it fills the window's width
    cmdSend = new QPushButton(QStringLiteral("&Send"), this);
    cmdSend->setObjectName(QStringLiteral("cmdSend"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* radios = new QHBoxLayout;
    radios->addWidget(rbStaff);
    radios->addWidget(rbUser);
    radios->addStretch();
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Name"), this), 0, 0);
    grid->addWidget(cboName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Login"), this), 1, 0);
    grid->addWidget(EditLogin, 1, 1);
    auto* buttons = ui::rightAlignedButtons({cmdSend, cmdCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(radios);
    layout->addLayout(grid);
    layout->addWidget(EditMessage);
    layout->addLayout(buttons);

    rbStaff->setChecked(true);
    ui::EnterAsTab::install(this);
    cboName->installEventFilter(this);
    cboName->lineEdit()->installEventFilter(this);
    connect(cboName, &QComboBox::activated, this, [this](int) { cboNameExit(); });
    ui::onChecked(rbStaff, this, [this] { rbStaffClick(); });
    ui::onChecked(rbUser, this, [this] { rbUserClick(); });
    connect(cmdSend, &QPushButton::clicked, this, &TfrmNetSend::cmdSendClick);
    connect(cmdCancel, &QPushButton::clicked, this, &TfrmNetSend::closeWindow);
}

void TfrmNetSend::closeWindow() {
    // As a child of the document area the frame closes with the form.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

TfrmNetSend::~TfrmNetSend() {
    if (frmNetSend == this)
        frmNetSend = nullptr;
}

bool TfrmNetSend::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && (watched == cboName || watched == cboName->lineEdit()) &&
        !cboName->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != cboName)
        cboNameExit();
    return QWidget::eventFilter(watched, event);
}

data::TTable* TfrmNetSend::currentTable() const {
    return listing_ == Listing::Workstations ? context_.workstations : context_.staff;
}

void TfrmNetSend::list(Listing listing) {
    if (listing_ == listing)
        return;
    listing_ = listing;
    data::TTable* table = currentTable();
    const QSignalBlocker quiet(cboName);
    cboName->clear();
    if (table)
        cboName->addItems(namesInOrder(*table));
}

void TfrmNetSend::takeLoginOf(const QString& name) {
    data::TTable* table = currentTable();
    // Only the login of the person named is ever offered: a name not found leaves no login.
    if (table && moveToName(*table, name))
        EditLogin->setText(fieldText(*table, QStringLiteral("LOGIN")));
    else
        EditLogin->clear();
}

void TfrmNetSend::FormActivate() {
    const WorkOrderView wo = context_.currentWorkOrder();
    {
        const QSignalBlocker quiet(rbStaff);
        rbStaff->setChecked(true);
    }
    list(Listing::Staff);
    cboName->setEditText(wo.respons);
    takeLoginOf(wo.respons);
    EditMessage->setText(workOrderCaption(wo.woNumber, wo.task));
    EditMessage->setFocus();
}

void TfrmNetSend::rbStaffClick() {
    list(Listing::Staff);
    FormActivate();
}

void TfrmNetSend::rbUserClick() {
    const WorkOrderView wo = context_.currentWorkOrder();
    list(Listing::Workstations);
    cboName->setEditText(wo.request);
    takeLoginOf(wo.request);
    EditMessage->setFocus();
}

void TfrmNetSend::cboNameExit() {
    BusyCursor busy;
    takeLoginOf(cboName->currentText());
    EditMessage->setFocus();
}

void TfrmNetSend::cmdSendClick() {
    const QString login = EditLogin->text();
    if (const LoginProblem problem = checkLogin(login); problem != LoginProblem::None) {
        ui::showWarning(loginProblemText(problem), {}, this);
        return;
    }
    if (!startNetSend(context_.directory(), netSendParameters(EditMessage->text(), login))) {
        ui::showError(netSendFailedText(), {}, this);
        return;
    }
    closeWindow();
}

void ShowNetSend(QWidget* owner, const NotifyContext& context) {
    if (frmNetSend) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(frmNetSend->parentWidget())) {
            if (QMdiArea* area = sub->mdiArea())
                area->setActiveSubWindow(sub);
            sub->showNormal();
        } else {
            frmNetSend->showNormal();
            frmNetSend->raise();
            frmNetSend->activateWindow();
        }
        frmNetSend->FormActivate();
        return;
    }
    QMdiArea* area = nullptr;
    for (QWidget* w = owner; w && !area; w = w->parentWidget())
        area = qobject_cast<QMdiArea*>(w);

    auto* form = new TfrmNetSend(nullptr, context);
    frmNetSend = form;
    if (area) {
        QMdiSubWindow* sub = area->addSubWindow(form);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        // Activated means made the active child window after another one; the main window losing
        // and regaining the focus (a message box) does not count.
        QObject::connect(area, &QMdiArea::subWindowActivated, form,
                         [form, sub, last = QPointer<QMdiSubWindow>()](QMdiSubWindow* now) mutable {
                             if (!now)
                                 return;
                             if (now == sub && last != sub)
                                 form->FormActivate();
                             last = now;
                         });
        sub->adjustSize();
        const QRect box = area->viewport()->rect();
        sub->move(box.center() - QPoint(sub->width() / 2, sub->height() / 2));
        sub->show();
        area->setActiveSubWindow(sub);
    } else {
        form->setParent(owner, Qt::Window);
        form->adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen())
            form->move(screen->availableGeometry().center() - QPoint(form->width() / 2, form->height() / 2));
        form->show();
    }
    form->FormActivate();
}

}  // namespace helpdesk
