// The summary-report date range: the formula it builds must select exactly the records in the range
// on the right date field, and a blank date or Cancel must give the empty formula.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/report/formula.h"
#include "platform/ui/date_edit.h"
#include "reports/report_date_filter.h"
#include "tests/support/scripted_messages.h"

namespace {

// One date field, bound under the alias and name the formula must use.
class OneDateScope : public report::FormulaScope {
public:
    // field answers only when alias + "." + field equals the stored name exactly, and gives no
    // binding otherwise, so a formula that names any other field has nothing here to bind to.
    explicit OneDateScope(QString aliasDotField) : name_(std::move(aliasDotField)) {}
    std::optional<Binding> field(const QString& alias, const QString& field) override {
        if (alias + '.' + field != name_)
            return std::nullopt;
        // The binding points at slot 0 with type Date. OneDateRow returns its date for every slot,
        // so the index only has to be the same on both sides.
        return Binding{0, report::ValueType::Date};
    }
    std::optional<Binding> formulaField(const QString&) override { return std::nullopt; }

private:
    QString name_;
};

// The row returns the same date for every field index and an empty value for every formula field.
// A default-constructed QDate passed in gives the blank-date probe.
class OneDateRow : public report::FormulaRow {
public:
    explicit OneDateRow(QDate date) : date_(date) {}
    report::Value field(int) const override { return report::Value::ofDate(date_); }
    report::Value formulaField(int) const override { return {}; }

private:
    QDate date_;
};

// For each date kind, the test checks the exact formula text. It then compiles that text against a
// scope that binds only the expected field and evaluates it on dates around the range.
TEST(ReportDateFilter, SelectsTheRangeOnTheFieldOfTheDateKind) {
    const QDate from(1997, 1, 1), to(1997, 3, 31);
    struct Case {
        const char* dateKind;
        const char* field;
    } cases[] = {{"II", "Purchase.Received"},
                 {"", "Tasks.Completed"},
                 {"WO", "Tasks.Completed"},
                 {"ii", "Tasks.Completed"}};
    // According to the cases, "II" selects Purchase.Received. Empty, "WO" and lowercase "ii" all
    // give Tasks.Completed, so the kind is compared case-sensitively.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dateKind);
        const QString text = reports::dateRangeSelection(QString::fromLatin1(c.dateKind), from, to);
        // Dates come out as Date (yyyy, MM, dd) with a zero-padded month and day. For example, 1
        // January 1997 becomes Date (1997, 01, 01), and the field goes inside braces.
        EXPECT_EQ(
            text,
            QStringLiteral("{%1} in Date (1997, 01, 01) to Date (1997, 03, 31)").arg(QLatin1String(c.field)));
        OneDateScope scope{QLatin1String(c.field)};
        const auto formula = report::Formula::compile(text, scope);
        // The range includes both ends. A day before From or after To is rejected; From, To and a
        // date in the middle are selected. An invalid (blank) date is never selected.
        struct Probe {
            QDate date;
            bool selected;
        } probes[] = {{QDate(1996, 12, 31), false}, {from, true},    {QDate(1997, 2, 14), true}, {to, true},
                      {QDate(1997, 4, 1), false},   {QDate(), false}};
        for (const auto& p : probes)
            EXPECT_EQ(formula.holds(OneDateRow(p.date)), p.selected) << p.date.toString().toStdString();
    }
}

// If either bound is an invalid QDate, the result is the empty string, whatever the date kind.
TEST(ReportDateFilter, BlankDateGivesNoFormula) {
    EXPECT_TRUE(reports::dateRangeSelection("II", QDate(), QDate(1997, 3, 31)).isEmpty());
    EXPECT_TRUE(reports::dateRangeSelection("", QDate(1997, 1, 1), QDate()).isEmpty());
    // A From date after the To date is passed on unchanged: the report simply selects nothing.
    EXPECT_FALSE(reports::dateRangeSelection("", QDate(1997, 3, 1), QDate(1997, 1, 1)).isEmpty());
}

// Answers the modal dialog once it is shown: optionally clears the To date, then presses a button.
void answerDialog(const char* button, bool clearTo) {
    // singleShot(0) queues the answer, so it runs only after the modal dialog has started its own
    // event loop and is the active modal widget.
    QTimer::singleShot(0, [button, clearTo] {
        auto* dialog = qobject_cast<reports::TfrmRPFilter*>(QApplication::activeModalWidget());
        // Inside the lambda, ASSERT returns only from the lambda, not from the test that called
        // answerDialog.
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Summary Report Filter"));
        if (clearTo)
            dialog->deditTo->clear();
        // Buttons are looked up by object name. In the cases below, BitBtn1 accepts the range and
        // BitBtn2 cancels it.
        dialog->findChild<QPushButton*>(QLatin1String(button))->click();
    });
}

TEST(ReportDateFilter, DialogAnswers) {
    const QDate from(1997, 1, 1), to(1997, 3, 31);
    {
        SCOPED_TRACE("OK");
        answerDialog("BitBtn1", false);
        QString formula = QStringLiteral("old");
        // The formula is an out-parameter and starts as "old". Each outcome overwrites it, so a
        // leftover value would show up here.
        reports::AskReportDateRange(nullptr, "II", formula, from, to);
        EXPECT_EQ(formula, reports::dateRangeSelection("II", from, to));
    }
    {
        SCOPED_TRACE("Cancel");
        answerDialog("BitBtn2", false);
        QString formula = QStringLiteral("old");
        reports::AskReportDateRange(nullptr, "II", formula, from, to);
        // Cancel empties the formula instead of keeping the text it was called with.
        EXPECT_TRUE(formula.isEmpty());
    }
    {
        SCOPED_TRACE("cleared To date");
        ScriptedMessages messages;
        // Clearing To and pressing OK must raise the invalid-selection message once and give an
        // empty formula. allAnswered confirms that the message was actually shown.
        messages.expect("Date Selection is invalid");
        answerDialog("BitBtn1", true);
        QString formula = QStringLiteral("old");
        reports::AskReportDateRange(nullptr, "", formula, from, to);
        EXPECT_TRUE(formula.isEmpty());
        EXPECT_TRUE(messages.allAnswered());
    }
}

// Closing the dialog takes the focus from a date box in the middle of typing: the half-typed date is
// neither reported nor taken, however the dialog goes.
TEST(ReportDateFilter, ADateHalfTypedWhenTheDialogGoesIsNeitherReportedNorTaken) {
    const QDate from(1997, 1, 1), to(1997, 3, 31);
    enum class Close { Cancel, Escape, Destroyed };
    const struct {
        const char* typed;
        Close close;
    } cases[] = {{"02/3", Close::Cancel}, {"13/45/9", Close::Escape}, {"7/", Close::Destroyed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedMessages messages;
        // The dialog is created with new and deleted explicitly. In the Destroyed case it is
        // closed only by deletion, while the half-typed text still has focus.
        auto* dialog = new reports::TfrmRPFilter(nullptr);
        dialog->deditFrom->setDate(from);
        dialog->deditTo->setDate(to);
        dialog->show();
        // The line edit can take keyboard focus only once the window is active, so the test waits
        // for activation before typing.
        QApplication::setActiveWindow(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        QLineEdit* typing = dialog->deditTo->lineEdit();
        typing->setFocus();
        ASSERT_TRUE(typing->hasFocus());
        // Everything is selected first, so the typed keys replace the whole date text instead of
        // being inserted into it.
        typing->selectAll();
        QTest::keyClicks(typing, QString::fromLatin1(c.typed));
        if (c.close == Close::Cancel)
            dialog->findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
        else if (c.close == Close::Escape)
            QTest::keyClick(typing, Qt::Key_Escape);
        // After Cancel or Escape the result is Rejected. Once the queued events have run, To still
        // holds the original date, so the partial text was never parsed into it.
        if (c.close != Close::Destroyed) {
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
            QCoreApplication::processEvents();
            EXPECT_EQ(dialog->deditTo->date(), to);
        }
        delete dialog;
        // No message of any kind appears, such as an invalid-date warning caused by losing focus
        // during close or destruction.
        EXPECT_TRUE(messages.seen().empty());
    }
}

}  // namespace
