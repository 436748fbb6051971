/*
 * Edits entries of PROGRAM.DBF and EXCLUDE.DBF and keeps the directory the software lists open
 * their tables in. Each editor opens two table objects on the same file: one holding the record
 * being edited or appended, and a check table that unique() moves along an index to refuse a
 * duplicate name or key. runEditor() drives both editors the same way: it positions and locks the
 * record, or appends one, fills the dialog through load(), shows it modally and returns the record
 * number after OK. okClick() validates, writes the fields and posts; reject() and the destructor
 * cancel any edit still open.
 */
#include "inventory/software_list.h"

#include <QAction>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <memory>

#include "core/main_form.h"
#include "core/text_helpers.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/button_row.h"
#include "platform/ui/grid.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_dialog.h"
#include "platform/ui/record_editor.h"

namespace inventory {
namespace {

const char* const kRecordInUse = "Record is currently in use. Please try later..";

// A function-local static holding ".\\" until setSoftwareDataDirectory changes it.
QString& dataDirectoryStore() {
    static QString dir = QStringLiteral(".\\");
    return dir;
}

// Reads the data directory when called, so it must be set before an editor is constructed. The
// index is set only when a tag is given; nullptr leaves the table's own order.
data::TTable* openTable(QObject* parent, const char* name, const char* tag) {
    auto* t = new data::TTable(parent);
    t->setDatabaseName(softwareDataDirectory());
    t->setTableName(QString::fromLatin1(name));
    t->open();
    if (tag)
        t->setIndexName(QString::fromLatin1(tag));
    return t;
}

// Trailing blanks are trimmed so the edits show only the stored text.
QString fieldText(data::TTable* t, const char* field) {
    return core::TrimRight(t->fieldByName(QString::fromLatin1(field))->asString());
}

void setField(data::TTable* t, const char* field, const QString& value) {
    t->fieldByName(QString::fromLatin1(field))->setAsString(value);
}

bool editing(data::TTable* t) {
    return t->state() == data::TDataSetState::dsEdit || t->state() == data::TDataSetState::dsInsert;
}

// Cancels an unposted edit or insert. Exceptions are swallowed because this runs from destructors,
// where a throw must not escape.
void releaseRecord(data::TTable* t) {
    try {
        if (t->active() && editing(t))
            t->cancel();
    } catch (const std::exception&) {
    }
}

// True when `value` is not on `tag`, or only on record `self`.
bool unique(data::TTable* check, const char* tag, const QString& value, quint32 self) {
    // Refreshes the check table, then searches for the upper-cased value on `tag`. Editing record
    // 7 named "WORD": a match on 7 is the record itself and passes, a match on 12 is a duplicate.
    // self 0 (an append) fails on any match.
    check->refresh();
    check->setIndexName(QString::fromLatin1(tag));
    if (!check->findKey({value.toUpper()}))
        return true;
    return self != 0 && check->recNo() == self;
}

// Opens `t` on `recno` locked (0: appends a record). False with the message when it is in use.
bool startRecord(data::TTable* t, quint32 recno, QWidget* owner) {
    // Appending needs no lock; an existing record must be found and then locked.
    if (recno == 0) {
        t->append();
        return true;
    }
    if (!t->gotoRecord(recno))
        return false;
    if (!ui::lockForEditor(*t, owner))
        return false;
    return true;
}

// 0 for a record being appended, which makes unique() treat every match as a duplicate.
quint32 editedRecord(data::TTable* t) {
    return t->state() == data::TDataSetState::dsInsert ? 0 : t->recNo();
}

QPushButton* button(const char* caption, QWidget* parent) {
    return new QPushButton(QString::fromLatin1(caption), parent);
}

// OK and Cancel below a form of edits; Enter in an edit moves to the next control.
void layOut(QDialog* d, const QList<std::pair<const char*, QLineEdit*>>& rows, QPushButton* ok,
            QPushButton* cancel) {
    // Each row's Enter moves focus onward. autoDefault is off on both buttons so Enter in an edit
    // moves on and does not press OK.
    auto* form = new QFormLayout;
    for (const auto& [caption, edit] : rows) {
        form->addRow(QString::fromLatin1(caption), edit);
        QObject::connect(edit, &QLineEdit::returnPressed, edit,
                         [edit] { edit->nextInFocusChain()->setFocus(); });
    }
    auto* buttons = ui::rightAlignedButtons({ok, cancel});
    auto* layout = new QVBoxLayout(d);
    layout->addLayout(form);
    layout->addLayout(buttons);
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
}

// Upper-cases what the user types. The cursor is restored because setText moves it to the end.
// setText does not emit textEdited, so this handler does not call itself again.
void upperCaseEntry(QLineEdit* e) {
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& text) {
        const int pos = e->cursorPosition();
        e->setText(text.toUpper());
        e->setCursorPosition(pos);
    });
}

}  // namespace

void setSoftwareDataDirectory(const QString& dataDirectory) {
    dataDirectoryStore() = dataDirectory;
}

QString softwareDataDirectory() {
    return dataDirectoryStore();
}

// Example: file " WORD.EXE " with blank size gives "WORD.EXE0". Size "00123" gives "WORD.EXE123",
// because the number is parsed and leading zeros drop. "12a" returns false and leaves `key`
// unchanged.
bool programKey(const QString& file, const QString& size, QString& key) {
    const QString digits = size.trimmed().isEmpty() ? QStringLiteral("0") : size.trimmed();
    bool ok = false;
    const qulonglong n = digits.toULongLong(&ok);
    if (!ok)
        return false;
    key = file.trimmed() + QString::number(n);
    return true;
}

// ---- program editor ----

TfrmEditProgram::TfrmEditProgram(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Audited Software"));
    tblProgram = openTable(this, "PROGRAM.DBF", nullptr);
    tblCheck = openTable(this, "PROGRAM.DBF", "PROGRAM");
    edtFile = new QLineEdit(this);
    edtFile->setMaxLength(15);
    upperCaseEntry(edtFile);
    edtProgram = new QLineEdit(this);
    edtProgram->setMaxLength(40);
    edtCompany = new QLineEdit(this);
    edtCompany->setMaxLength(40);
    edtCode = new QLineEdit(this);
    edtCode->setMaxLength(1);
    edtSize = new QLineEdit(this);
    // Accepts up to nine digits, so the field may be empty; OK then stores "0".
    edtSize->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), edtSize));
    btnOK = button("&OK", this);
    btnCancel = button("&Cancel", this);
    layOut(this,
           {{"File", edtFile},
            {"Program", edtProgram},
            {"Company", edtCompany},
            {"Code", edtCode},
            {"Size", edtSize}},
           btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &TfrmEditProgram::okClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmEditProgram::reject);
}

TfrmEditProgram::~TfrmEditProgram() {
    releaseRecord(tblProgram);
}

void TfrmEditProgram::load() {
    edtFile->setText(fieldText(tblProgram, "FILE"));
    edtProgram->setText(fieldText(tblProgram, "PROGRAM"));
    edtCompany->setText(fieldText(tblProgram, "COMPANY"));
    edtCode->setText(fieldText(tblProgram, "CODE"));
    edtSize->setText(fieldText(tblProgram, "SIZE"));
    // Kept so a name refused as a duplicate can be put back into the edit.
    oldName = fieldText(tblProgram, "PROGRAM");
}

bool TfrmEditProgram::ValidProgram(const QString& name) {
    return unique(tblCheck, "PROGRAM", name, editedRecord(tblProgram));
}

bool TfrmEditProgram::ValidKey(const QString& key) {
    return unique(tblCheck, "KEY", key, editedRecord(tblProgram));
}

void TfrmEditProgram::okClick() {
    // Each check stops at its first failure with focus on the field concerned. The name is checked
    // before the key is built.
    if (edtFile->text().trimmed().isEmpty()) {
        edtFile->setFocus();
        return ui::showInformation(QStringLiteral("Filename cannot be left blank"), {}, this);
    }
    if (edtProgram->text().trimmed().isEmpty()) {
        edtProgram->setFocus();
        return ui::showInformation(QStringLiteral("Program cannot be left blank"), {}, this);
    }
    const QString name = core::TrimRight(edtProgram->text());
    if (!ValidProgram(name)) {
        // The refused name is replaced by the one the record was loaded with.
        edtProgram->setText(oldName);
        edtProgram->setFocus();
        return ui::showInformation(QStringLiteral("That Program Description is already in use"), {}, this);
    }
    // An empty size is written back as "0", so SIZE matches the size used in KEY.
    if (edtSize->text().trimmed().isEmpty())
        edtSize->setText(QStringLiteral("0"));
    QString key;
    if (!programKey(edtFile->text(), edtSize->text(), key)) {
        edtSize->setFocus();
        return ui::showError(QStringLiteral("'%1' is not a valid integer value").arg(edtSize->text()), {},
                             this);
    }
    if (!ValidKey(key)) {
        edtFile->setFocus();
        return ui::showInformation(QStringLiteral("File and Size combination are already in use"), {}, this);
    }
    try {
        // FILE is trimmed on both sides, the same form programKey builds KEY from; PROGRAM is
        // trimmed only on the right.
        setField(tblProgram, "FILE", edtFile->text().trimmed());
        setField(tblProgram, "PROGRAM", name);
        setField(tblProgram, "COMPANY", edtCompany->text());
        setField(tblProgram, "CODE", edtCode->text());
        setField(tblProgram, "SIZE", edtSize->text());
        setField(tblProgram, "KEY", key);
        tblProgram->post();  // also releases the record lock
    } catch (const std::exception& e) {
        return ui::showError(QString::fromLocal8Bit(e.what()), {}, this);  // stays open, nothing saved
    }
    // Reached only after the post succeeded.
    accept();
}

void TfrmEditProgram::reject() {
    // Cancels the open edit before closing, so nothing unposted remains.
    releaseRecord(tblProgram);
    QDialog::reject();
}

// ---- exclusion editor ----

TfrmEditExclude::TfrmEditExclude(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Add/Modify Excluded Items"));
    tblExclude = openTable(this, "EXCLUDE.DBF", nullptr);
    tblCheck = openTable(this, "EXCLUDE.DBF", "FILE");
    edtFile = new QLineEdit(this);
    edtFile->setMaxLength(15);
    upperCaseEntry(edtFile);
    edtDescript = new QLineEdit(this);
    edtDescript->setMaxLength(40);
    btnOK = button("&OK", this);
    btnCancel = button("&Cancel", this);
    layOut(this, {{"Filename", edtFile}, {"Description", edtDescript}}, btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &TfrmEditExclude::okClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmEditExclude::reject);
}

TfrmEditExclude::~TfrmEditExclude() {
    releaseRecord(tblExclude);
}

void TfrmEditExclude::load() {
    edtFile->setText(fieldText(tblExclude, "FILE"));
    edtDescript->setText(fieldText(tblExclude, "DESCRIPT"));
    oldName = fieldText(tblExclude, "FILE");
}

bool TfrmEditExclude::ValidFile(const QString& name) {
    return unique(tblCheck, "FILE", name, editedRecord(tblExclude));
}

void TfrmEditExclude::okClick() {
    if (edtFile->text().trimmed().isEmpty()) {
        edtFile->setFocus();
        return ui::showInformation(QStringLiteral("Filename cannot be left blank"), {}, this);
    }
    // Only trailing blanks are removed; this value is both checked and stored.
    const QString file = core::TrimRight(edtFile->text());
    if (!ValidFile(file)) {
        edtFile->setText(oldName);
        edtFile->setFocus();
        return ui::showInformation(QStringLiteral("That Exclude File is already in use"), {}, this);
    }
    try {
        setField(tblExclude, "FILE", file);
        setField(tblExclude, "DESCRIPT", edtDescript->text());
        tblExclude->post();
    } catch (const std::exception& e) {
        return ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
    accept();
}

void TfrmEditExclude::reject() {
    releaseRecord(tblExclude);
    QDialog::reject();
}

namespace {

// Runs an editor on `recno` (0: a new record with `file`); the record number after OK, else 0.
template <class Editor>
quint32 runEditor(QWidget* owner, quint32 recno, const QString& file, data::TTable* Editor::*table) {
    // `table` points at the editor's member that holds the record, so one function serves both
    // editors. If startRecord fails, the form is simply destroyed.
    try {
        auto form = std::make_unique<Editor>(owner);
        data::TTable* t = (*form).*table;
        if (!startRecord(t, recno, owner))
            return 0;
        // A new record gets FILE from `file` before load(), so the dialog opens showing it.
        if (recno == 0)
            setField(t, "FILE", file);
        form->load();
        quint32 result = 0;
        // result stays 0 unless showModal calls the callback, which reads the record number from
        // the edited table.
        ui::showModal(std::move(form), {}, [&](Editor& f) { result = ((f).*table)->recNo(); });
        return result;
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, owner);
        return 0;
    }
}

}  // namespace

bool EditProgram(QWidget* owner, quint32 recno) {
    // recno 0 is refused here, so an edit never turns into an append.
    return recno > 0 && runEditor(owner, recno, {}, &TfrmEditProgram::tblProgram) > 0;
}

bool EditExclude(QWidget* owner, quint32 recno) {
    return recno > 0 && runEditor(owner, recno, {}, &TfrmEditExclude::tblExclude) > 0;
}

// recno 0 makes runEditor append with `fileName` preset. The result is the new record's number, or
// 0.
quint32 AddProgram(QWidget* owner, const QString& fileName) {
    return runEditor(owner, 0, fileName, &TfrmEditProgram::tblProgram);
}

quint32 AddExclude(QWidget* owner, const QString& fileName) {
    return runEditor(owner, 0, fileName, &TfrmEditExclude::tblExclude);
}

}  // namespace inventory
