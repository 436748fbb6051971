#include "inventory/inv_filter.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "core/busy_cursor.h"
#include "core/settings_tables.h"
#include "core/text_helpers.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/ui/button_row.h"
#include "platform/ui/grid.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"
#include "platform/xbase/quoting.h"

namespace {

// One piece of the filter: `.AND. (UPPER(<field>) = UPPER(<literal>))`, or `.AND. (.F.)` for a value
// no literal can hold.
QString filterPiece(const char* field, const QString& value) {
    const std::string lhs = std::string("UPPER(") + field + ")";
    return QStringLiteral(".AND. (") +
           QString::fromStdString(xbase::stringCondition(lhs, "=", value.toStdString(), true)) +
           QStringLiteral(")");
}

QPair<QString, QString> workCaptions(const QString& dataDirectory) {
    try {
        const core::UserFieldCaptions captions = core::readUserFieldCaptions(
            QString(dataDirectory).replace(QLatin1Char('\\'), QLatin1Char('/')).toStdString());
        return {captions.work[0].trimmed(), captions.work[1].trimmed()};
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

TfrmInvFilterDlg::TfrmInvFilterDlg(QWidget* parent, data::TApollo* workStat, const QString& dataDirectory)
    : QDialog(parent), workStat_(workStat), dataDirectory_(dataDirectory) {
    setObjectName(QStringLiteral("frmInvFilterDlg"));
    setWindowTitle(QStringLiteral("Work-Station Filter"));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    // A filter value need not be in its code table (older workstations hold values that were never
    // entered there), and filtering adds nothing to the code tables.
    auto makeCombo = [this](const char* name, data::TDataSource* source, const char* field) {
        auto* combo = new ui::TDBLookupComboPlus(this);
        combo->setObjectName(QString::fromLatin1(name));
        combo->setCheckNotInList(false);
        combo->setLookupSource(source);
        combo->setLookupField(QString::fromLatin1(field));
        combo->setText(QString());
        return combo;
    };
    openLookup(tblDeptNum, QStringLiteral("DEPT.DBF"), QStringLiteral("DEPT_NUM"));
    openLookup(tblDeptName, QStringLiteral("DEPT.DBF"), QStringLiteral("DEPT"));
    openLookup(tblLocation, QStringLiteral("LOCATION.DBF"), QStringLiteral("LOCATION"));
    openLookup(tblNetwork, QStringLiteral("NETWORK.DBF"), QStringLiteral("NETWORK"));
    cboDeptNum = makeCombo("cboDeptNum", &dsDeptNum, "DEPT_NUM");
    cboDeptName = makeCombo("cboDeptName", &dsDeptName, "DEPT");
    cboLocation = makeCombo("cboLocation", &dsLocation, "LOCATION");
    cboNetwork = makeCombo("cboNetwork", &dsNetwork, "NETWORK");
    edtUser1 = new QLineEdit(this);
    edtUser1->setObjectName(QStringLiteral("edtUser1"));
    edtUser1->setMaxLength(40);
    edtUser2 = new QLineEdit(this);
    edtUser2->setObjectName(QStringLiteral("edtUser2"));
    edtUser2->setMaxLength(40);
    const auto captions = workCaptions(dataDirectory);
    lblUser1 = new QLabel(captions.first, this);
    lblUser2 = new QLabel(captions.second, this);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = 0;
    for (const auto& [caption, widget] : std::initializer_list<std::pair<QWidget*, QWidget*>>{
             {new QLabel(QStringLiteral("Dept. #"), this), cboDeptNum},
             {new QLabel(QStringLiteral("Dept. Name"), this), cboDeptName},
             {new QLabel(QStringLiteral("Location"), this), cboLocation},
             {new QLabel(QStringLiteral("Network"), this), cboNetwork},
             {lblUser1, edtUser1},
             {lblUser2, edtUser2}}) {
        grid->addWidget(caption, row, 0);
        grid->addWidget(widget, row, 1);
        ++row;
    }
    layout->addLayout(grid);
    auto* buttons = ui::rightAlignedButtons({btnOK, btnCancel});
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TfrmInvFilterDlg::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmInvFilterDlg::btnCancelClick);
    connect(cboDeptNum, &ui::TDBLookupComboPlus::valueChosen, this, [this](const QString& value) {
        follow(cboDeptNum, tblDeptNum, value, cboDeptName, QStringLiteral("DEPT"));
    });
    connect(cboDeptName, &ui::TDBLookupComboPlus::valueChosen, this, [this](const QString& value) {
        follow(cboDeptName, tblDeptName, value, cboDeptNum, QStringLiteral("DEPT_NUM"));
    });
    ui::EnterAsTab::install(this);
}

TfrmInvFilterDlg::~TfrmInvFilterDlg() {
    for (ui::TDBLookupComboPlus* combo : {cboDeptNum, cboDeptName, cboLocation, cboNetwork})
        combo->setLookupSource(nullptr);
}

void TfrmInvFilterDlg::openLookup(data::TTable& table, const QString& name, const QString& tag) {
    table.setDatabaseName(dataDirectory_);
    table.setTableName(name);
    table.setIndexName(tag);
    table.setReadOnly(true);
    try {
        table.open();
    } catch (const std::exception&) {
        // The box stays empty; values can still be typed.
    }
}

void TfrmInvFilterDlg::follow(ui::TDBLookupComboPlus* from, data::TTable& source, const QString& value,
                              ui::TDBLookupComboPlus* to, const QString& otherField) {
    if (following_ || !source.active())
        return;
    const quint32 recno = from->recordOfValue(value);
    const data::TField* field = source.findField(otherField);
    if (!recno || !field)
        return;
    const QVector<QVariant> values = source.recordValues(recno);
    following_ = true;
    if (field->index() < values.size())
        to->setText(ui::displayText(*field, values[field->index()]).trimmed());
    following_ = false;
}

void TfrmInvFilterDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    cboDeptNum->setFocus();
}

void TfrmInvFilterDlg::BuildFilterString() {
    QString filter;
    const struct {
        QString text;
        const char* field;
        bool upper;
    } entries[] = {
        {cboDeptNum->currentText(), "DEPT_NUM", false},
        {cboLocation->currentText(), "LOCATION", false},
        {cboNetwork->currentText(), "NETWORK", false},
        {edtUser1->text(), "ID_1", true},
        {edtUser2->text(), "ID_2", true},
    };
    for (const auto& entry : entries) {
        if (core::TrimBlanks(entry.text).isEmpty())
            continue;
        filter += filterPiece(entry.field, entry.upper ? entry.text.toUpper() : entry.text);
    }
    if (filter.startsWith(QStringLiteral(".AND.")))
        filter.remove(0, 6);
    FilterText = filter;
}

void TfrmInvFilterDlg::btnOKClick() {
    BusyCursor busy;
    BuildFilterString();
    try {
        workStat_->query(FilterText);
        if (workStat_->queryCount() == 0) {
            busy.restore();
            if (ui::askConfirmation(
                    QStringLiteral("No records match the selected criteria\nDo you wish to continue?"),
                    ui::mbYes | ui::mbNo, {}, this) != ui::mbYes)
                return;
        }
    } catch (const std::exception& e) {
        busy.restore();
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
        return;
    }
    accept();
}

void TfrmInvFilterDlg::btnCancelClick() {
    BusyCursor busy;
    for (ui::TDBLookupComboPlus* combo : {cboDeptNum, cboDeptName, cboLocation, cboNetwork})
        combo->setText(QString());
    edtUser1->clear();
    edtUser2->clear();
    BuildFilterString();
    try {
        workStat_->query(QString());
    } catch (const std::exception& e) {
        busy.restore();
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
    QDialog::reject();
}
