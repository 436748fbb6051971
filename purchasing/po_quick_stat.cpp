#include "purchasing/po_quick_stat.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/busy_cursor.h"
#include "platform/data/short_date.h"
#include "platform/data/table.h"
#include "platform/ui/modal_dialog.h"
#include "purchasing/dm_po.h"
#include "purchasing/po_stats.h"

namespace purchasing {

TfrmQuickStatPO::TfrmQuickStatPO(QWidget* owner, TdmPO* module, const QDateTime& now) : QDialog(owner) {
    setObjectName(QStringLiteral("frmQuickStatPO"));
    setWindowTitle(QStringLiteral("Quick Statistics"));

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    Label3 = new QLabel(this);
    Label4 = new QLabel(this);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* lines = new QVBoxLayout;
    for (QLabel* label : {Label1, Label2, Label3, Label4})
        lines->addWidget(label);
    auto* body = new QHBoxLayout;
    body->addWidget(icon, 0, Qt::AlignTop);
    body->addLayout(lines);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(btnOK, 0, Qt::AlignHCenter);

    const QDate today = now.date();
    setWindowTitle(QStringLiteral("Quick Statistics as of ") + data::formatShortDate(today) +
                   QStringLiteral("  ") + QLocale::c().toString(now.time(), QStringLiteral("h:mm AP")));
    BusyCursor busy;
    const QStringList texts = quickStatLines(countPOStats(*module->tblPurch, today));
    Label1->setText(texts[0]);
    Label2->setText(texts[1]);
    Label3->setText(texts[2]);
    Label4->setText(texts[3]);
}

bool ShowQuickStatPO(QWidget* owner) {
    if (!dmPO)
        return false;
    return ui::showModal(std::make_unique<TfrmQuickStatPO>(owner, dmPO)) == QDialog::Accepted;
}

}  // namespace purchasing
