#pragma once
// TDataModule: what every module's data module shares. It owns the table objects of one data directory in
// creation order, opens them together (the first failure stops the walk, and the module's creator closes
// what was opened) and closes them together, and gives the forms the grid looks of their fields.

#include <QList>
#include <QObject>
#include <QString>

namespace data {

class TApollo;
class TDataSource;
class TTable;

// How a grid shows one field: its caption (nullptr: the field's name) and width in characters (0: the
// field's own).
struct FieldLook {
    const char* field;
    const char* label;
    int width;
};

class TDataModule : public QObject {
    Q_OBJECT
public:
    // Every table object in creation order (what the main window's timer refreshes).
    const QList<TTable*>& tables() const { return tables_; }
    const QString& dataDirectory() const { return dataDirectory_; }

    // Shows the field with its look. A table without the field (an older layout) is left as it is.
    static void describe(TTable* table, const FieldLook& look);
    static void hideAllFields(TTable* table);

protected:
    TDataModule(QObject* owner, const QString& dataDirectory);

    // A table object of the data directory, opened by openTables().
    TTable* addTable(const QString& tableName, const QString& indexName, bool readOnly = false);
    TDataSource* addSource(TTable* table);
    // An xBase object on the table; openTables() sets its engine property 1009 to 0.
    TApollo* addApollo(TTable* table);

    // Opens every table in creation order, then sets each xBase object's property. Throws the engine's
    // error of the first table that cannot be opened, after closing the ones opened before it.
    void openTables();
    void closeTables();

private:
    QString dataDirectory_;
    QList<TTable*> tables_;
    QList<TApollo*> apollos_;
};

}  // namespace data
