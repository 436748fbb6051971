#pragma once
// Runs a report definition over its tables: opens them read-only, joins the linked tables, selects,
// sorts, groups, summarises and lays the sections out on pages.

#include <QDate>
#include <QString>

#include "platform/report/page_model.h"
#include "platform/report/report_definition.h"
#include "platform/report/row_source.h"

namespace report {

struct RunOptions {
    QString title;           // empty: the title stored in the definition
    QString selection;       // applies together with the stored record selection
    QString groupSelection;  // applies together with the stored group selection
    QDate printDate = QDate::currentDate();
};

// Checks every formula before reading a record; throws Error on any fault, having printed nothing.
PageModel runReport(const ReportDefinition& definition, RowSource& source, const RunOptions& options = {});

enum class FormulaUse { Value, Selection, GroupSelection };

// Parses and type-checks `text` as a run would, against the definition's tables (opened from
// `source`, no record read) and its named formulas; a selection must give True or False, and only a
// group selection may use Sum and Count. Throws
// Error on a fault, with the position in `text` where the fault lies in it.
void checkFormula(const ReportDefinition& definition, RowSource& source, const QString& text, FormulaUse use);

}  // namespace report
