#include "platform/data/data_module.h"

#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/table.h"

namespace data {

namespace {
// The engine's per-work-area system property each data module sets to 0 when it is created.
constexpr int kSysProp1009 = 1009;
}  // namespace

TDataModule::TDataModule(QObject* owner, const QString& dataDirectory)
    : QObject(owner), dataDirectory_(dataDirectory) {}

TTable* TDataModule::addTable(const QString& tableName, const QString& indexName, bool readOnly) {
    auto* table = new TTable(this);
    table->setDatabaseName(dataDirectory_);
    table->setTableName(tableName);
    table->setIndexName(indexName);
    table->setReadOnly(readOnly);
    tables_.append(table);
    return table;
}

TDataSource* TDataModule::addSource(TTable* table) {
    return new TDataSource(table, this);
}

TApollo* TDataModule::addApollo(TTable* table) {
    auto* apollo = new TApollo(table, this);
    apollos_.append(apollo);
    return apollo;
}

void TDataModule::openTables() {
    try {
        for (TTable* table : tables_)
            table->open();
    } catch (...) {
        closeTables();  // the tables opened before the failing one
        throw;
    }
    for (TApollo* apollo : apollos_)
        apollo->sysProp(kSysProp1009, 0);
}

void TDataModule::closeTables() {
    for (TTable* table : tables_)
        table->close();
}

void TDataModule::describe(TTable* table, const FieldLook& look) {
    TField* field = table->findField(QString::fromLatin1(look.field));
    if (!field)
        return;  // an older table without the field: the grid shows what there is
    if (look.label)
        field->setDisplayLabel(QString::fromLatin1(look.label));
    if (look.width > 0)
        field->setDisplayWidth(look.width);
    field->setVisible(true);
}

void TDataModule::hideAllFields(TTable* table) {
    for (int i = 0; i < table->fieldCount(); ++i)
        table->field(i)->setVisible(false);
}

}  // namespace data
