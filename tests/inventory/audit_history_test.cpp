// The audit history: the query a range makes, the rows and names the window lists, the range dialog
// (a typed workstation number is the only thing that enters the query) and Escape closing the window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <memory>

#include "core/main_form_commands.h"
#include "inventory/audit_commands.h"
#include "inventory/audit_history.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/short_date.h"
#include "platform/data/table.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/grid.h"
#include "platform/ui/lookup_combo.h"
#include "tests/inventory/inv_fixture.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scripted_messages.h"

using namespace inventory;

// Tests auditHistoryFilter and the TfrmAuditHistory window. auditHistoryFilter turns a date range
// and the typed workstation text into a query string, or into nothing when the text is not a plain
// number. The fixture writes five AUDIT.DBF rows into an InventoryDirectory, and the window lists
// the rows the query keeps together with each workstation's name. The dialog test goes through the
// registered ExamineAuditHistory command, driven by ModalDriver, and then closes the window with
// Escape. PrintTo lets gtest show QString values in quotes in its failure messages.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

TEST(AuditHistoryFilter, DatesWithFourDigitYearsAndOnlyANumberForTheWorkstation) {
    const QDate from(1997, 1, 1), to(1997, 3, 31);
    const struct {
        const char* ws;
        const char* expected;  // nullptr: refused
    } cases[] = {
        {"", "(audit_date >= CTOD(\"01/01/1997\")).and.(audit_date <= CTOD(\"03/31/1997\"))"},
        {" 17 ",
         "(audit_date >= CTOD(\"01/01/1997\")).and.(audit_date <= CTOD(\"03/31/1997\")).and. (ws_num = 17)"},
        {"17) .or. (.T.", nullptr},
        {"abc", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QString> filter = auditHistoryFilter(from, to, QString::fromLatin1(c.ws));
        // ASSERT stops before *filter is read when there is no value.
        ASSERT_EQ(filter.has_value(), c.expected != nullptr) << c.ws;
        if (c.expected) {
            EXPECT_EQ(*filter, QString::fromLatin1(c.expected));
        }
    }
}

class AuditHistory : public ::testing::Test {
public:
    void SetUp() override {
        data::TTable audit;
        audit.setDatabaseName(dir_.path());
        audit.setTableName(QStringLiteral("AUDIT.DBF"));
        audit.open();
        const struct {
            int ws;
            QDate date;
            const char* field;
            const char* value;
        } rows[] = {{17, today_, "CPU", "Pentium"},
                    {18, today_.addDays(-1), "CPU", "486"},
                    {77, today_, "SOFTWARE", "Word"},  // workstation 77 is gone
                    {18, today_, "VIDEO", "VGA"},
                    {17, QDate(1948, 6, 1), "BUS", "ISA"}};
        // The rows are: 17 today, 18 yesterday, 77 today, 18 today and 17 in 1948, each with old
        // value "old" and time 10:00:00.
        for (const auto& r : rows) {
            audit.append();
            audit.fieldByName(QStringLiteral("WS_NUM"))->setAsInteger(r.ws);
            audit.fieldByName(QStringLiteral("FIELD"))->setAsString(QString::fromLatin1(r.field));
            audit.fieldByName(QStringLiteral("OLD_VALUE"))->setAsString(QStringLiteral("old"));
            audit.fieldByName(QStringLiteral("NEW_VALUE"))->setAsString(QString::fromLatin1(r.value));
            audit.fieldByName(QStringLiteral("AUDIT_DATE"))->setAsDate(r.date);
            audit.fieldByName(QStringLiteral("AUDIT_TIME"))->setAsString(QStringLiteral("10:00:00"));
            audit.post();
        }
    }

    // The window's rows as "name|field|old|new|ws|date|time".
    static QStringList shown(TfrmAuditHistory& window) {
        ui::TableModel* model = window.grdAudit->tableModel();
        QStringList out;
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model->columnCount(); ++column)
                cells << model->data(model->index(row, column)).toString().trimmed();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    QString show(const QDate& from, const QDate& to, const QString& ws = {}) {
        // The optional is dereferenced, so callers may pass only empty or numeric workstation
        // text. The empty return on success lets ASSERT_EQ print "not shown" when no window was
        // opened.
        window_ = ShowAuditHistory(nullptr, *auditHistoryFilter(from, to, ws), dir_.path());
        return window_ ? QString() : QStringLiteral("not shown");
    }

    // The QPointer is null once its window has gone, and deleting a null pointer does nothing.
    void TearDown() override { delete window_.data(); }

    invfixture::InventoryDirectory dir_;
    const QDate today_ = QDate::currentDate();
    QPointer<TfrmAuditHistory> window_;
};

TEST_F(AuditHistory, ListsTheRangeWithTheWorkstationsNames) {
    ASSERT_EQ(show(today_, today_), QString());
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Audit History (Press Escape to Exit)"));
    ui::TableModel* model = window_->grdAudit->tableModel();
    QStringList headers;
    for (int column = 0; column < model->columnCount(); ++column)
        headers << model->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Name", "Field", "OLD_VALUE", "New Value", "WS #", "Date", "Time"}));
    const QString date = data::formatShortDate(today_);
    // Today's range keeps workstations 17, 77 and 18 in record order; 77 has no WORKSTAT entry, so
    // its name cell is empty.
    EXPECT_EQ(shown(*window_), (QStringList{"Robin Baker|CPU|old|Pentium|17|" + date + "|10:00:00",
                                            "|SOFTWARE|old|Word|77|" + date + "|10:00:00",
                                            "Alice Abbot|VIDEO|old|VGA|18|" + date + "|10:00:00"}))
        << "today only, in record order; a workstation that is gone has no name";
}

TEST_F(AuditHistory, RangesAreInclusiveWhateverTheCentury) {
    const struct {
        QDate from, to;
        const char* ws;
        int rows;
    } cases[] = {
        {QDate::currentDate().addDays(-1), QDate::currentDate(), "", 4},
        {QDate::currentDate().addDays(-1), QDate::currentDate(), "18", 2},
        {QDate(1948, 1, 1), QDate(1948, 12, 31), "17", 1},                // "48" would be read as 2048
        {QDate::currentDate(), QDate::currentDate().addDays(-1), "", 0},  // from after to: empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString() + " " + c.ws);
        ASSERT_EQ(show(c.from, c.to, QString::fromLatin1(c.ws)), QString());
        EXPECT_EQ(shown(*window_).size(), c.rows);
        // Each window is deleted before the next show, so shown() never reads a window left over
        // from an earlier case.
        delete window_.data();
    }
}

TEST_F(AuditHistory, TheRangeDialogTakesOnlyAWorkstationNumber) {
    core::MainFormCommands commands;
    registerAuditCommands(commands, dir_.path());
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Please select a valid Work-Station"));
    ModalDriver driver;
    driver.next<TfrmAuditHistOpt>([&](TfrmAuditHistOpt& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Audit History Range"));
        EXPECT_EQ(d.deFrom->date(), today_);
        EXPECT_EQ(d.deTo->date(), today_);
        EXPECT_EQ(d.cboWSNum->text(), QString());
        // The text is refused with the "valid Work-Station" message and the dialog stays open.
        // Then 18 with a start of yesterday gives two rows.
        d.cboWSNum->setEditText(QStringLiteral("17 .or. .T."));
        d.btnOK->click();  // refused: the dialog stays
        EXPECT_TRUE(d.isVisible());
        d.cboWSNum->setEditText(QStringLiteral("18"));
        d.deFrom->setDate(today_.addDays(-1));
        d.btnOK->click();
    });
    commands.procedures.at(QStringLiteral("ExamineAuditHistory"))(nullptr);
    EXPECT_TRUE(driver.done());
    EXPECT_TRUE(messages.allAnswered());
    // The history window is found among the top-level widgets, because the command is run only
    // through its name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* history = qobject_cast<TfrmAuditHistory*>(w))
            window_ = history;
    ASSERT_TRUE(window_);
    EXPECT_EQ(shown(*window_).size(), 2);

    // Escape on the list closes the window, which frees itself.
    window_->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The window closes and frees itself on Escape. Processing the posted DeferredDelete events
    // performs that deletion, so the QPointer becomes null.
    QApplication::sendEvent(window_->grdAudit, &escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window_);
}

TEST_F(AuditHistory, CancelShowsNothing) {
    ModalDriver driver;
    // With Cancel, no history window is ever opened.
    driver.next<TfrmAuditHistOpt>([](TfrmAuditHistOpt& d) { d.btnCancel->click(); });
    ExamineAuditHistory(nullptr, dir_.path());
    EXPECT_TRUE(driver.done());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TfrmAuditHistory*>(w), nullptr);
}

}  // namespace
