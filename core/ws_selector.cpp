#include "core/ws_selector.h"

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <memory>

#include "core/busy_cursor.h"
#include "platform/ui/button_row.h"
#include "platform/ui/grid.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_dialog.h"

namespace {

const char* const kInvalidWorkStation = "Please select a valid Work-Station";

QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

void openWorkStat(data::TTable& table, const QString& tag) {
    table.setDatabaseName(QStringLiteral(".\\"));
    table.setTableName(QStringLiteral("WORKSTAT.DBF"));
    table.setReadOnly(true);
    table.open();
    table.setIndexName(tag);
}

// The number box's text as the number it stands for; 0 when it does not read as a whole number.
int numberOf(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

}  // namespace

TfrmWSSelectorDlg::TfrmWSSelectorDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmWSSelectorDlg"));
    setWindowTitle(QStringLiteral("Work-Station Selector"));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    openWorkStat(tblWorkStat, QStringLiteral("WS_NUM"));
    openWorkStat(tblWorkStatByName, QStringLiteral("NAME"));

    lblName = boldLabel(QStringLiteral("Work-Station Name"), this);
    cboName = new ui::TDBLookupComboPlus(this);
    cboName->setObjectName(QStringLiteral("cboName"));
    cboName->setCheckNotInList(false);  // a selector never adds workstations
    cboName->setLookupSource(&dsWorkStatByName);
    cboName->setLookupField(QStringLiteral("NAME"));
    lblName->setBuddy(cboName);

    lblWSNum = boldLabel(QStringLiteral("Work-Station #"), this);
    cboWSNum = new ui::TDBLookupComboPlus(this);
    cboWSNum->setObjectName(QStringLiteral("cboWSNum"));
    cboWSNum->setCheckNotInList(false);
    cboWSNum->setLookupSource(&dsWorkStat);
    cboWSNum->setLookupField(QStringLiteral("WS_NUM"));
    lblWSNum->setBuddy(cboWSNum);

    cboName->setText(QString());
    cboWSNum->setText(QString());

    BtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(lblName, 0, 0);
    grid->addWidget(cboName, 1, 0);
    grid->addWidget(lblWSNum, 0, 1);
    grid->addWidget(cboWSNum, 1, 1);
    auto* buttons = ui::rightAlignedButtons({BtnOK, btnCancel});
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setColumnMinimumWidth(0, 220);
    setTabOrder(cboName, cboWSNum);
    setTabOrder(cboWSNum, BtnOK);
    setTabOrder(BtnOK, btnCancel);

    connect(BtnOK, &QPushButton::clicked, this, &TfrmWSSelectorDlg::BtnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cboName, &ui::TDBLookupComboPlus::valueChosen, this, [this](const QString& value) {
        chosen(cboName, tblWorkStatByName, value, cboWSNum, QStringLiteral("WS_NUM"));
    });
    connect(cboWSNum, &ui::TDBLookupComboPlus::valueChosen, this, [this](const QString& value) {
        chosen(cboWSNum, tblWorkStat, value, cboName, QStringLiteral("NAME"));
    });
    // Enter moves on to the next box instead of pressing OK.
    ui::EnterAsTab::install(this);
    cboName->setFocus();
}

TfrmWSSelectorDlg::~TfrmWSSelectorDlg() {
    cboName->setLookupSource(nullptr);
    cboWSNum->setLookupSource(nullptr);
    tblWorkStat.close();
    tblWorkStatByName.close();
}

void TfrmWSSelectorDlg::chosen(ui::TDBLookupComboPlus* from, data::TTable& source, const QString& value,
                               ui::TDBLookupComboPlus* to, const QString& otherField) {
    // The row chosen from the list, else the first row holding the typed value.
    const quint32 recno = from->recordOfValue(value);
    const data::TField* field = source.findField(otherField);
    if (!recno || !field)
        return;
    const QVector<QVariant> values = source.recordValues(recno);
    if (field->index() < values.size())
        to->setText(ui::displayText(*field, values[field->index()]).trimmed());
}

void TfrmWSSelectorDlg::BtnOKClick() {
    const int number = numberOf(cboWSNum->currentText());
    if (!tblWorkStat.findKey({number})) {
        ui::showInformation(QString::fromLatin1(kInvalidWorkStation), {}, this);
        return;
    }
    selectedNumber_ = number;
    selectedName_ = tblWorkStat.fieldByName(QStringLiteral("NAME"))->asString().trimmed();
    accept();
}

void TfrmWSSelectorDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Callers may have put up the hour-glass; the user picks with the normal cursor.
    if (QApplication::overrideCursor() && !cursorPushed_) {
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        cursorPushed_ = true;
    }
    cboName->setFocus();
}

void TfrmWSSelectorDlg::hideEvent(QHideEvent* event) {
    if (cursorPushed_) {
        QApplication::restoreOverrideCursor();
        cursorPushed_ = false;
    }
    QDialog::hideEvent(event);
}

namespace {

// Creates the selector; a WORKSTAT.DBF that cannot be opened is reported and gives nullptr.
std::unique_ptr<TfrmWSSelectorDlg> makeSelector(QWidget* owner, BusyCursor* busy) {
    try {
        return std::make_unique<TfrmWSSelectorDlg>(owner);
    } catch (const std::exception& e) {
        if (busy)
            busy->restore();
        ui::showError(QString::fromLocal8Bit(e.what()), {}, owner);
        return nullptr;
    }
}

}  // namespace

bool SelectWorkStationNumber(QWidget* owner, int& wsNum) {
    auto dialog = makeSelector(owner, nullptr);
    if (!dialog)
        return false;
    int chosen = wsNum;
    const bool ok = ui::showModal(std::move(dialog), {}, [&](TfrmWSSelectorDlg& d) {
                        chosen = d.selectedNumber();
                    }) == QDialog::Accepted;
    if (ok)
        wsNum = chosen;
    return ok;
}

int SelectWorkStation(QWidget* owner, QString& name) {
    BusyCursor busy;
    name.clear();
    auto dialog = makeSelector(owner, &busy);
    if (!dialog)
        return -1;
    int number = -1;
    ui::showModal(std::move(dialog), {}, [&](TfrmWSSelectorDlg& d) {
        number = d.selectedNumber();
        name = d.selectedName();
    });
    return number;
}
