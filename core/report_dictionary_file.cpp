#include "core/report_dictionary_file.h"

#include <QDir>

namespace core {

report::ReportDictionary shippedReportDictionary() {
    // The tables people report on; the settings records, the next-number tables and the agents'
    // templates are left out.
    report::ReportDictionary d;
    d.tables = {
        {QStringLiteral("Tasks"), QStringLiteral("TASKS.DBF")},
        {QStringLiteral("Solution"), QStringLiteral("SOLUTION.DBF")},
        {QStringLiteral("Workstat"), QStringLiteral("WORKSTAT.DBF")},
        {QStringLiteral("Item"), QStringLiteral("ITEM.DBF")},
        {QStringLiteral("Product"), QStringLiteral("PRODUCT.DBF")},
        {QStringLiteral("History"), QStringLiteral("HISTORY.DBF")},
        {QStringLiteral("Audit"), QStringLiteral("AUDIT.DBF")},
        {QStringLiteral("Program"), QStringLiteral("PROGRAM.DBF")},
        {QStringLiteral("Exclude"), QStringLiteral("EXCLUDE.DBF")},
        {QStringLiteral("Unident"), QStringLiteral("UNIDENT.DBF")},
        {QStringLiteral("Purchase"), QStringLiteral("PURCHASE.DBF")},
        {QStringLiteral("POItem"), QStringLiteral("POITEM.DBF")},
        {QStringLiteral("Course"), QStringLiteral("COURSE.DBF")},
        {QStringLiteral("TraiHist"), QStringLiteral("TRAIHIST.DBF")},
        {QStringLiteral("Library"), QStringLiteral("LIBRARY.DBF")},
        {QStringLiteral("Staf"), QStringLiteral("STAF.DBF")},
        {QStringLiteral("Dept"), QStringLiteral("DEPT.DBF")},
        {QStringLiteral("Vendor"), QStringLiteral("VENDOR.DBF")},
        {QStringLiteral("TaskType"), QStringLiteral("TASKTYPE.DBF")},
        {QStringLiteral("Location"), QStringLiteral("LOCATION.DBF")},
        {QStringLiteral("Priority"), QStringLiteral("PRIORITY.DBF")},
        {QStringLiteral("ProdType"), QStringLiteral("PRODTYPE.DBF")},
        {QStringLiteral("Network"), QStringLiteral("NETWORK.DBF")},
    };
    d.links = {
        {QStringLiteral("Tasks.WS_NUM"), QStringLiteral("Workstat.WS_NUM")},
        {QStringLiteral("Item.WS_NUM"), QStringLiteral("Workstat.WS_NUM")},
        {QStringLiteral("Audit.WS_NUM"), QStringLiteral("Workstat.WS_NUM")},
        {QStringLiteral("Unident.WS_NUM"), QStringLiteral("Workstat.WS_NUM")},
        {QStringLiteral("TraiHist.WS_NUM"), QStringLiteral("Workstat.WS_NUM")},
        {QStringLiteral("POItem.PONUM"), QStringLiteral("Purchase.PONUM")},
        {QStringLiteral("Item.PRODUCT"), QStringLiteral("Product.PRODUCT")},
        {QStringLiteral("POItem.PRODUCT"), QStringLiteral("Product.PRODUCT")},
        {QStringLiteral("Tasks.DEPT_NUM"), QStringLiteral("Dept.DEPT_NUM")},
        {QStringLiteral("Workstat.DEPT_NUM"), QStringLiteral("Dept.DEPT_NUM")},
        {QStringLiteral("TraiHist.DEPT_NUM"), QStringLiteral("Dept.DEPT_NUM")},
        {QStringLiteral("Library.DEPT_NUM"), QStringLiteral("Dept.DEPT_NUM")},
        {QStringLiteral("Tasks.TYPE"), QStringLiteral("TaskType.TYPE")},
        {QStringLiteral("Purchase.VENDOR"), QStringLiteral("Vendor.COMPANY")},
        {QStringLiteral("Program.FILE"), QStringLiteral("Unident.FILE")},
    };
    return d;
}

void writeShippedReportDictionary(const QString& directory) {
    report::writeReportDictionary(shippedReportDictionary(),
                                  QDir(directory).filePath(QString::fromLatin1(kReportDictionaryName)));
}

}  // namespace core
