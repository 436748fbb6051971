#include "platform/designer/report_areas.h"

namespace designer {

std::vector<AreaRef> areasInOrder(const report::ReportDefinition& d) {
    std::vector<AreaRef> out{{AreaRef::ReportHeader}, {AreaRef::PageHeader}};
    for (int g = 0; g < int(d.groups.size()); ++g)
        out.push_back({AreaRef::GroupHeader, g});
    out.push_back({AreaRef::Details});
    for (int g = int(d.groups.size()) - 1; g >= 0; --g)
        out.push_back({AreaRef::GroupFooter, g});
    out.push_back({AreaRef::ReportFooter});
    out.push_back({AreaRef::PageFooter});
    return out;
}

report::Area& areaOf(report::ReportDefinition& d, const AreaRef& ref) {
    switch (ref.kind) {
        case AreaRef::ReportHeader:
            return d.reportHeader;
        case AreaRef::PageHeader:
            return d.pageHeader;
        case AreaRef::GroupHeader:
            return d.groups.at(size_t(ref.group)).header;
        case AreaRef::Details:
            return d.details;
        case AreaRef::GroupFooter:
            return d.groups.at(size_t(ref.group)).footer;
        case AreaRef::ReportFooter:
            return d.reportFooter;
        case AreaRef::PageFooter:
            return d.pageFooter;
    }
    return d.details;
}

const report::Area& areaOf(const report::ReportDefinition& d, const AreaRef& ref) {
    return areaOf(const_cast<report::ReportDefinition&>(d), ref);
}

QString areaName(const AreaRef& ref) {
    switch (ref.kind) {
        case AreaRef::ReportHeader:
            return QStringLiteral("Report Header");
        case AreaRef::PageHeader:
            return QStringLiteral("Page Header");
        case AreaRef::GroupHeader:
            return QStringLiteral("Group Header #%1").arg(ref.group + 1);
        case AreaRef::Details:
            return QStringLiteral("Details");
        case AreaRef::GroupFooter:
            return QStringLiteral("Group Footer #%1").arg(ref.group + 1);
        case AreaRef::ReportFooter:
            return QStringLiteral("Report Footer");
        case AreaRef::PageFooter:
            return QStringLiteral("Page Footer");
    }
    return {};
}

AreaRef areaFromScriptName(const QString& name, bool* ok) {
    *ok = true;
    const QString n = name.toLower();
    if (n == QStringLiteral("report-header"))
        return {AreaRef::ReportHeader};
    if (n == QStringLiteral("page-header"))
        return {AreaRef::PageHeader};
    if (n == QStringLiteral("details"))
        return {AreaRef::Details};
    if (n == QStringLiteral("report-footer"))
        return {AreaRef::ReportFooter};
    if (n == QStringLiteral("page-footer"))
        return {AreaRef::PageFooter};
    for (const auto& [prefix, kind] : {std::pair{QStringLiteral("group-header-"), AreaRef::GroupHeader},
                                       std::pair{QStringLiteral("group-footer-"), AreaRef::GroupFooter}})
        if (n.startsWith(prefix)) {
            bool number = false;
            const int g = n.mid(prefix.size()).toInt(&number);
            if (number && g >= 1)
                return {kind, g - 1};
        }
    *ok = false;
    return {};
}

}  // namespace designer
