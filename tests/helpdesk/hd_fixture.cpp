#include "tests/helpdesk/hd_fixture.h"

#include <stdexcept>

#include "core/fts_wrapper.h"
#include "core/new_data_directory.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"

namespace hdfixture {
namespace {

struct StaffRow {
    const char* name;
    double rate;
};

constexpr StaffRow kStaff[] = {
    {"Bob Smith", 40.0},
    {"Bob Smithers", 55.5},
    {"Carol Jones", 1000.0},
};

}  // namespace

HelpDeskDirectory::HelpDeskDirectory() : path_(dir_.path()) {
    core::NewDataDirectoryOptions options;
    options.administrator = {QStringLiteral("ADMIN"), QStringLiteral("not-a-real-secret")};
    core::createDataDirectory(path_.toStdString(), options);

    data::TApolloEnv env(data::TApolloEnv::Settings{true, true, false});
    data::TTable staff;
    staff.setDatabaseName(path_);
    staff.setTableName(QStringLiteral("STAF.DBF"));
    staff.open();
    for (const StaffRow& row : kStaff) {
        staff.append();
        staff.fieldByName(QStringLiteral("NAME"))->setAsString(QString::fromLatin1(row.name));
        staff.fieldByName(QStringLiteral("RATE"))->setAsFloat(row.rate);
        staff.post();
    }
    staff.close();

    core::TFts fts;
    if (fts.CreateIndex(taskIndex(), 128, 3, 1, 1) < 0 || fts.Close() < 0)
        throw std::runtime_error("cannot create tasks.ia");
}

}  // namespace hdfixture
