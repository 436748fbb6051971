/*
 * Counts the work orders that the help-desk task table currently lists for one user, and shows
 * four counts in a small dialog of fixed size. countQuickStat walks the RESPONS and DUEDATE fields
 * of the listed records and puts each due date of the user's records into one of three groups:
 * today, tomorrow or overdue. quickStatLine turns each count into a sentence. The constructor
 * builds the widgets and then calls FormCreate, which counts and fills the four labels.
 * ShowQuickStat runs the dialog modally.
 */
#include "helpdesk/quick_stat.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <exception>

#include "core/busy_cursor.h"
#include "helpdesk/dm_hd.h"
#include "helpdesk/work_order_time.h"
#include "platform/data/field.h"
#include "platform/data/listed_values.h"
#include "platform/data/short_date.h"
#include "platform/data/table.h"

namespace helpdesk {

namespace {

// A date outside this window still adds to open, but to none of the other three counts.
bool usableDueDate(const QDate& date) {
    return date.isValid() && date.year() >= 1980 && date.year() <= 2099;
}

}  // namespace

QuickStatCounts countQuickStat(data::TTable* tasks, const QString& userName, const QDate& today) {
    QuickStatCounts counts;
    // The name is made uppercase and trimmed once here, so each record only has to do the same to
    // its own RESPONS value. For example, " ab " matches a stored "AB  ".
    const QString me = userName.trimmed().toUpper();
    // The records the table shows (its query and filter applied, deleted ones left out), two fields each.
    data::forEachListed(*tasks, {QStringLiteral("RESPONS"), QStringLiteral("DUEDATE")},
                        [&](quint32, const QVector<QVariant>& values) {
                            if (values[0].toString().trimmed().toUpper() != me)
                                return;
                            // Every matching record adds to open before its date is looked at. So
                            // open is always at least the sum of overdue, due today and due
                            // tomorrow.
                            ++counts.open;
                            const QDate dueDate = values[1].toDate();
                            if (!usableDueDate(dueDate))
                                return;
                            // The three branches exclude each other. With today as D, a due date
                            // of D adds to due today, D+1 to tomorrow and D-1 to overdue. A date
                            // of D+2 or later adds to open only.
                            if (dueDate == today)
                                ++counts.dueToday;
                            else if (dueDate == today.addDays(1))
                                ++counts.dueTomorrow;
                            else if (today > dueDate)
                                ++counts.overdue;
                        });
    return counts;
}

QString quickStatLine(int count, const QString& what) {
    // The number keeps two spaces on each side. The singular is used only for exactly 1:
    // quickStatLine(1, "overdue") gives "You have  1  Work Order overdue", and a count of 0 gives
    // "Work Orders".
    return QStringLiteral("You have  %1  %2 %3")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("Work Order") : QStringLiteral("Work Orders"), what);
}

}  // namespace helpdesk

TfrmQuickStat::TfrmQuickStat(const QString& userName, QWidget* owner) : QDialog(owner), userName_(userName) {
    setObjectName(QStringLiteral("frmQuickStat"));
    // Removes the context-help button from the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* image = new QLabel(this);
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    image->setAlignment(Qt::AlignTop);
    row->addWidget(image);
    auto* labels = new QVBoxLayout;
    // Each call makes a blue label, stacks it under the previous one beside the icon, and returns
    // it so it can be stored in its member.
    auto label = [this, labels](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setStyleSheet(QStringLiteral("color: blue;"));
        labels->addWidget(l);
        return l;
    };
    Label1 = label("Label1");
    Label2 = label("Label2");
    Label3 = label("Label3");
    Label4 = label("Label4");
    row->addLayout(labels);
    outer->addLayout(row);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    outer->addWidget(BitBtn1, 0, Qt::AlignHCenter);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmQuickStat::BitBtn1Click);
    layout()->setSizeConstraint(QLayout::SetFixedSize);  // a single border: not resizable
    // FormCreate comes last because it writes into Label1 to Label4, which must already exist.
    FormCreate();
}

void TfrmQuickStat::FormCreate() {
    // One timestamp serves both the title and the counting, so the time shown and the day counted
    // as today always agree.
    const QDateTime now = helpdesk::workOrderNow();
    setWindowTitle(QStringLiteral("Quick Statistics as of ") + data::formatShortDate(now.date()) +
                   QStringLiteral("  ") + QLocale::c().toString(now.time(), QStringLiteral("h:mm AP")));
    helpdesk::QuickStatCounts counts;
    // Without dmHD the counts stay at zero, and the labels still read "You have  0  Work Orders
    // ...".
    if (helpdesk::dmHD) {
        BusyCursor busy;
        data::TTable* t = helpdesk::dmHD->tblTasks;
        // The table's controls are disabled while it is read. Once the counting has succeeded, the
        // table is put back on its first record.
        t->disableControls();
        try {
            counts = helpdesk::countQuickStat(t, userName_, now.date());
            t->first();
        } catch (const std::exception&) {
            counts = {};  // a table that cannot be read shows nothing rather than half a count
        }
        // This line runs both after a normal count and after a caught exception, so the controls
        // are enabled again in either case.
        t->enableControls();
    }
    Label1->setText(helpdesk::quickStatLine(counts.open, QStringLiteral("open")));
    Label2->setText(helpdesk::quickStatLine(counts.overdue, QStringLiteral("overdue")));
    Label3->setText(helpdesk::quickStatLine(counts.dueToday, QStringLiteral("due today")));
    Label4->setText(helpdesk::quickStatLine(counts.dueTomorrow, QStringLiteral("due tomorrow")));
}

void TfrmQuickStat::BitBtn1Click() {
    // Closing with accept is what makes ShowQuickStat return true.
    accept();
}

bool ShowQuickStat(QWidget* owner, const QString& userName) {
    // The dialog lives on the stack and is destroyed when the function returns.
    TfrmQuickStat dialog(userName, owner);
    return dialog.exec() == QDialog::Accepted;
}
