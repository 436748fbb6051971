#pragma once
// The condition the training filter puts on the people: one clause per criterion that is not blank,
// joined by .AND.; every typed value enters as a quoted string literal, so no value can change what the
// condition does.

#include <QString>

namespace training {

struct PeopleCriteria {
    QString deptNum;
    QString location;
    QString network;
    QString id1;  // first user-defined workstation field (ID_1)
    QString id2;  // second (ID_2)
};

// E.g. department number 10 and location HQ:
//   (UPPER(DEPT_NUM) = UPPER("10")).AND. (UPPER(LOCATION) = UPPER("HQ"))
// The user fields compare with the upper-cased text: (UPPER(ID_1) = ("X")). A criterion whose text
// holds all three quote characters makes its clause (.F.). Empty when no criterion is set.
QString buildPeopleFilter(const PeopleCriteria& criteria);

}  // namespace training
