#include "inventory/inv_find.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <memory>

#include "core/settings_tables.h"
#include "inventory/dm_inv.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/button_row.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/modal_dialog.h"

namespace {

// Upper-cases what is typed, keeping the cursor where it was.
void upperCaseInput(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        const int cursor = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(cursor);
    });
}

std::pair<QString, QString> itemCaptions(const QString& dataDirectory) {
    try {
        const core::UserFieldCaptions captions = core::readUserFieldCaptions(
            QString(dataDirectory).replace(QLatin1Char('\\'), QLatin1Char('/')).toStdString());
        return {captions.item[0].trimmed(), captions.item[1].trimmed()};
    } catch (const std::exception&) {
        return {};  // the find works without captions
    }
}

}  // namespace

TfrmInvFind::TfrmInvFind(QWidget* parent, const QString& dataDirectory) : QDialog(parent) {
    setObjectName(QStringLiteral("frmInvFind"));
    setWindowTitle(QStringLiteral("Work-Station Find"));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    auto makeEdit = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        upperCaseInput(edit);
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { typedInto(edit); });
        return edit;
    };
    edtWSNum = makeEdit("edtWSNum");
    edtWSNum->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtWSNum));
    edtSerNum = makeEdit("edtSerNum");
    edtItem1 = makeEdit("edtItem1");
    edtItem2 = makeEdit("edtItem2");
    edtSerNum->setMaxLength(30);
    edtItem1->setMaxLength(40);
    edtItem2->setMaxLength(40);

    const auto [caption1, caption2] = itemCaptions(dataDirectory);
    lblItem1 = new QLabel(caption1, this);
    lblItem2 = new QLabel(caption2, this);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter the value to search for:"), this));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Work Station #:"), this), 0, 0);
    grid->addWidget(edtWSNum, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Serial Number:"), this), 1, 0);
    grid->addWidget(edtSerNum, 1, 1);
    grid->addWidget(lblItem1, 2, 0);
    grid->addWidget(edtItem1, 2, 1);
    grid->addWidget(lblItem2, 3, 0);
    grid->addWidget(edtItem2, 3, 1);
    layout->addLayout(grid);
    auto* buttons = ui::rightAlignedButtons({btnOK, btnCancel});
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TfrmInvFind::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ui::EnterAsTab::install(this);
    edtWSNum->setFocus();
}

void TfrmInvFind::typedInto(QLineEdit* edit) {
    for (QLineEdit* other : {edtWSNum, edtSerNum, edtItem1, edtItem2})
        if (other != edit)
            other->clear();
}

void TfrmInvFind::btnOKClick() {
    const struct {
        QLineEdit* edit;
        const char* field;
    } boxes[] = {
        {edtWSNum, "WS_NUM"}, {edtSerNum, "SER_NUM"}, {edtItem1, "MISCTEXT1"}, {edtItem2, "MISCTEXT2"}};
    byNumber_ = false;
    fieldName_.clear();
    value_.clear();
    for (const auto& box : boxes) {
        if (box.edit->text().isEmpty())
            continue;
        byNumber_ = box.edit == edtWSNum;
        fieldName_ = QString::fromLatin1(box.field);
        value_ = box.edit->text();
        break;
    }
    accept();
}

bool ShowInvFind(QWidget* owner, bool& byNumber, QString& fieldName, QString& value) {
    const QString directory = inventory::dmInv ? inventory::dmInv->dataDirectory() : QStringLiteral(".\\");
    return ui::showModal(std::make_unique<TfrmInvFind>(owner, directory), {}, [&](TfrmInvFind& f) {
               byNumber = f.byNumber();
               fieldName = f.fieldName();
               value = f.value();
           }) == QDialog::Accepted;
}
