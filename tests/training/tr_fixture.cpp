#include "tests/training/tr_fixture.h"

#include "core/new_data_directory.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"

namespace trfixture {

TrainingDirectory::TrainingDirectory() : path_(dir_.path()) {
    core::NewDataDirectoryOptions options;
    options.administrator = {QStringLiteral("ADMIN"), QStringLiteral("not-a-real-secret")};
    core::createDataDirectory(path_.toStdString(), options);
    // Exact comparisons and invisible deleted records, as the program runs with.
    data::TApolloEnv env(data::TApolloEnv::Settings{true, true, false});

    const QString ws = QStringLiteral("WORKSTAT.DBF");
    add(ws, {{"WS_NUM", kSmith},
             {"NAME", "Smith, Ann"},
             {"POSITION", "Clerk"},
             {"PHONE", "555-1000"},
             {"PHONE_EXT", "12"},
             {"DEPT_NUM", "10"},
             {"DEPT", "Accounting"},
             {"LOCATION", "HQ"},
             {"NETWORK", "LAN1"},
             {"ID_1", "Alpha"}});
    add(ws, {{"WS_NUM", kJones},
             {"NAME", "Jones, Bob"},
             {"DEPT_NUM", "20"},
             {"DEPT", "Sales"},
             {"LOCATION", "Branch"},
             {"NETWORK", "LAN2"},
             {"ID_2", "beta"}});
    add(ws, {{"WS_NUM", kAdams},
             {"NAME", "Adams, Cy"},
             {"PHONE", "555-3000"},
             {"DEPT_NUM", "10"},
             {"DEPT", "Accounting"},
             {"LOCATION", "HQ"},
             {"NETWORK", "LAN2"}});
    add(ws, {{"WS_NUM", kMiller},
             {"NAME", "Miller, Dee"},
             {"PHONE_EXT", "44"},
             {"DEPT_NUM", "20"},
             {"DEPT", "Sales"},
             {"LOCATION", "Annex"},
             {"NETWORK", "LAN1"}});

    add(QStringLiteral("DEPT.DBF"), {{"DEPT_NUM", "10"}, {"DEPT", "Accounting"}});
    add(QStringLiteral("DEPT.DBF"), {{"DEPT_NUM", "20"}, {"DEPT", "Sales"}});
    for (const char* location : {"HQ", "Branch", "Annex"})
        add(QStringLiteral("LOCATION.DBF"), {{"LOCATION", location}});
    for (const char* network : {"LAN1", "LAN2"})
        add(QStringLiteral("NETWORK.DBF"), {{"NETWORK", network}});

    add(QStringLiteral("COURSE.DBF"), {{"NAME", "Excel Basics"},
                                       {"TYPE", "Classroom"},
                                       {"INSTRUCTOR", "Pat Teach"},
                                       {"LOCATION", "HQ"},
                                       {"DATE", QDate(2026, 3, 2)},
                                       {"TIME", "9:00"},
                                       {"COST", 120.5},
                                       {"DESC1", "Cells"},
                                       {"DESC2", "Formulas"},
                                       {"DESC3", "Charts"},
                                       {"DESC4", "Extra"}});
    add(QStringLiteral("COURSE.DBF"), {{"NAME", "Word Advanced"}, {"COST", 80.0}});

    const QString hist = QStringLiteral("TRAIHIST.DBF");
    add(hist, {{"WS_NUM", kSmith},
               {"NAME", "Safety"},
               {"DATE", QDate(2026, 1, 5)},
               {"TIME", "10:00"},
               {"COST", 50.0}});
    add(hist, {{"WS_NUM", kSmith}, {"NAME", "First Aid"}, {"DATE", QDate(2026, 2, 7)}, {"COST", 25.25}});
    add(hist, {{"WS_NUM", kAdams}, {"NAME", "Safety"}, {"COST", 50.0}});

    const QString lib = QStringLiteral("LIBRARY.DBF");
    add(lib, {{"ITEM", "Scanner manual"}});
    add(lib, {{"ITEM", "C++ Primer"},
              {"USER", "Jones, Bob"},
              {"OUTDATE", QDate(2026, 3, 1)},
              {"DUEDATE", QDate(2026, 2, 15)},
              {"DEPT", "Sales"},
              {"L1", "Dog-eared"}});
    add(lib, {{"ITEM", "Router"},
              {"USER", "Smith, Ann"},
              {"OUTDATE", QDate(2026, 3, 1)},
              {"DUEDATE", QDate::currentDate().addDays(30)}});  // out, not due yet
    add(lib, {{"ITEM", "Projector"}, {"USER", "Adams, Cy"}, {"OUTDATE", QDate(2026, 3, 1)}});
    add(lib, {{"ITEM", "atlas"}});

    add(QStringLiteral("STAF.DBF"), {{"NAME", "Pat Teach"}});
    add(QStringLiteral("STAF.DBF"), {{"NAME", "TECH1"}, {"LOGIN", "TECH1"}, {"PORT", "com3"}});
}

void TrainingDirectory::add(const QString& table, Row values) const {
    data::TTable t;
    t.setDatabaseName(path_);
    t.setTableName(table);
    t.open();
    t.append();
    for (const auto& [field, value] : values)
        t.fieldByName(QString::fromLatin1(field))->setValue(value);
    t.post();
    t.close();
}

int TrainingDirectory::count(const QString& table) const {
    data::TApolloEnv env(data::TApolloEnv::Settings{true, true, false});
    data::TTable t;
    t.setDatabaseName(path_);
    t.setTableName(table);
    t.setReadOnly(true);
    t.open();
    return t.recordCount();
}

}  // namespace trfixture
