/*
 * Turns a chosen date range into a report selection formula on one date field, and asks for that
 * range in a small modal dialog. AskReportDateRange builds a TfrmRPFilter, seeds both date edits
 * and runs it. On OK, BuildDateSelection refuses blank edits and otherwise passes the two dates to
 * dateRangeSelection, which prefixes the field chosen by summaryDateField. Cancel or a blank date
 * gives an empty formula, so callers can't tell the two apart.
 */
#include "reports/report_date_filter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/date_edit.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/message_box.h"

namespace reports {

// Only the exact string "II" picks the received date. Any other kind, an empty one included,
// selects the completion date.
QString summaryDateField(const QString& dateKind) {
    return dateKind == QLatin1String("II") ? QStringLiteral("{Purchase.Received}")
                                           : QStringLiteral("{Tasks.Completed}");
}

// Either date invalid gives an empty formula. The order of the two dates isn't checked, so a
// reversed range goes into the formula as given.
QString dateRangeSelection(const QString& dateKind, const QDate& from, const QDate& to) {
    if (!from.isValid() || !to.isValid())
        return {};
    // Only valid dates, written by us as digits, go into the formula: nothing typed can change what
    // it selects. Month and day keep two digits, as reports designed against these formulas expect.
    const auto literal = [](const QDate& date) {
        // The format pads month and day, so month 3 and day 5 of year 2024 become "Date (2024, 03,
        // 05)".
        return QStringLiteral("Date (") + date.toString(QStringLiteral("yyyy, MM, dd")) + QLatin1Char(')');
    };
    return summaryDateField(dateKind) + QStringLiteral(" in ") + literal(from) + QStringLiteral(" to ") +
           literal(to);
}

TfrmRPFilter::TfrmRPFilter(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmRPFilter"));
    setWindowTitle(QStringLiteral("Summary Report Filter"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter Date Range for Report"), this));

    // The lambda captures the outer layout by reference and adds one caption and edit row per
    // call. The caption's buddy is the edit's inner line edit, so focus moves to the typing field.
    auto addDate = [&](const QString& caption, const QString& name) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(caption, this);
        auto* edit = new ui::TDateEdit(this);
        edit->setObjectName(name);
        label->setBuddy(edit->lineEdit());
        row->addWidget(label);
        row->addWidget(edit);
        layout->addLayout(row);
        return edit;
    };
    deditFrom = addDate(QStringLiteral("From"), QStringLiteral("deditFrom"));
    deditTo = addDate(QStringLiteral("To"), QStringLiteral("deditTo"));

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    ui::EnterAsTab::install(this);
    // Focus starts in the text of the From date, the first field the user fills.
    deditFrom->lineEdit()->setFocus();
}

QString TfrmRPFilter::BuildDateSelection(const QString& dateKind) {
    // A blank edit is reported here and yields empty. A non-blank edit holding an invalid date
    // passes this check and gets an empty formula from dateRangeSelection with no message.
    if (deditFrom->isEmpty() || deditTo->isEmpty()) {
        ui::showError(QStringLiteral("Date Selection is invalid"), {}, this);
        return {};
    }
    return dateRangeSelection(dateKind, deditFrom->date(), deditTo->date());
}

void AskReportDateRange(QWidget* owner, const QString& dateKind, QString& formula, const QDate& from,
                        const QDate& to) {
    // The dialog lives on the stack for this one question.
    TfrmRPFilter dialog(owner);
    dialog.deditFrom->setDate(from);
    dialog.deditTo->setDate(to);
    // `formula` is overwritten on every path, with an empty value on Cancel, so a previous formula
    // never survives.
    formula = dialog.exec() == QDialog::Accepted ? dialog.BuildDateSelection(dateKind) : QString();
}

}  // namespace reports
