#include "tests/inventory/inv_fixture.h"

#include <initializer_list>
#include <utility>

#include "core/new_data_directory.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"

namespace invfixture {
namespace {

using Row = std::initializer_list<std::pair<const char*, QString>>;

void appendRows(const QString& dir, const char* table, std::initializer_list<Row> rows) {
    data::TTable t;
    t.setDatabaseName(dir);
    t.setTableName(QString::fromLatin1(table));
    t.open();
    for (const Row& row : rows) {
        t.append();
        for (const auto& [field, value] : row)
            t.fieldByName(QString::fromLatin1(field))->setAsString(value);
        t.post();
    }
}

}  // namespace

InventoryDirectory::InventoryDirectory() : path_(dir_.path()) {
    core::NewDataDirectoryOptions options;
    options.administrator = {QStringLiteral("ADMIN"), QStringLiteral("not-a-real-secret")};
    core::createDataDirectory(path_.toStdString(), options);

    data::TApolloEnv env(data::TApolloEnv::Settings{true, true, false});
    appendRows(path_, "WORKSTAT.DBF",
               {{{"WS_NUM", "17"},
                 {"NAME", "Robin Baker"},
                 {"DEPT_NUM", "10"},
                 {"DEPT", "Accounting"},
                 {"LOCATION", "HQ"},
                 {"NETWORK", "NET1"},
                 {"ID_1", "Tag 7"},
                 {"PHONE", "555-0117"}},
                {{"WS_NUM", "18"},
                 {"NAME", "Alice Abbot"},
                 {"DEPT_NUM", "20"},
                 {"DEPT", "Sales"},
                 {"LOCATION", "Branch"},
                 {"NETWORK", "NET2"}},
                {{"WS_NUM", "19"},
                 {"NAME", "Abe Brown"},
                 {"DEPT_NUM", "10"},
                 {"DEPT", "Accounting"},
                 {"LOCATION", "O'Hare \"B\""},
                 {"NETWORK", "NET1"}},
                {{"WS_NUM", "20"},
                 {"NAME", "Bert Cole"},
                 {"DEPT_NUM", "20"},
                 {"DEPT", "Sales"},
                 {"LOCATION", "HQ"},
                 {"NETWORK", "NET2"},
                 {"ID_2", "blue desk"}},
                {{"WS_NUM", "21"}, {"NAME", "Aaron Ames"}}});
    appendRows(
        path_, "ITEM.DBF",
        {{{"WS_NUM", "17"}, {"PRODUCT", "Laser Printer 5"}, {"SER_NUM", "X12"}, {"MISCTEXT1", "Room 4"}},
         {{"WS_NUM", "17"}, {"PRODUCT", "Monitor"}, {"MISCTEXT1", "Desk"}},
         {{"WS_NUM", "17"}, {"PRODUCT", "Flatbed Colour Scanner Deluxe"}},
         {{"WS_NUM", "18"}, {"PRODUCT", "Keyboard"}, {"SER_NUM", "KB-1"}, {"MISCTEXT2", "BLUE"}},
         {{"WS_NUM", "77"}, {"PRODUCT", "Stray Mouse"}, {"SER_NUM", "SM-9"}}});
    appendRows(path_, "DEPT.DBF",
               {{{"DEPT_NUM", "10"}, {"DEPT", "Accounting"}}, {{"DEPT_NUM", "20"}, {"DEPT", "Sales"}}});
    appendRows(path_, "LOCATION.DBF", {{{"LOCATION", "HQ"}}, {{"LOCATION", "Branch"}}});
    appendRows(path_, "NETWORK.DBF", {{{"NETWORK", "NET1"}}, {{"NETWORK", "NET2"}}});
}

void InventoryDirectory::setHistoryLog(bool on) const {
    data::TTable config;
    config.setDatabaseName(path_);
    config.setTableName(QStringLiteral("CONFIG.DBF"));
    config.open();
    config.first();
    config.edit();
    config.fieldByName(QStringLiteral("HISTORYLOG"))->setAsBoolean(on);
    config.post();
}

}  // namespace invfixture
