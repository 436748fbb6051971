/*
 * Browses SOLUTION.DBF for the help desk through a table object it owns. A type combo narrows the
 * list through queries on aSolutions, and the chosen solution can be written into the current work
 * order of dmHD. The constructor builds the widgets and calls FormCreate, which opens the table,
 * loads the distinct types, and selects the work order's type when that type has solutions. Adding
 * goes through AddSolution, then reloads the types and moves to the new record; Ctrl+Delete on the
 * grid deletes after a confirmation. FormClose is reached from done or from the destructor and is
 * guarded by closed_, so pending edits are posted and the table closed only once.
 */
#include "helpdesk/solutions.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <memory>

#include "core/access_level.h"
#include "core/busy_cursor.h"
#include "helpdesk/dm_hd.h"
#include "helpdesk/solution_editor.h"
#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/errors.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/grid.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_dialog.h"
#include "platform/xbase/quoting.h"

namespace helpdesk {
namespace {

// Null when dmHD does not exist or its task table is closed. Every caller treats that as there
// being no work order.
data::TTable* workOrders() {
    return dmHD && dmHD->tblTasks->active() ? dmHD->tblTasks : nullptr;
}

// Any failure gives an empty type, which selectType then treats as a type with no solutions.
QString workOrderType() {
    try {
        if (data::TTable* t = workOrders(); t && !t->isEmpty())
            return t->fieldByName(QStringLiteral("TYPE"))->asString().trimmed();
    } catch (const std::exception&) {
    }
    return {};
}

bool editing(const data::TTable* t) {
    return t->state() == data::TDataSetState::dsEdit || t->state() == data::TDataSetState::dsInsert;
}

// The lines of a stored memo as a list of lines sees them: a final line break ends the last line
// rather than starting an empty one.
QStringList memoLines(const QString& text) {
    // Every CR LF, lone CR and lone LF counts as a break. For example, "a\r\nb\r\n" gives
    // ["a","b"], but "a\r\n\r\n" gives ["a",""], because only one trailing empty entry is removed.
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

}  // namespace

TfrmSolutions::TfrmSolutions(QWidget* owner, const QString& summary, const SolutionRights& rights)
    : QDialog(owner), Summary(summary), readOnly_(solutionAccessLevel(rights) == core::alReadOnly) {
    setObjectName(QStringLiteral("frmSolutions"));
    setWindowTitle(QStringLiteral("Solutions to Work Orders"));
    tblSolutions = new data::TTable(this);
    tblSolutions->setObjectName(QStringLiteral("tblSolutions"));
    tblSolutions->setDatabaseName(dataDirectory());
    tblSolutions->setTableName(QStringLiteral("SOLUTION.DBF"));
    aSolutions = new data::TApollo(tblSolutions, this);
    dsSolutions = new data::TDataSource(tblSolutions, this);

    cboTypes = new QComboBox(this);
    cboTypes->setObjectName(QStringLiteral("cboTypes"));
    // The combo is not editable, so only the types that were loaded can be chosen.
    cboTypes->setEditable(false);
    DBGrid1 = new ui::TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBMemo1 = new ui::TDBMemo(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setReadOnly(true);
    BitBtn1 = new QPushButton(QStringLiteral("&Copy to WO"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("&Add Solution"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // The button is disabled at Read Only, and BitBtn2Click checks the same flag again.
    BitBtn2->setEnabled(!readOnly_);
    BitBtn3 = new QPushButton(QStringLiteral("E&xit"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Solution Type"), this));
    top->addWidget(cboTypes, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3}) {
        // With autoDefault turned off, pressing Enter does not press any of these buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 3);
    layout->addWidget(new QLabel(QStringLiteral("Detailed Solution"), this));
    layout->addWidget(DBMemo1, 2);
    layout->addLayout(buttons);
    resize(560, 480);

    ui::AltOnlyLetters::install(this);
    // The filter on the grid is what catches Ctrl+Delete.
    DBGrid1->installEventFilter(this);
    connect(cboTypes, &QComboBox::activated, this, &TfrmSolutions::cboTypesChange);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmSolutions::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmSolutions::BitBtn2Click);
    // Exit rejects the dialog, and done then runs FormClose.
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

TfrmSolutions::~TfrmSolutions() {
    FormClose();
}

QString TfrmSolutions::dataDirectory() const {
    // Solutions are read from the task table's directory. Without dmHD, the relative directory
    // ".\\" is used.
    return dmHD ? dmHD->tblTasks->databaseName() : QStringLiteral(".\\");
}

void TfrmSolutions::FormCreate() {
    BusyCursor busy;
    tblSolutions->open();
    // The SUMMARY tag is set after open. It orders both the grid and the walk that collects the
    // types.
    tblSolutions->setIndexName(QStringLiteral("SUMMARY"));
    tblSolutions->fieldByName(QStringLiteral("SUMMARY"))
        ->setDisplayLabel(QStringLiteral("Solution Summaries"));
    DBGrid1->setDataSource(dsSolutions);
    DBGrid1->setColumns({QStringLiteral("SUMMARY")});
    DBMemo1->setDataSource(dsSolutions);
    DBMemo1->setDataField(QStringLiteral("DETAIL"));
    LoadSolutionTypes();
    WorkOrderType = workOrderType();
    // LoadSolutionTypes has just cleared any restriction. So when the work order's type is not
    // listed, selecting "ALL" is enough to show every solution.
    if (selectType(WorkOrderType))
        cboTypesChange();
    else
        cboTypes->setCurrentIndex(0);  // the type has no solutions: all of them stay listed
    tblSolutions->first();
}

void TfrmSolutions::FormClose() {
    // Both done and the destructor call this function; the second call does nothing, so the table
    // is posted and closed only once.
    if (closed_)
        return;
    closed_ = true;
    try {
        if (editing(tblSolutions))
            tblSolutions->post();
    } catch (const std::exception& e) {
        // If the post fails, the change is cancelled and the error shown, and the table is still
        // closed after that.
        tblSolutions->cancel();
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
    tblSolutions->close();
}

void TfrmSolutions::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TfrmSolutions::LoadSolutionTypes() {
    BusyCursor busy;
    tblSolutions->disableControls();
    // The current record number is kept, the restriction is cleared, and every record is walked in
    // summary order. Each trimmed TYPE is added once, compared exactly: "NET", "NET " and "net"
    // give two entries, "NET" and "net".
    const quint32 kept = tblSolutions->recNo();
    try {
        aSolutions->query({});
        cboTypes->clear();
        cboTypes->addItem(QString::fromLatin1(kAllTypes));
        QStringList seen;
        data::TField* type = tblSolutions->fieldByName(QStringLiteral("TYPE"));
        for (tblSolutions->first(); !tblSolutions->eof(); tblSolutions->next()) {
            const QString value = type->asString().trimmed();
            if (!seen.contains(value)) {
                seen.append(value);
                cboTypes->addItem(value);
            }
        }
        // The function goes back to the kept record, or to the first record when none was kept or
        // the kept one can no longer be reached.
        if (kept == 0 || !tblSolutions->gotoRecord(kept))
            tblSolutions->first();
    } catch (...) {
        tblSolutions->enableControls();
        throw;
    }
    tblSolutions->enableControls();
}

bool TfrmSolutions::selectType(const QString& type) {
    // The search starts at 1, so the "ALL" entry at index 0 is never matched.
    for (int i = 1; i < cboTypes->count(); ++i)
        if (cboTypes->itemText(i) == type) {
            cboTypes->setCurrentIndex(i);
            return true;
        }
    return false;
}

QString TfrmSolutions::currentType() const {
    // An empty table gives an empty type.
    return tblSolutions->isEmpty() ? QString()
                                   : tblSolutions->fieldByName(QStringLiteral("TYPE"))->asString().trimmed();
}

void TfrmSolutions::cboTypesChange() {
    {
        BusyCursor busy;
        try {
            // Index 0 ("ALL"), or no selection at -1, queries with no condition. Any other choice
            // builds a TYPE = text condition. The inner block ends the busy cursor before the
            // focus moves to the grid.
            if (cboTypes->currentIndex() <= 0)
                aSolutions->query({});
            else
                aSolutions->query(QString::fromStdString(
                    xbase::stringCondition("TYPE", "=", cboTypes->currentText().toStdString())));
        } catch (const std::exception& e) {
            busy.restore();
            ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
        }
    }
    DBGrid1->setFocus();
}

void TfrmSolutions::BitBtn1Click() {
    data::TTable* tasks = workOrders();
    // Nothing is done when there is no work order, or no solution is chosen.
    if (!tasks || tasks->isEmpty() || tblSolutions->isEmpty() || tblSolutions->eof())
        return;
    try {
        // A record already being edited is used as it is. Otherwise tryEdit must win the lock, and
        // if it fails the in-use warning is shown and nothing is changed.
        if (!editing(tasks) && !tasks->tryEdit()) {
            ui::showWarning(QString::fromLatin1(data::kRecordInUse), {}, this);
            return;
        }
        tasks->updateRecord();  // what the work-order window's memos hold is in the record first
        tasks->fieldByName(QStringLiteral("TASK"))
            ->setAsString(tblSolutions->fieldByName(QStringLiteral("SUMMARY"))->asString().trimmed());
        data::TField* note = tasks->fieldByName(QStringLiteral("NOTE"));
        QString resolution = note->asString();
        // Each detail line ends with CR LF, and a resolution that does not already end in a line
        // break gets one first. For example, NOTE "old" with DETAIL "a\r\nb" becomes
        // "old\r\na\r\nb\r\n".
        for (const QString& line :
             memoLines(tblSolutions->fieldByName(QStringLiteral("DETAIL"))->asString())) {
            if (!resolution.isEmpty() && !resolution.endsWith(QLatin1Char('\n')) &&
                !resolution.endsWith(QLatin1Char('\r')))
                resolution += QStringLiteral("\r\n");
            resolution += line + QStringLiteral("\r\n");
        }
        note->setAsString(resolution);
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
        return;
    }
    // The dialog is accepted only after both fields are written, which makes ShowSolutions return
    // true.
    accept();
}

void TfrmSolutions::BitBtn2Click() {
    if (readOnly_)
        return;
    // The current record number is kept so that a cancelled add can return the list to where it
    // stood.
    const quint32 kept = tblSolutions->recNo();
    const quint32 added = AddSolution(this, Summary, workOrderType(), dataDirectory());
    try {
        if (added == 0) {
            if (kept != 0)
                tblSolutions->gotoRecord(kept);
            return;
        }
        // Refresh lets this table object see the record that the editor wrote through its own
        // table object.
        tblSolutions->refresh();
        LoadSolutionTypes();
        // The list turns to the new solution's type so that the new solution is in it.
        QString type;
        // If the new record cannot be reached, the type stays empty.
        if (tblSolutions->gotoRecord(added))
            type = currentType();
        if (selectType(type))
            cboTypesChange();
        else {
            cboTypes->setCurrentIndex(0);
            cboTypesChange();
        }
        // After the query has run, the list is placed on the new solution.
        aSolutions->go(added);
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
}

void TfrmSolutions::deleteSolution() {
    if (readOnly_ || tblSolutions->isEmpty() || tblSolutions->eof())
        return;
    if (ui::askConfirmation(QStringLiteral("Delete record?"), ui::mbOK | ui::mbCancel, {}, this) != ui::mbOK)
        return;
    try {
        tblSolutions->deleteRecord();
    } catch (const data::LockRefused&) {
        ui::showWarning(QString::fromLatin1(data::kRecordInUse), {}, this);
        return;
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
        return;
    }
    tblSolutionsAfterDelete();
}

void TfrmSolutions::tblSolutionsAfterDelete() {
    try {
        // Nothing is done while the current query still has records. When it has none, the types
        // are reloaded (which also clears the restriction) and "ALL" is selected.
        if (aSolutions->queryCount() > 0)
            return;
        LoadSolutionTypes();
        cboTypes->setCurrentIndex(0);
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
}

bool TfrmSolutions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The event is consumed, so the grid does not handle the Delete key itself as well.
        if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
            deleteSolution();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool ShowSolutions(QWidget* owner, const QString& summary, const SolutionRights& rights) {
    try {
        // If the constructor throws, for example because the table fails to open, the error is
        // shown and false is returned.
        return ui::showModal(std::make_unique<TfrmSolutions>(owner, summary, rights)) == QDialog::Accepted;
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, owner);
        return false;
    }
}

}  // namespace helpdesk
