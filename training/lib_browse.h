#pragma once
// TfrmLibBrowse: the library's list window (caption "Library Listing"): every item of LIBRARY.DBF in
// item order with its status, and the commands to edit, add and delete items. The library has no data
// module: the window opens its own table.
//
// The class lives outside the training namespace because the main window finds its windows by their
// class names ("TfrmLibBrowse").

#include <QWidget>

#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/table.h"

class QPushButton;
class TAccessControl;

namespace ui {
class TDBGrid;
class TDBNavigator;
}  // namespace ui

class TfrmLibBrowse : public QWidget {
    Q_OBJECT
public:
    // Opens LIBRARY.DBF of `dataDirectory` (the current directory by default); engine errors pass
    // through. `access` is the logged-in user (null: read-only).
    explicit TfrmLibBrowse(const TAccessControl* access, QWidget* parent = nullptr,
                           const QString& dataDirectory = QStringLiteral(".\\"));
    ~TfrmLibBrowse() override;

    void btnEditClick();
    void btnAddClick();
    void btnDeleteClick();

    data::TApolloEnv ApolloEnv1{data::TApolloEnv::Settings{true, false, false}};
    data::TTable tblLibrary;
    data::TApollo apLibrary{&tblLibrary};
    data::TDataSource dsLibrary{&tblLibrary, nullptr};

    ui::TDBGrid* DBGrid1;
    ui::TDBNavigator* DBNavigator1;
    QWidget* pnlBottom;
    QWidget* pnlButtons;
    QPushButton* btnEdit;
    QPushButton* btnAdd;
    QPushButton* btnDelete;
    QPushButton* btnClose;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The record Edit and Delete work on: the current one, or the last when the position is past the
    // end; 0 when there is none.
    quint32 takeRecord();

    const TAccessControl* access_;
    QString dataDirectory_;
    bool placed_ = false;
};
