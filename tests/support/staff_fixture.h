#pragma once
// A small fixture data directory for data-set and form tests: STAFF.DBF (with memo and tags) and the
// code table DEPT.DBF, in a fresh temporary directory per fixture.
//
//   STAFF: LOGIN C(10), NAME C(30), DEPT C(10), LEVEL N(2) small integer, RATE N(8,2), HIRED D,
//          ACTIVE L, NOTES M; tags LOGIN = UPPER(LOGIN), NAME = UPPER(NAME)
//   DEPT:  DEPT C(10), DEPTNAME C(30); tag DEPT = UPPER(DEPT)

#include <QString>
#include <QTemporaryDir>
#include <string>

namespace fixture {

struct StaffRow {
    const char* login;
    const char* name;
    const char* dept;
    int level;
    double rate;
    const char* hired;  // YYYYMMDD or ""
    bool active;
    const char* notes;
};

class StaffDirectory {
public:
    StaffDirectory();
    const QString& path() const { return dir_path_; }
    QString file(const QString& name) const { return dir_path_ + QLatin1Char('/') + name; }
    // The rows the fixture starts with, in record order.
    static const StaffRow* rows();
    static int rowCount();

private:
    QTemporaryDir dir_;
    QString dir_path_;
};

}  // namespace fixture
