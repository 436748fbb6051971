#pragma once
// The Define Tables window: one code table at a time, chosen on the left, listed in a grid, with Add,
// Edit and Delete. Single-field tables are edited through a one-line input box, the others through
// their record dialogs. The user's rights are applied per table.

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "platform/data/data_source.h"
#include "platform/data/table.h"

class QButtonGroup;
class QPushButton;
class QRadioButton;

namespace ui {
class TDBGrid;
}
namespace admin {
struct DefineTablesContext;
}

class TfrmDefTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTableCount = 11;

    explicit TfrmDefTable(QWidget* parent = nullptr);
    ~TfrmDefTable() override;

    int tableIndex() const { return index_; }
    // Chooses a table (as the radio group does).
    void chooseTable(int index);
    data::TTable* currentTable() const { return tables_[index_].get(); }

    QButtonGroup* rgTables = nullptr;
    ui::TDBGrid* dbgList = nullptr;
    data::TDataSource* dsTable = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnClose = nullptr;

    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnCloseClick();

private:
    void doAdd();
    void doEdit();
    void doDelete();
    void applyRights();
    bool isInputBoxTable() const;
    void guarded(const std::function<void()>& action);

    std::array<std::unique_ptr<data::TTable>, kTableCount> tables_;
    int index_ = 0;
};

namespace admin {

// Creates the window on one table (0 Components .. 10 Work Order Types) with the given context.
TfrmDefTable* OpenDefineTable(QWidget* owner, int tableIndex, const DefineTablesContext& context);

// What vkwin assigns to MainFormCommands::openDefineTable: the owner is the main window, whose login,
// rights, MDI area and document opener the window uses.
std::function<void(QWidget* owner, int tableIndex)> defineTableCommand();

}  // namespace admin
