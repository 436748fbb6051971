#pragma once
// Tables held in memory: fixtures for tests, and the rows of list reports built by forms.

#include <QVariantMap>
#include <map>

#include "platform/report/row_source.h"

namespace report {

class MemoryRowSource : public RowSource {
public:
    void addTable(const QString& fileName, std::vector<FieldInfo> fields);
    // Fields not named get the blank value of their type; names compare without regard to case.
    void addRecord(const QString& fileName, const QVariantMap& values, bool deleted = false);

    std::unique_ptr<TableReader> openTable(const QString& fileName) override;

    // How many tables are open right now (each reader counts until destroyed).
    int openReaders() const { return *openCount_; }

    struct Table {
        std::vector<FieldInfo> fields;
        std::vector<std::pair<bool, std::vector<Value>>> records;  // deleted flag, values
    };

private:
    Table& table(const QString& fileName);
    std::map<QString, Table> tables_;  // by upper-case name
    std::shared_ptr<int> openCount_ = std::make_shared<int>(0);
};

}  // namespace report
