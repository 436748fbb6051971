#include "training/training_report.h"

#include <QDir>

#include "core/busy_cursor.h"
#include "core/format_float.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/message_box.h"
#include "training/dm_training.h"

namespace training {

namespace {

void printWithDialog(const report::ListReport& report, QWidget* owner) {
    report::printListReportWithDialog(report, owner, QStringLiteral("Training History Report"));
}

TrainingReportSink& sink() {
    static TrainingReportSink current = printWithDialog;
    return current;
}

QString text(const data::TTable& table, const char* field) {
    return table.fieldByName(QString::fromLatin1(field))->asString().trimmed();
}

}  // namespace

TrainingReportSink setTrainingReportSink(TrainingReportSink replacement) {
    TrainingReportSink previous = sink();
    sink() = replacement ? std::move(replacement) : TrainingReportSink(printWithDialog);
    return previous;
}

std::optional<report::ListReport> buildTrainingReport(const QString& dataDirectory, int wsNum) {
    data::TTable people;
    people.setDatabaseName(dataDirectory);
    people.setTableName(QStringLiteral("WORKSTAT.DBF"));
    people.setIndexName(QStringLiteral("WS_NUM"));
    people.setReadOnly(true);
    people.open();
    if (!people.findKey({wsNum}))
        return std::nullopt;

    report::ListReport r;
    r.title = QStringLiteral("Training History Report");
    r.headerLines << QStringLiteral("Workstation # %1").arg(wsNum)
                  << QStringLiteral("Name: %1").arg(text(people, "NAME"))
                  << QStringLiteral("%1 %2").arg(text(people, "DEPT_NUM"), text(people, "DEPT")).trimmed();
    r.columns = {{QStringLiteral("Course"), 0, report::Align::Left},
                 {QStringLiteral("Date:"), 80, report::Align::Left},
                 {QStringLiteral("Time:"), 70, report::Align::Left},
                 {QStringLiteral("Cost"), 70, report::Align::Right}};

    data::TTable history;
    history.setDatabaseName(dataDirectory);
    history.setTableName(QStringLiteral("TRAIHIST.DBF"));
    history.setIndexName(QStringLiteral("WS_NUM"));
    history.setReadOnly(true);
    history.open();
    history.setRange({wsNum}, {wsNum});
    double total = 0;
    for (history.first(); !history.eof(); history.next()) {
        const double cost = history.fieldByName(QStringLiteral("COST"))->asFloat();
        total += cost;
        const QDate date = history.fieldByName(QStringLiteral("DATE"))->asDate();
        r.rows.push_back({text(history, "NAME"),
                          date.isValid() ? date.toString(QStringLiteral("MM/dd/yyyy")) : QString(),
                          text(history, "TIME"), core::FormatFloat(QStringLiteral("0.00"), cost)});
    }
    r.summaryLines
        << QStringLiteral("Total Training Cost: %1").arg(core::FormatFloat(QStringLiteral("$0.00"), total));
    return r;
}

void PrintTrainingReport(QWidget* owner, int wsNum) {
    BusyCursor busy;
    const QString directory = dmTraining ? dmTraining->dataDirectory() : QStringLiteral(".\\");
    std::optional<report::ListReport> built;
    try {
        built = buildTrainingReport(directory, wsNum);
    } catch (const std::exception& e) {
        busy.restore();
        ui::showError(QString::fromLocal8Bit(e.what()), {}, owner);
        return;
    }
    if (!built)
        return;
    busy.restore();
    sink()(*built, owner);
}

}  // namespace training
