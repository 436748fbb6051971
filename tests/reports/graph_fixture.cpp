#include "tests/reports/graph_fixture.h"

#include <QDir>
#include <QFile>

#include "core/data_dictionary.h"
#include "core/new_data_directory.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"

GraphFixture::GraphFixture() : previous_(QDir::currentPath()) {
    xbase::CdxIndexSet::registerFactory();
    xbase::setDeleted(true);
    xbase::setExact(true);
    for (const char* table : {"GRAPHS.DBF", "graph1.dbf", "graph2.dbf", "WORKSTAT.DBF", "ITEM.DBF",
                              "TASKS.DBF", "PURCHASE.DBF", "TRAIHIST.DBF"})
        core::createTable(path(), core::tableSpec(table));
    for (const auto& record : core::initialRecords())
        if (record.table == "GRAPHS.DBF")
            add(record.table, record.values);
    QDir::setCurrent(dir_.path());
}

GraphFixture::~GraphFixture() {
    QDir::setCurrent(previous_);
}

void GraphFixture::add(const std::string& table,
                       const std::vector<std::pair<std::string, std::string>>& values) {
    auto t = xbase::Table::open((path() / table).string());
    core::appendRecord(*t, values);
}

bool GraphFixture::exists(const QString& name) const {
    return QFile::exists(dir_.filePath(name));
}
