#pragma once
// Edit a Data File: raw access to any table of the data directory for the administrator. A table is
// chosen from the .dbf files of the current directory and shown read-only with every field as a column;
// "Edit" makes the grid editable in place (records locked by the engine as they are changed), "Filter"
// restricts the view to a condition. Nothing is validated beyond what the engine enforces. A failed save
// keeps the edits on screen, and the window neither changes the table nor closes until they are saved
// or dropped with Escape. Changes to TASKS.DBF keep the work orders' full-text index current, and
// STAF.DBF's passwords are shown masked and cannot be typed into.

#include <QStringList>
#include <QWidget>
#include <functional>

#include "admin/filter_build.h"
#include "core/fts_wrapper.h"

class QAbstractItemDelegate;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace data {
class TTable;
class TApollo;
class TDataSource;
}  // namespace data
namespace ui {
class TDBGrid;
class TDBNavigator;
}  // namespace ui

namespace admin {

class TfrmEditTables : public QWidget {
    Q_OBJECT
public:
    explicit TfrmEditTables(QWidget* parent = nullptr);
    ~TfrmEditTables() override;

    data::TTable* Table1;
    data::TApollo* Apollo1;
    data::TDataSource* DataSource1;
    ui::TDBGrid* DBGrid1;
    ui::TDBNavigator* DBNavigator1;
    QComboBox* cbTables;  // "Select Data File to Edit"
    QLabel* lblCount;     // record number " / " records in view
    QPushButton* btnEdit;
    QPushButton* btnFilter;
    QPushButton* btnClose;
    QTimer* Timer1;

    // The .dbf files of the current directory, as the chooser lists them.
    static QStringList dataFiles();

    // How the filter is asked for; the engine's dialog unless a caller (a test) replaces it.
    FilterBuilder filterBuilder = runFilterBuild;

    void chooseTable(const QString& fileName);
    void btnEditClick();
    void btnFilterClick();
    void btnCloseClick();
    void refreshCount();
    bool editing() const { return editing_; }

    // Exit asks before it closes any window: the pending change is saved now, and a failed save
    // keeps this window and every other open (core/close_query.h).
    Q_INVOKABLE bool closeQuery() { return postPending(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Saves the current record's changes; false (the message shown, the changes kept on screen) when
    // the save failed.
    bool postPending();
    void guardPasswords();
    void updateTaskIndex();
    bool editing_ = false;
    bool followsTaskIndex_ = false;  // TASKS.DBF: tasks.ia follows every change
    quint32 deletingRecNo_ = 0;
    int passwordColumn_ = -1;
    QAbstractItemDelegate* passwordMask_ = nullptr;
    core::TFts fts_;
};

// Creates the window with the main window as owner (an MDI child of it when the owner is the main
// window); it shows itself and the caller does not wait.
TfrmEditTables* ShowEditTables(QWidget* owner);

}  // namespace admin
