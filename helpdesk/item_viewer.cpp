#include "helpdesk/item_viewer.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "helpdesk/dm_hd.h"
#include "platform/data/data_source.h"
#include "platform/data/table.h"
#include "platform/ui/button_row.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_dialog.h"

namespace helpdesk {
namespace {

struct Shown {
    const char* caption;  // null: the caption comes from USERFLDS.DBF
    const char* field;
};

// The rows of the view, each a list of caption and field.
const std::vector<std::vector<Shown>>& rows() {
    static const std::vector<std::vector<Shown>> list = {
        {{"Product", "PRODUCT"}},
        {{"Manufact.", "MANUFACT"}},
        {{"Type", "TYPE"}, {"Part #", "PART_NUM"}, {"Serial #", "SER_NUM"}},
        {{"Vendor", "VENDOR"}, {"P.O. Date", "PUR_DAT"}, {"P.O. #", "PO_NUM"}},
        {{"Installer", "INSTALL_BY"}, {"Install Date", "INSTALL_DT"}, {"Warranty to", "WARR_TO"}},
        {{"Maint.", "MAIN_WITH"}, {"Maint. to Date", "MAIN_TO"}, {"Maint. #", "MAIN_NUM"}},
        {{"Leasor", "LEASOR"}, {"Lease to Date", "LEASE_TO"}, {"Lease #", "LEASE_NUM"}},
        {{"Price", "PUR_PRI"}, {"Maint. Cost", "MAIN_COST"}, {"Lease Cost", "LEASE_COST"}},
        {{nullptr, "MISCTEXT1"}, {nullptr, "MISCTEXT2"}},
        {{nullptr, "MISCDATE1"}, {nullptr, "MISCDATE2"}},
        {{nullptr, "MISCNUM1"}, {nullptr, "MISCINT1"}},
    };
    return list;
}

}  // namespace

TfrmItemViewer::TfrmItemViewer(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmItemViewer"));
    setWindowTitle(QStringLiteral("Item Informtion"));
    pnlItem = new QWidget(this);
    pnlItem->setObjectName(QStringLiteral("pnlItem"));
    auto* grid = new QGridLayout(pnlItem);
    int row = 0;
    int userField = 0;
    for (const auto& line : rows()) {
        int column = 0;
        for (const Shown& shown : line) {
            QWidget* caption = nullptr;
            if (shown.caption) {
                caption = new QLabel(QString::fromLatin1(shown.caption), pnlItem);
            } else {
                auto* label = new ui::TDBText(pnlItem);
                label->setObjectName(QStringLiteral("lblItem%1").arg(++userField));
                label->setDataSource(dmHD->dsUSER);
                label->setDataField(QStringLiteral("ITEM%1").arg(userField));
                lblUser.append(label);
                caption = label;
            }
            auto* edit = new ui::TDBEdit(pnlItem);
            edit->setObjectName(QStringLiteral("edt") + QString::fromLatin1(shown.field));
            edit->setReadOnly(true);
            edit->setDataSource(dmHD->dsWSItem);
            edit->setDataField(QString::fromLatin1(shown.field));
            edits.append(edit);
            grid->addWidget(caption, row, column);
            // A field alone on its row takes the whole width.
            grid->addWidget(edit, row, column + 1, 1, line.size() == 1 ? 5 : 1);
            column += 2;
        }
        ++row;
    }
    grid->addWidget(new QLabel(QStringLiteral("Notes"), pnlItem), row, 0);
    dbmNote = new ui::TDBMemo(pnlItem);
    dbmNote->setObjectName(QStringLiteral("dbmNote"));
    dbmNote->setReadOnly(true);
    dbmNote->setDataSource(dmHD->dsWSItem);
    dbmNote->setDataField(QStringLiteral("NOTE"));
    grid->addWidget(dbmNote, row, 1, 1, 5);
    pnlItem->setEnabled(false);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    auto* buttons = ui::rightAlignedButtons({btnOK});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlItem);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

ui::TDBEdit* TfrmItemViewer::editFor(const QString& field) const {
    for (ui::TDBEdit* edit : edits)
        if (edit->dataField() == field)
            return edit;
    return nullptr;
}

void TfrmItemViewer::FormShow() {
    try {
        dmHD->tblUSER->refresh();
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
}

void TfrmItemViewer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void ShowItemViewer(QWidget* owner) {
    if (!dmHD)
        return;
    ui::showModal(std::make_unique<TfrmItemViewer>(owner));
}

}  // namespace helpdesk
