#include "tests/support/staff_fixture.h"

#include <stdexcept>

#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"

namespace fixture {
namespace {

const StaffRow kRows[] = {
    {"ADMIN", "Administrator", "IT", 1, 0, "", true, ""},
    {"bob", "Bob Smith", "HELP", 2, 25.5, "19991231", true, "Prefers mornings"},
    {"carol", "Carol Jones", "HELP", 1, 30, "20000102", false, "line one\rline two"},
    {"dave", "Dave Johnson", "SALES", 3, 18.25, "", true, ""},
    {"erin", "Erin Jolie", "IT", 4, 40, "20010615", true, ""},
};

xbase::TableSpec staffSpec() {
    xbase::TableSpec spec;
    spec.fileName = "STAFF.DBF";
    spec.fields = {{"LOGIN", 'C', 10, 0}, {"NAME", 'C', 30, 0}, {"DEPT", 'C', 10, 0},  {"LEVEL", 'N', 2, 0},
                   {"RATE", 'N', 8, 2},   {"HIRED", 'D', 8, 0}, {"ACTIVE", 'L', 1, 0}, {"NOTES", 'M', 10, 0}};
    spec.tags = {{"LOGIN", "UPPER(LOGIN)", "", false, false}, {"NAME", "UPPER(NAME)", "", false, false}};
    return spec;
}

xbase::TableSpec deptSpec() {
    xbase::TableSpec spec;
    spec.fileName = "DEPT.DBF";
    spec.fields = {{"DEPT", 'C', 10, 0}, {"DEPTNAME", 'C', 30, 0}};
    spec.tags = {{"DEPT", "UPPER(DEPT)", "", false, false}};
    return spec;
}

}  // namespace

const StaffRow* StaffDirectory::rows() {
    return kRows;
}
int StaffDirectory::rowCount() {
    return int(std::size(kRows));
}

StaffDirectory::StaffDirectory() {
    if (!dir_.isValid())
        throw std::runtime_error("no temporary directory");
    dir_path_ = dir_.path();
    xbase::setDeleted(true);
    xbase::setExact(true);

    auto staff = xbase::Table::create((dir_path_ + "/STAFF.DBF").toStdString(), staffSpec());
    for (const auto& r : kRows) {
        staff->appendBlank();
        staff->putString(0, r.login);
        staff->putString(1, r.name);
        staff->putString(2, r.dept);
        staff->putNumber(3, r.level);
        staff->putNumber(4, r.rate);
        if (*r.hired)
            staff->putDate(5, *xbase::Date::fromDtos(r.hired));
        staff->putLogical(6, r.active);
        if (*r.notes)
            staff->putMemo(7, r.notes);
        staff->flush();
    }
    xbase::CdxIndexSet::createIndex(*staff, staffSpec().tags);
    staff->close();

    auto dept = xbase::Table::create((dir_path_ + "/DEPT.DBF").toStdString(), deptSpec());
    for (const char* d : {"HELP", "IT", "SALES"}) {
        dept->appendBlank();
        dept->putString(0, d);
        dept->putString(1, std::string(d) + " department");
        dept->flush();
    }
    xbase::CdxIndexSet::createIndex(*dept, deptSpec().tags);
    dept->close();
}

}  // namespace fixture
