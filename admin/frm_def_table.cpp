#include "admin/frm_def_table.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "admin/code_dialogs.h"
#include "admin/define_context.h"
#include "admin/frm_def_staf.h"
#include "core/access_control.h"
#include "core/main_form.h"
#include "platform/data/errors.h"
#include "platform/ui/grid.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/tab_order.h"
#include "platform/ui/message_box.h"
#include "platform/ui/option_buttons.h"
#include "platform/ui/record_editor.h"

using namespace admin;

namespace {

enum class Editor { Dialog, InputBox };

struct TableEntry {
    const char* caption;
    const char* file;
    const char* tag;
    QStringList columns;
    Editor editor;
    std::vector<int> modules;
    // Input boxes: Add title and prompt, Edit title and prompt.
    const char* addTitle = nullptr;
    const char* addPrompt = nullptr;
    const char* editTitle = nullptr;
    const char* editPrompt = nullptr;
    std::function<quint32(QWidget*)> add = {};
    std::function<bool(QWidget*, quint32)> edit = {};
};

const std::vector<TableEntry>& entries() {
    using namespace core;
    static const std::vector<TableEntry> list = {
        {"Components",
         "PRODUCT.DBF",
         "PRODUCT",
         {"PRODUCT"},
         Editor::Dialog,
         {miInventory, miAdministration, miPurchasing},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         [](QWidget* o) {
             auto& h = defineTablesHooks().AddProductRecord;
             return h ? h(o) : 0u;
         },
         [](QWidget* o, quint32 r) {
             auto& h = defineTablesHooks().EditProduct;
             return h ? h(o, r) : false;
         }},
        {"Courses",
         "COURSE.DBF",
         "NAME",
         {"NAME"},
         Editor::Dialog,
         {miTraining, miAdministration},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         AddCourseRecord,
         EditCourseRecord},
        {"Departments",
         "DEPT.DBF",
         "DEPT",
         {"DEPT_NUM", "DEPT"},
         Editor::Dialog,
         {miTraining, miAdministration, miPurchasing, miInventory},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         AddDeptRecord,
         EditDeptRecord},
        {"Locations",
         "LOCATION.DBF",
         "LOCATION",
         {"LOCATION"},
         Editor::InputBox,
         {miTraining, miAdministration, miInventory},
         "Add Location",
         "New Location Name:",
         "Edit Location",
         "Location Description:"},
        {"Networks",
         "NETWORK.DBF",
         "NETWORK",
         {"NETWORK"},
         Editor::InputBox,
         {miInventory, miAdministration},
         "Add Network",
         "New Network Name:",
         "Edit Network",
         "Network Description:"},
        {"Product Types",
         "PRODTYPE.DBF",
         "TYPE",
         {"TYPE"},
         Editor::InputBox,
         {miAdministration, miPurchasing, miInventory},
         "Add Product Type",
         "New Product Type Description:",
         "Edit Product Type",
         "Product Type Description:"},
        {"Staff",
         "STAF.DBF",
         "NAME",
         {"NAME"},
         Editor::Dialog,
         {miAdministration},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         AddStaffRecord,
         EditStaffRecord},
        {"Vendors",
         "VENDOR.DBF",
         "COMPANY",
         {"COMPANY"},
         Editor::Dialog,
         {miAdministration, miPurchasing, miInventory},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         AddVendorRecord,
         EditVendorRecord},
        {"Work Order Priorities",
         "PRIORITY.DBF",
         "PRIORITY",
         {"PRIORITY"},
         Editor::InputBox,
         {miAdministration},
         "Add Work Order Priority",
         "New Priority Name:",
         "Edit Work Order Priority",
         "New Priority Description:"},
        {"Work Order Solutions",
         "SOLUTION.DBF",
         "SUMMARY",
         {"SUMMARY"},
         Editor::Dialog,
         {miAdministration, miHelpdesk},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         [](QWidget* o) {
             auto& h = defineTablesHooks().AddSolution;
             return h ? h(o, {}, {}) : 0u;
         },
         [](QWidget* o, quint32 r) {
             auto& h = defineTablesHooks().EditSolution;
             return h ? h(o, r) : false;
         }},
        {"Work Order Types",
         "TASKTYPE.DBF",
         "TYPE",
         {"TYPE"},
         Editor::Dialog,
         {miAdministration},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         AddTaskTypeRecord,
         EditTaskTypeRecord},
    };
    return list;
}

// The box takes no more characters than the field holds, so nothing typed is cut when it is stored.
bool inputQuery(QWidget* owner, const char* title, const char* prompt, QString& value, int maxLength) {
    QInputDialog box(owner);
    box.setWindowTitle(QString::fromLatin1(title));
    box.setLabelText(QString::fromLatin1(prompt));
    box.setTextValue(value);
    if (auto* edit = box.findChild<QLineEdit*>())
        edit->setMaxLength(maxLength);
    if (box.exec() != QDialog::Accepted)
        return false;
    value = box.textValue();
    return true;
}

}  // namespace

TfrmDefTable::TfrmDefTable(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmDefTable"));
    setWindowTitle(QStringLiteral("Define Tables"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* group = new QGroupBox(this);
    auto* groupLayout = new QVBoxLayout(group);
    rgTables = new QButtonGroup(this);
    for (int i = 0; i < kTableCount; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(entries()[i].caption), group);
        rgTables->addButton(radio, i);
        groupLayout->addWidget(radio);
    }
    ui::onChecked(rgTables, this, [this](int id) { chooseTable(id); });

    dsTable = new data::TDataSource(this);
    dbgList = new ui::TDBGrid(this);
    dbgList->setObjectName(QStringLiteral("dbgList"));
    dbgList->horizontalHeader()->hide();
    dbgList->verticalHeader()->hide();
    dbgList->setDataSource(dsTable);
    connect(dbgList, &ui::TDBGrid::recordActivated, this, &TfrmDefTable::btnEditClick);

    btnAdd = new QPushButton(QStringLiteral("&Add"), this);
    btnEdit = new QPushButton(QStringLiteral("Ed&it"), this);
    btnDelete = new QPushButton(QStringLiteral("&Delete"), this);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmDefTable::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmDefTable::btnEditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmDefTable::btnDeleteClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmDefTable::btnCloseClick);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnAdd, btnEdit, btnDelete, btnClose}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* right = new QVBoxLayout;
    right->addWidget(dbgList);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(right, 1);
    ui::AltOnlyLetters::install(this);
    ui::tabInLayoutOrder(this);
    setGeometry(0, 0, 425, 330);
}

TfrmDefTable::~TfrmDefTable() {
    dsTable->setDataSet(nullptr);
    for (auto& t : tables_) {
        if (t && t->active()) {
            if (t->state() != data::TDataSetState::dsBrowse)
                t->cancel();
            t->close();
        }
    }
}

void TfrmDefTable::guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (const data::LockRefused&) {
        ui::showWarning(QString::fromLatin1(data::kRecordInUse), {}, this);
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
    data::TTable* t = currentTable();
    if (t && t->active() && t->state() != data::TDataSetState::dsBrowse)
        t->cancel();  // nothing stays locked or half-edited after a failure
}

void TfrmDefTable::chooseTable(int index) {
    if (index < 0 || index >= kTableCount)
        return;
    index_ = index;
    if (QAbstractButton* radio = rgTables->button(index); radio && !radio->isChecked()) {
        const QSignalBlocker quiet(rgTables);
        radio->setChecked(true);
    }
    dbgList->setFocus();
    dbgList->search()->clear();
    guarded([this, index] {
        const TableEntry& e = entries()[index];
        auto& t = tables_[index];
        if (!t) {
            t = std::make_unique<data::TTable>();
            t->setDatabaseName(defineContext().dataDirectory);
            t->setTableName(QString::fromLatin1(e.file));
        }
        if (!t->active()) {
            t->open();
            t->setIndexName(QString::fromLatin1(e.tag));
        } else {
            t->refresh();
        }
        for (const QString& column : e.columns)
            if (data::TField* f = t->findField(column);
                f && e.columns.size() == 1 && index != 0 && index != 1 && index != 9)
                f->setDisplayWidth(42);
        dsTable->setDataSet(t.get());
        // The headers are hidden; assistive tools read the list and its columns by these.
        dbgList->setAccessibleName(QString::fromLatin1(e.caption));
        // A list of one column reads that column by the list's name; departments show two.
        dbgList->setColumns(e.columns, e.columns.size() == 2
                                           ? QStringList{QStringLiteral("Number"), QStringLiteral("Department")}
                                           : QStringList{});
    });
    applyRights();
}

bool TfrmDefTable::isInputBoxTable() const {
    return entries()[index_].editor == Editor::InputBox;
}

void TfrmDefTable::applyRights() {
    int best = 255;
    for (int m : entries()[index_].modules)
        best = std::min(best, bestLevel({m}));
    switch (best) {
        case core::alFullAccess:
            btnAdd->setEnabled(true);
            btnEdit->setEnabled(true);
            btnDelete->setEnabled(true);
            break;
        case core::alReadOnly:
            btnAdd->setEnabled(false);
            btnDelete->setEnabled(false);
            btnEdit->setEnabled(!isInputBoxTable());
            break;
        case core::alNoAccess:
            btnAdd->setEnabled(false);
            btnEdit->setEnabled(false);
            btnDelete->setEnabled(false);
            break;
        default:
            break;
    }
}

void TfrmDefTable::btnAddClick() {
    guarded([this] { doAdd(); });
}

void TfrmDefTable::doAdd() {
    dbgList->setFocus();
    dbgList->search()->clear();
    if (!btnAdd->isEnabled())
        return;
    data::TTable* t = currentTable();
    if (!t || !t->active())
        return;
    const TableEntry& e = entries()[index_];
    if (e.editor == Editor::Dialog) {
        const quint32 recno = e.add ? e.add(this) : 0;
        if (recno > 0) {
            t->refresh();
            t->gotoRecord(recno);
        }
        return;
    }
    QString text;
    if (!inputQuery(this, e.addTitle, e.addPrompt, text, t->field(0)->size()))
        return;
    t->append();
    t->field(0)->setAsString(text);
    t->post();
}

void TfrmDefTable::btnEditClick() {
    guarded([this] { doEdit(); });
}

void TfrmDefTable::doEdit() {
    dbgList->setFocus();
    data::TTable* t = currentTable();
    if (!t || !t->active() || t->isEmpty() || !btnEdit->isEnabled())
        return;
    const TableEntry& e = entries()[index_];
    if (e.editor == Editor::Dialog) {
        if (e.edit && e.edit(this, t->recNo()))
            t->refresh();
        return;
    }
    QString text = t->field(0)->asString().trimmed();
    if (!inputQuery(this, e.editTitle, e.editPrompt, text, t->field(0)->size()))
        return;
    t->edit();  // a record held elsewhere is reported by guarded()
    t->field(0)->setAsString(text);
    t->post();
}

void TfrmDefTable::btnDeleteClick() {
    guarded([this] { doDelete(); });
}

void TfrmDefTable::doDelete() {
    dbgList->setFocus();
    data::TTable* t = currentTable();
    if (!t || !t->active() || t->isEmpty() || !btnDelete->isEnabled())
        return;
    if (!ui::lockForEditor(*t, this))
        return;
    if (ui::askConfirmation(QStringLiteral("Delete record?"), ui::mbOK | ui::mbCancel, {}, this) == ui::mbOK)
        t->deleteRecord();
    if (t->state() != data::TDataSetState::dsBrowse)
        t->cancel();  // releases the lock, after Cancel as after the deletion
}

void TfrmDefTable::btnCloseClick() {
    dbgList->setFocus();
    if (QWidget* frame = parentWidget(); frame && frame->inherits("QMdiSubWindow"))
        frame->close();
    else
        close();
}

namespace admin {

TfrmDefTable* OpenDefineTable(QWidget* owner, int tableIndex, const DefineTablesContext& context) {
    defineContext() = context;
    auto* window = new TfrmDefTable(context.addChild ? nullptr : owner);
    if (!context.addChild)
        window->setWindowFlag(Qt::Window);
    window->chooseTable(std::clamp(tableIndex, 0, TfrmDefTable::kTableCount - 1));
    if (context.addChild)
        context.addChild(window);
    else
        window->show();
    window->move(0, 0);
    return window;
}

std::function<void(QWidget* owner, int tableIndex)> defineTableCommand() {
    return [](QWidget* owner, int tableIndex) {
        auto* main = qobject_cast<TfrmMainForm*>(owner);
        DefineTablesContext context;
        if (main) {
            if (const TAccessControl* access = main->accessControl()) {
                context.loginId = access->LoginID();
                for (int m = 0; m < core::kModuleCount; ++m)
                    context.rights[m] = access->ModuleRight(m);
            }
            context.addChild = [main](QWidget* window) { main->addChild(window); };
            context.openDocument = [main](const QString& document) {
                auto& open = main->commands().openDocument;
                return open && open(document);
            };
        }
        OpenDefineTable(owner, tableIndex, context);
    };
}

}  // namespace admin
