#pragma once
// The date range a summary report of the catalogue covers, asked each time it is previewed or
// printed, and turned into a group selection formula on one date field: the received date of
// purchase orders (date kind "II") or the completion date of work orders (any other kind).

#include <QDate>
#include <QDialog>
#include <QString>

class QWidget;
namespace ui {
class TDateEdit;
}

namespace reports {

// "{Purchase.Received}" for "II", "{Tasks.Completed}" otherwise.
QString summaryDateField(const QString& dateKind);

// field + " in Date (yyyy, mm, dd) to Date (yyyy, mm, dd)" for the two dates; empty when either
// date is not set.
QString dateRangeSelection(const QString& dateKind, const QDate& from, const QDate& to);

class TfrmRPFilter : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRPFilter(QWidget* owner = nullptr);

    // The formula for the dates in the edits; "Date Selection is invalid" and empty when one is blank.
    QString BuildDateSelection(const QString& dateKind);

    ui::TDateEdit* deditFrom;
    ui::TDateEdit* deditTo;
};

// Shows the dialog with the two dates; OK: the formula for the chosen range (empty when a date was
// blank), Cancel: empty.
void AskReportDateRange(QWidget* owner, const QString& dateKind, QString& formula, const QDate& from,
                        const QDate& to);

}  // namespace reports
