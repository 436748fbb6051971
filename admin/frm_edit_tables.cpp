#include "admin/frm_edit_tables.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "admin/password_values.h"
#include "core/busy_cursor.h"
#include "core/main_form.h"
#include "helpdesk/task_index_upkeep.h"
#include "helpdesk/task_key_text.h"
#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/errors.h"
#include "platform/data/table.h"
#include "platform/ui/grid.h"
#include "platform/ui/mdi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/navigator.h"
#include "platform/ui/record_editor.h"

namespace admin {

namespace {

// Paints a password column as a mask, whatever it holds.
class PasswordMask : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale&) const override {
        return value.toString().trimmed().isEmpty() ? QString() : QStringLiteral("********");
    }
};

using ui::TNavigateBtn;
const QList<TNavigateBtn> kViewButtons{TNavigateBtn::nbFirst, TNavigateBtn::nbPrior, TNavigateBtn::nbNext,
                                       TNavigateBtn::nbLast};
const QList<TNavigateBtn> kEditButtons{TNavigateBtn::nbFirst, TNavigateBtn::nbPrior,  TNavigateBtn::nbNext,
                                       TNavigateBtn::nbLast,  TNavigateBtn::nbInsert, TNavigateBtn::nbDelete};

}  // namespace

TfrmEditTables::TfrmEditTables(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmEditTables"));
    setAttribute(Qt::WA_DeleteOnClose);
    Table1 = new data::TTable(this);
    Apollo1 = new data::TApollo(Table1, this);
    DataSource1 = new data::TDataSource(Table1, this);

    cbTables = new QComboBox(this);
    cbTables->setAccessibleName(QStringLiteral("Data file"));
    cbTables->setToolTip(QStringLiteral("Select Data File to Edit"));
    cbTables->addItems(dataFiles());
    cbTables->setCurrentIndex(-1);
    lblCount = new QLabel(this);
    btnEdit = new QPushButton(QStringLiteral("Ed&it"), this);
    btnEdit->setToolTip(QStringLiteral("Edit Table"));
    btnFilter = new QPushButton(QStringLiteral("Fi&lter"), this);
    btnFilter->setToolTip(QStringLiteral("Set Filter"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setToolTip(QStringLiteral("Close File"));
    DBNavigator1 = new ui::TDBNavigator(this);
    DBNavigator1->setDataSource(DataSource1);
    DBNavigator1->setVisibleButtons(kViewButtons);
    DBGrid1 = new ui::TDBGrid(this);
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->installEventFilter(this);
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);

    auto* top = new QHBoxLayout;
    top->addWidget(cbTables, 1);
    top->addWidget(DBNavigator1);
    top->addWidget(lblCount);
    top->addWidget(btnEdit);
    top->addWidget(btnFilter);
    top->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);

    connect(cbTables, &QComboBox::activated, this, [this](int i) { chooseTable(cbTables->itemText(i)); });
    connect(btnEdit, &QPushButton::clicked, this, &TfrmEditTables::btnEditClick);
    connect(btnFilter, &QPushButton::clicked, this, &TfrmEditTables::btnFilterClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmEditTables::btnCloseClick);
    connect(DBNavigator1, &ui::TDBNavigator::clicked, this, [this] {
        refreshCount();
        DBGrid1->setFocus();
    });
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (Table1->active())
            refreshCount();
    });
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentColumnChanged, this,
            [this] { refreshCount(); });
    Table1->AfterPost = [this](data::TTable&) {
        updateTaskIndex();
        refreshCount();
    };
    Table1->BeforeDelete = [this](data::TTable&) { deletingRecNo_ = Table1->recNo(); };
    Table1->AfterDelete = [this](data::TTable&) {
        if (followsTaskIndex_ && deletingRecNo_)
            try {
                helpdesk::removeTaskEntry(fts_, QDir::current().filePath(helpdesk::kTaskIndexFile),
                                          int(deletingRecNo_));
            } catch (...) {
            }
        deletingRecNo_ = 0;
    };
    passwordMask_ = new PasswordMask(this);
    Timer1->start();
}

TfrmEditTables::~TfrmEditTables() = default;

QStringList TfrmEditTables::dataFiles() {
    return QDir::current().entryList({QStringLiteral("*.dbf")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

void TfrmEditTables::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ui::placeFrame(this, QSize(590, 400));
}

bool TfrmEditTables::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBGrid1) {
        if (event->type() == QEvent::FocusIn)
            refreshCount();
        else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Escape drops the unsaved changes of the current record (also those a failed save kept).
            if (key->key() == Qt::Key_Escape && Table1->active() &&
                Table1->state() != data::TDataSetState::dsBrowse) {
                Table1->cancel();
                refreshCount();
                return true;
            }
            // Ctrl+Del deletes the current record, with the same question as the navigator asks.
            if (editing_ && key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
                DBNavigator1->btnClick(TNavigateBtn::nbDelete);
                refreshCount();
                return true;
            }
            QTimer::singleShot(0, this, [this] { refreshCount(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TfrmEditTables::postPending() {
    if (!Table1->active())
        return true;
    try {
        Table1->checkBrowseMode();
        return true;
    } catch (const data::Abort&) {
    } catch (const xbase::Error& e) {
        ui::showError(QString::fromStdString(e.what()), {}, this);
    }
    // The edits stay in the record buffer on screen: saved by the next try, or dropped with Escape.
    DBGrid1->setFocus();
    return false;
}

void TfrmEditTables::refreshCount() {
    if (!Table1->active()) {
        lblCount->clear();
        return;
    }
    try {
        lblCount->setText(QStringLiteral("%1 / %2").arg(Table1->recNo()).arg(Apollo1->queryCount()));
    } catch (const xbase::Error&) {
        lblCount->clear();  // the file changed under us; the next tick tries again
    }
}

void TfrmEditTables::chooseTable(const QString& fileName) {
    DBGrid1->setFocus();
    if (!postPending()) {
        cbTables->setCurrentIndex(cbTables->findText(Table1->tableName()));
        return;
    }
    Table1->close();
    lblCount->clear();
    editing_ = false;
    Table1->setTableName(fileName);
    DBGrid1->setEditable(false);
    setWindowTitle(QStringLiteral("Viewing Table   (") + fileName + QStringLiteral(")"));
    DBNavigator1->setVisibleButtons(kViewButtons);
    try {
        Table1->open();
        if (!Table1->query().isEmpty())
            Apollo1->query(QString());  // a new table opens unfiltered
        guardPasswords();
    } catch (const xbase::Error& e) {
        ui::showError(QString::fromStdString(e.what()), {}, this);
    }
    followsTaskIndex_ =
        QFileInfo(fileName).fileName().compare(QLatin1String("TASKS.DBF"), Qt::CaseInsensitive) == 0;
    refreshCount();
}

void TfrmEditTables::guardPasswords() {
    if (passwordColumn_ >= 0)
        DBGrid1->setItemDelegateForColumn(passwordColumn_, nullptr);
    passwordColumn_ = -1;
    for (const QString& name : DBGrid1->tableModel()->columns()) {
        if (!holdsPasswords(Table1->tableName(), name))
            continue;
        // The one-way forms are no business of the screen, and a value typed here would be stored as
        // it was typed: the column shows a mask and takes nothing.
        Table1->fieldByName(name)->setReadOnly(true);
        passwordColumn_ = int(DBGrid1->tableModel()->columns().indexOf(name));
        DBGrid1->setItemDelegateForColumn(passwordColumn_, passwordMask_);
    }
}

void TfrmEditTables::updateTaskIndex() {
    if (!followsTaskIndex_)
        return;
    // As the work-order window does: the entry follows the saved record and never undoes the save.
    try {
        helpdesk::writeTaskEntry(
            fts_, QDir::current().filePath(helpdesk::kTaskIndexFile), int(Table1->recNo()),
            helpdesk::taskKeyText(Table1->fieldByName(QStringLiteral("TASK"))->asString(),
                                  Table1->fieldByName(QStringLiteral("NOTE"))->asString(),
                                  Table1->fieldByName(QStringLiteral("DESCRIPT"))->asString()));
    } catch (...) {
    }
}

void TfrmEditTables::btnEditClick() {
    DBGrid1->setFocus();
    if (!Table1->active())
        return;
    // A table that cannot be changed here stays in view: the grid takes no typing.
    if (!ui::mayChange(*Table1, this))
        return;
    setWindowTitle(QStringLiteral("Editing Table (") + Table1->tableName() + QStringLiteral(")"));
    DBGrid1->setEditable(true);
    editing_ = true;
    DBNavigator1->setVisibleButtons(kEditButtons);
    if (!Table1->isEmpty() && Table1->state() == data::TDataSetState::dsBrowse) {
        try {
            Table1->edit();
        } catch (const data::Abort&) {
        } catch (const xbase::Error& e) {
            ui::showError(QString::fromStdString(e.what()), {}, this);
        }
    }
}

void TfrmEditTables::btnFilterClick() {
    if (!Table1->active() || !filterBuilder)
        return;
    postPending();
    const auto condition = filterBuilder(this, *Table1, QString(), Table1->query());
    if (!condition)
        return;
    BusyCursor busy;
    try {
        Apollo1->query(*condition);
    } catch (const std::exception&) {
        busy.restore();
        ui::showError(QStringLiteral("Filter Condition is not Valid"), {}, this);
        Apollo1->query(QString());
    }
    refreshCount();
    Table1->first();
    refreshCount();
    DBGrid1->setFocus();
}

void TfrmEditTables::btnCloseClick() {
    if (QWidget* frame = parentWidget(); frame && frame->inherits("QMdiSubWindow"))
        frame->close();
    else
        close();
}

void TfrmEditTables::closeEvent(QCloseEvent* event) {
    if (!postPending()) {
        event->ignore();  // the edits on screen are not lost: saved or dropped with Escape first
        return;
    }
    Timer1->stop();
    Table1->close();
    QWidget::closeEvent(event);
}

TfrmEditTables* ShowEditTables(QWidget* owner) {
    auto* main = qobject_cast<TfrmMainForm*>(owner);
    auto* window = new TfrmEditTables(main ? nullptr : owner);
    if (main) {
        main->addChild(window);
    } else {
        window->setWindowFlag(Qt::Window);
        window->show();
    }
    return window;
}

}  // namespace admin
