#pragma once
// The report's set-up beside the page: its tables with their links (added from the dictionary), the
// fields of each table (double-click places one in the chosen section), the sort keys and the group
// keys. Edits go into the definition at once.

#include <QSet>
#include <QTabWidget>
#include <functional>

#include "platform/designer/designer_document.h"

class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace designer {

class SetupPanel : public QTabWidget {
    Q_OBJECT
public:
    explicit SetupPanel(DesignerDocument& document, QWidget* parent = nullptr);

    // Shows the definition again (after New or Open, or a change made elsewhere).
    void reload();

    // What the buttons do, for the window and for unattended runs.
    bool addTable(const QString& alias);
    void removeTable(int row);
    void addSortKey(const QString& formula, bool descending);
    void addGroup(const QString& formula);
    // Asks first when the group's header or footer hold objects, which go with it.
    void removeGroup(int index);

    // Asks which dictionary table to add; empty when cancelled. Replaceable for tests.
    std::function<QString(const QStringList& choices)> chooseTable;
    // Asks a sort or group key, built from the report's fields; empty when cancelled. Replaceable.
    std::function<QString(const QString& caption)> askFormula;

    QTableWidget* tablesGrid() const { return tables_; }
    QTreeWidget* fieldTree() const { return fields_; }
    QTableWidget* sortGrid() const { return sort_; }
    QTableWidget* groupGrid() const { return groups_; }

signals:
    void changed();
    // A field was double-clicked: place it as a field (or a memo for a memo field).
    void fieldChosen(const QString& formula, bool memo);

private:
    QWidget* tablesPage();
    QWidget* sortPage();
    QWidget* groupsPage();
    void storeTables();
    void storeSort();
    void storeGroups();
    void reloadFields();
    QSet<QString> expandedTables() const;

    DesignerDocument& document_;
    bool loading_ = false;
    QTableWidget* tables_;
    QTreeWidget* fields_;
    QTableWidget* sort_;
    QTableWidget* groups_;
};

}  // namespace designer
