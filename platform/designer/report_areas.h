#pragma once
// The areas of a report in the order they print on a page, each named as the designer shows it.

#include <QString>
#include <vector>

#include "platform/report/report_definition.h"

namespace designer {

struct AreaRef {
    enum Kind { ReportHeader, PageHeader, GroupHeader, Details, GroupFooter, ReportFooter, PageFooter };
    Kind kind = Details;
    int group = -1;  // GroupHeader and GroupFooter: the group level, outermost 0

    bool operator==(const AreaRef&) const = default;
};

// Report header, page header, group headers (outermost first), details, group footers (innermost
// first), report footer, page footer.
std::vector<AreaRef> areasInOrder(const report::ReportDefinition& definition);

report::Area& areaOf(report::ReportDefinition& definition, const AreaRef& ref);
const report::Area& areaOf(const report::ReportDefinition& definition, const AreaRef& ref);

// "Details", "Group Header #1", ...
QString areaName(const AreaRef& ref);
// The name a script uses: "details", "group-header-1", "report-footer", ...; nullopt-like Details
// with ok false when unknown.
AreaRef areaFromScriptName(const QString& name, bool* ok);

// One object of the report: which area, which section of it, which object of that section.
struct ObjectRef {
    AreaRef area;
    int section = 0;
    int object = -1;  // -1: the section itself

    bool operator==(const ObjectRef&) const = default;
};

}  // namespace designer
