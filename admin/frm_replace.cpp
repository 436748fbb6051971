/*
 * Sets one chosen data field to one typed value in every record a filter selects, in a table
 * picked from the data files. Choosing a table opens it and lists its fields; the filter button
 * and the replace do nothing until a table is open. The replace checks the value's length, locks
 * the whole file, takes the selection once, asks for confirmation and then edits each record
 * through the field while a progress window counts. A scope guard releases the lock on every
 * return after it was taken, and a password field gets core::hashPassword of the value for each
 * record instead of the clear text.
 */
#include "admin/frm_replace.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/frm_edit_tables.h"
#include "admin/password_values.h"
#include "admin/record_selection.h"
#include "core/busy_cursor.h"
#include "core/password.h"
#include "core/progress_dlg.h"
#include "platform/data/apollo.h"
#include "platform/data/errors.h"
#include "platform/data/table.h"
#include "platform/ui/button_row.h"
#include "platform/ui/message_box.h"
#include "platform/ui/record_editor.h"

namespace admin {

TfrmReplace::TfrmReplace(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Global Replace Utility"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    env_ = new data::TApolloEnv({/*deleted*/ true, /*exact*/ true, /*century*/ false}, this);
    Table1 = new data::TTable(this);
    Apollo1 = new data::TApollo(Table1, this);

    cbDatabase = new QComboBox(this);
    cbDatabase->addItems(TfrmEditTables::dataFiles());
    cbField = new QComboBox(this);
    edValue = new QLineEdit(this);
    edFilter = new QLineEdit(this);
    edFilter->setAccessibleName(
        QStringLiteral("Filter Condition"));  // the button after it says what it holds
    btnFilter = new QPushButton(QStringLiteral("&Filter Condition"), this);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Select Database"), cbDatabase);
    form->addRow(QStringLiteral("Field to Replace"), cbField);
    form->addRow(QStringLiteral("Replacement Value"), edValue);
    auto* filter = new QHBoxLayout;
    filter->addWidget(edFilter, 1);
    filter->addWidget(btnFilter);
    form->addRow(filter);
    auto* buttons = ui::rightAlignedButtons({btnOK, btnCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // Connected to activated, not to an index change, so filling the list opens nothing; no table
    // is open until the user picks one.
    connect(cbDatabase, &QComboBox::activated, this,
            [this](int i) { chooseDatabase(cbDatabase->itemText(i)); });
    connect(btnFilter, &QPushButton::clicked, this, &TfrmReplace::btnFilterClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmReplace::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Table1 is a child of the dialog, so it still exists here and is closed before Qt deletes it with
// the other children.
TfrmReplace::~TfrmReplace() {
    Table1->close();
}

void TfrmReplace::keyPressEvent(QKeyEvent* event) {
    // Enter moves to the next control.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmReplace::chooseDatabase(const QString& fileName) {
    // The old table is closed and its fields cleared first, so a failed open leaves no stale
    // fields and Table1 inactive, which makes filter building and replace return early.
    Table1->close();
    cbField->clear();
    Table1->setTableName(fileName);
    try {
        Table1->open();
    } catch (const xbase::Error& e) {
        ui::showError(QString::fromStdString(e.what()), {}, this);
        return;
    }
    // Only fields of kind fkData are offered.
    for (const QString& name : Table1->fieldNames())
        if (Table1->findField(name)->fieldKind() == data::TFieldKind::fkData)
            cbField->addItem(name);
}

void TfrmReplace::btnFilterClick() {
    if (!Table1->active() || !filterBuilder)
        return;
    // The builder starts from the current filter text; an empty result (the user cancelled it)
    // leaves the text as it was.
    if (const auto condition = filterBuilder(this, *Table1, QString(), edFilter->text()))
        edFilter->setText(*condition);
}

void TfrmReplace::btnOKClick() {
    replace();
    // The dialog closes whatever replace returned, also after a refusal or a cancelled
    // confirmation.
    accept();
}

int TfrmReplace::replace() {
    if (!Table1->active())
        return -1;
    data::TField* field = Table1->findField(cbField->currentText());
    if (!field)
        return -1;
    if (!ui::mayChange(*Table1, this))
        return -1;
    const bool passwords = holdsPasswords(Table1->tableName(), field->fieldName());
    const QString value = edValue->text();
    // A text longer than the field would be cut: refused before anything is locked or changed.
    if (field->dataType() == data::TFieldType::ftString && value.size() > field->size()) {
        ui::showWarning(QStringLiteral("The value is too long for %1: it holds at most %2 characters.")
                            .arg(field->fieldName())
                            .arg(field->size()),
                        {}, this);
        return -1;
    }
    BusyCursor busy;
    if (!Apollo1->flock()) {
        busy.restore();
        ui::showWarning(QStringLiteral("File is currently in use. Please try later.."), {}, this);
        return -1;
    }
    // Declared before the progress window, so on every return the window goes first and then the
    // lock is released; an exception leaving the loop also passes through it.
    struct Unlock {
        data::TApollo* apollo;
        ~Unlock() { apollo->unlockFile(); }
    } unlock{Apollo1};
    // The selection is taken once, so each selected record is changed exactly once whether or not the
    // filter tests the replaced field.
    QVector<quint32> selected;
    try {
        selected = selectRecords(*Table1, edFilter->text().trimmed());
    } catch (const std::exception&) {
        busy.restore();
        ui::showError(QStringLiteral("Filter Condition is not Valid"), {}, this);
        return -1;
    }
    const int n = int(selected.size());
    if (n == 0) {
        busy.restore();
        ui::showInformation(QStringLiteral("No records were selected"), {}, this);
        return -1;
    }
    // The normal cursor is restored before the question, so the user is not asked under a busy
    // cursor.
    busy.restore();
    // A password is neither shown nor stored in clear: each record gets its own one-way form.
    const QString shown = passwords ? QString(value.size(), QLatin1Char('*')) : value;
    if (ui::askConfirmation(QStringLiteral("Do you want to replace ") + field->fieldName() +
                                QStringLiteral(" with ") + shown + QStringLiteral("?"),
                            ui::mbYes | ui::mbNo, {}, this) != ui::mbYes)
        return -1;
    BusyCursor working;
    core::TProgressDlg progress(this);
    progress.SetTitle(QStringLiteral("Replacing Value(s)"));
    progress.ShowLine1(QStringLiteral("Processing..."));
    progress.SetCancelVisible(false);
    progress.SetProgressMax(n);
    progress.show();
    int replaced = 0;
    try {
        // In slices: between two, the progress window repaints and the program's timers run.
        int inSlice = 0;
        for (quint32 recno : selected) {
            // With kReplaceSlice at 256, events are processed before records 257, 513 and so on;
            // user input is excluded, so no click or key reaches the program mid-run.
            if (++inSlice > kReplaceSlice) {
                inSlice = 1;
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
            // A record that cannot be reached is skipped and neither counted nor stepped on the
            // gauge.
            if (!Table1->gotoRecord(recno))
                continue;
            Table1->edit();
            field->setAsString(passwords ? core::hashPassword(value) : value);
            Table1->post();
            ++replaced;
            progress.StepProgress();
        }
    } catch (const data::Abort&) {
        // An Abort ends the loop quietly: a pending edit is dropped and the count so far is
        // reported below as a normal result.
        if (Table1->state() != data::TDataSetState::dsBrowse)
            Table1->cancel();
    } catch (const std::exception& e) {
        // A value the field cannot take: the records changed so far stay changed.
        if (Table1->state() != data::TDataSetState::dsBrowse)
            Table1->cancel();
        progress.close();
        working.restore();
        ui::showError(QString::fromUtf8(e.what()), {}, this);
        return replaced;
    }
    progress.close();
    working.restore();
    ui::showInformation(QString::number(replaced) + QStringLiteral(" records were replaced"), {}, this);
    return replaced;
}

void ShowReplace(QWidget* owner) {
    TfrmReplace dialog(owner);
    dialog.exec();
}

}  // namespace admin
