#pragma once
// The shape of a table as a list of fields and index tags: what a new table file is made from and
// what the data dictionary describes. Plain data, no behaviour.

#include <string>
#include <vector>

namespace xbase {

struct FieldSpec {
    std::string name;  // upper case as stored, at most 10 characters
    char type = 'C';   // 'C', 'N', 'D', 'L' or 'M'
    int width = 0;     // D is 8, L is 1, M is 10 (memo block number as digits; tables are created so)
    int decimals = 0;  // N only
};

struct TagSpec {
    std::string name;     // at most 10 characters; matched without regard to case
    std::string key;      // xBase key expression, e.g. "UPPER(LOGIN)"
    std::string forExpr;  // empty: every record
    bool descending = false;
    bool unique = false;
};

struct TableSpec {
    std::string fileName;  // as the program spells it, e.g. "WORKSTAT.DBF"
    std::vector<FieldSpec> fields;
    std::vector<TagSpec> tags;  // the structural .CDX; empty: no index file

    bool hasMemo() const {
        for (const auto& f : fields)
            if (f.type == 'M')
                return true;
        return false;
    }
};

}  // namespace xbase
