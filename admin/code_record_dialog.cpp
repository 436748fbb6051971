#include "admin/code_record_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "admin/define_context.h"
#include "platform/ui/button_row.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/tab_order.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"

namespace admin {

TCodeRecordDialog::TCodeRecordDialog(QWidget* owner, const QString& objectName, const QString& caption,
                                     const QString& tableFile, std::initializer_list<int> modules)
    : QDialog(owner), modules_(modules) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose, false);

    table = openTable(tableFile, {});
    dsTable = new data::TDataSource(table, this);
    dsTable->setAutoEdit(true);

    pnlEdit = new QWidget(this);
    pnlEdit->setObjectName(QStringLiteral("pnlEdit"));
    grid_ = new QGridLayout(pnlEdit);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {btnOK, btnCancel})
        b->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &TCodeRecordDialog::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TCodeRecordDialog::btnCancelClick);

    auto* buttons = ui::rightAlignedButtons({btnOK, btnCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlEdit);
    layout->addLayout(buttons);
    ui::EnterAsTab::install(this);
}

TCodeRecordDialog::~TCodeRecordDialog() {
    releaseRecord();
    for (auto& t : tables_)
        t->close();
}

data::TTable* TCodeRecordDialog::openTable(const QString& fileName, const QString& tag, bool readOnly) {
    auto t = std::make_unique<data::TTable>();
    t->setDatabaseName(defineContext().dataDirectory);
    t->setTableName(fileName);
    t->setReadOnly(readOnly);
    t->open();
    if (!tag.isEmpty())
        t->setIndexName(tag);
    tables_.push_back(std::move(t));
    return tables_.back().get();
}

void TCodeRecordDialog::addRow(const QString& caption, QWidget* control, int column) {
    const int row = rows_[column]++;
    grid_->addWidget(new QLabel(caption, pnlEdit), row, column * 2);
    grid_->addWidget(control, row, column * 2 + 1);
}

ui::TDBEdit* TCodeRecordDialog::addEdit(const QString& caption, const QString& field, int column) {
    auto* edit = new ui::TDBEdit(pnlEdit);
    edit->setObjectName(QStringLiteral("edit") + field);
    edit->setDataSource(dsTable);
    edit->setDataField(field);
    addRow(caption, edit, column);
    return edit;
}

ui::TDBLookupComboPlus* TCodeRecordDialog::addLookup(const QString& caption, const QString& field,
                                                     data::TTable* lookup, const QString& lookupField) {
    auto* combo = new ui::TDBLookupComboPlus(pnlEdit);
    combo->setObjectName(QStringLiteral("cbo") + field);
    combo->setDataSource(dsTable);
    combo->setDataField(field);
    combo->setLookupSource(new data::TDataSource(lookup, this));
    combo->setLookupField(lookupField);
    addRow(caption, combo);
    return combo;
}

void TCodeRecordDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ui::tabInLayoutOrder(this);  // the fields come from each kind of record, after the buttons
    int best = 255;
    for (int m : modules_)
        best = std::min(best, bestLevel({m}));
    const bool readOnly = best == core::alReadOnly;
    btnOK->setEnabled(!readOnly);
    pnlEdit->setEnabled(!readOnly);
}

void TCodeRecordDialog::releaseRecord() {
    if (table &&
        (table->state() == data::TDataSetState::dsEdit || table->state() == data::TDataSetState::dsInsert))
        table->cancel();
}

void TCodeRecordDialog::btnOKClick() {
    if (!btnOK->isEnabled())
        return;
    try {
        table->updateRecord();
        if (!checkBeforeOk())
            return;
        if (table->state() == data::TDataSetState::dsEdit || table->state() == data::TDataSetState::dsInsert)
            table->post();
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
        return;
    }
    accept();
}

void TCodeRecordDialog::btnCancelClick() {
    releaseRecord();
    QDialog::reject();
}

void TCodeRecordDialog::reject() {
    btnCancelClick();
}

}  // namespace admin
