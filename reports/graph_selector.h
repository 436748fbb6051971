#pragma once
// The Graph Selector: picks one graph of the catalogue GRAPHS.DBF, module by module, loads the data
// set the graph needs when it does not hold it already, and opens a Graph Viewer for it. It owns what
// its viewers share: the records, the two temporary graph tables and the module tables the viewers'
// filter dialog works on. At most one exists.

#include <QList>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "reports/graph_records.h"

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TfrmGraphViewer;

namespace data {
class TDataSource;
class TTable;
}  // namespace data
namespace ui {
class TDBGrid;
}

class TfrmGraphs : public QWidget {
    Q_OBJECT
public:
    explicit TfrmGraphs(QWidget* parent = nullptr);
    ~TfrmGraphs() override;

    QGroupBox* grpModules;
    QButtonGroup* moduleButtons;
    ui::TDBGrid* DBGrid1;
    QWidget* Panel1;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    data::TTable* tblGraphs;
    data::TDataSource* dsGraphs;
    data::TTable* tblWorkstat;
    data::TTable* tblItem;
    data::TTable* tblGen;

    QString TempGraph1Name;
    QString TempGraph2Name;
    reports::GraphDataSet Data;

    // False when the temporary tables could not be made (the form then releases itself).
    bool created() const { return created_; }
    int moduleIndex() const;
    void setModuleIndex(int index);  // as clicking the module's button

    void grpModulesClick();
    // The graph choice of the OK button, the grid's double-click and Enter: loads what is needed and,
    // when it came from a control, opens a viewer for the current row.
    void btnOKClick(bool fromControl = true);
    void btnCancelClick();

    // The current catalogue row.
    int currentGraphNum() const;
    QString currentTitle() const;
    int currentDisplay() const;

    QList<TfrmGraphViewer*> viewers() const;
    void addViewer(TfrmGraphViewer* viewer);
    // Closes this window (its MDI frame when it has one).
    void closeForm();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool created_ = true;
    // Holds the temporary tables where the data directory cannot be written here; removed last.
    std::unique_ptr<QTemporaryDir> privateFolder_;
    QList<QPointer<TfrmGraphViewer>> viewers_;
};

namespace reports {

// Opens the selector as an MDI child of `owner`'s multiple-document area (a window of its own when it
// has none), or brings the existing one to the front. Century is switched on here and stays on.
void ShowGraphSelector(QWidget* owner);

// The selector that exists, if any.
TfrmGraphs* graphSelector();

// The table of a module (1 Purchasing, 2 HelpDesk, 3 Training) on which its graphs are filtered; empty
// for Inventory, whose graphs are filtered on the workstation or item table.
QString moduleTableName(int module);

}  // namespace reports
