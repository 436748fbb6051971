#include "helpdesk/pager_forms.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "core/busy_cursor.h"
#include "helpdesk/table_lookup.h"
#include "platform/data/table.h"
#include "platform/ui/button_row.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_dialog.h"

namespace helpdesk {

PagerDialog::PagerDialog(QWidget* owner, NotifyContext context, const QString& caption,
                         const QString& pagerLabel, const QString& messageLabel)
    : QDialog(owner), context_(std::move(context)) {
    setWindowTitle(caption);
    cboStaf = new QComboBox(this);
    cboStaf->setObjectName(QStringLiteral("cboStaf"));
    ePager = new QLineEdit(this);
    ePager->setObjectName(QStringLiteral("ePager"));
    eMsg = new QLineEdit(this);
    eMsg->setObjectName(QStringLiteral("eMsg"));
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    lblPager = new QLabel(pagerLabel, this);
    lblPager->setBuddy(ePager);
    lblMsg = new QLabel(messageLabel, this);
    lblMsg->setBuddy(eMsg);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Staff"), this), 0, 0);
    grid->addWidget(cboStaf, 0, 1);
    grid->addWidget(lblPager, 1, 0);
    grid->addWidget(ePager, 1, 1);
    grid->addWidget(lblMsg, 2, 0, 1, 2);
    grid->addWidget(eMsg, 3, 0, 1, 2);
    auto* buttons = ui::rightAlignedButtons({btnOK, btnCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    eMsg->setMinimumWidth(360);

    ui::EnterAsTab::install(this);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void PagerDialog::start() {
    config_ = core::readNotificationSettings(context_.directory().toStdString());
    if (context_.staff) {
        context_.staff->refresh();
        const QSignalBlocker quiet(cboStaf);
        cboStaf->addItems(namesInOrder(*context_.staff));
        cboStaf->setCurrentIndex(cboStaf->findText(fieldText(*context_.staff, QStringLiteral("NAME"))));
    }
    LoadSettings();
    connect(cboStaf, &QComboBox::currentIndexChanged, this, &PagerDialog::cboStafChange);
}

void PagerDialog::cboStafChange(int index) {
    if (index < 0 || !context_.staff)
        return;
    moveToName(*context_.staff, cboStaf->itemText(index));
    LoadSettings();
}

void PagerDialog::page(const QStringList& arguments) {
    QString result;
    {
        BusyCursor busy;
        result = context_.pager ? context_.pager(arguments) : QString();
    }
    ui::showInformation(result, {}, this);
    accept();
}

TfrmAlphaPage::TfrmAlphaPage(QWidget* owner, NotifyContext context)
    : PagerDialog(owner, std::move(context), QStringLiteral("Send Alpha Pager Message"),
                  QStringLiteral("Pager #"), QStringLiteral("Alphanumeric Message To Send")) {
    setObjectName(QStringLiteral("frmAlphaPage"));
    start();
    const WorkOrderView wo = context_.currentWorkOrder();
    eMsg->setText(alphaPageMessage(wo.woNumber, wo.task));
}

void TfrmAlphaPage::LoadSettings() {
    const StaffPaging staff = context_.staff ? staffPaging(*context_.staff) : StaffPaging{};
    settings_ = alphaPageSettings(staff, config_);
    ePager->setText(settings_.pagerId);
    // The message is the user's: a change of staff member leaves it as it is.
}

void TfrmAlphaPage::btnOKClick() {
    page(alphaPageArguments(settings_, ePager->text(), eMsg->text()));
}

TfrmBeeperPage::TfrmBeeperPage(QWidget* owner, NotifyContext context)
    : PagerDialog(owner, std::move(context), QStringLiteral("Send Beeper Message"),
                  QStringLiteral("Beeper #"), QStringLiteral("Phone # to display on beeper")) {
    setObjectName(QStringLiteral("frmBeeperPage"));
    start();
}

void TfrmBeeperPage::LoadSettings() {
    const StaffPaging staff = context_.staff ? staffPaging(*context_.staff) : StaffPaging{};
    settings_ = beeperSettings(staff, config_);
    ePager->setText(settings_.beeperNumber);
    eMsg->setText(settings_.displayNumber);
}

void TfrmBeeperPage::btnOKClick() {
    page(beeperArguments(settings_, ePager->text(), eMsg->text()));
}

void ShowAlphaPage(QWidget* owner, const NotifyContext& context) {
    ui::showModal(std::make_unique<TfrmAlphaPage>(owner, context));
}

void ShowBeeperPage(QWidget* owner, const NotifyContext& context) {
    ui::showModal(std::make_unique<TfrmBeeperPage>(owner, context));
}

}  // namespace helpdesk
