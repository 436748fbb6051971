// Entry fields take their names from the labels laid out before them, and icon-only buttons from
// their tool tips, as an assistive tool reads them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "platform/ui/accessible_names.h"
#include "platform/ui/date_edit.h"

namespace {

// What a screen reader announces for a field: the label tied to it (the "labelled by" relation of
// Linux's accessibility bus), else the name it was given.
QString accessibleName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a)
        return {};
    for (const auto& [label, relation] : a->relations(QAccessible::Label))
        return label->text(QAccessible::Name).remove(QLatin1Char('&'));
    return w->accessibleName().isEmpty() ? a->text(QAccessible::Name) : w->accessibleName();
}

}  // namespace

TEST(AccessibleNames, FieldsAreNamedByTheLabelBeforeThemAndIconButtonsByTheirTips) {
    QWidget owner;
    ui::installAccessibleNames(&owner);

    QWidget form;
    auto* grid = new QGridLayout(&form);
    auto* poLabel = new QLabel(QStringLiteral("P.O. &#"), &form);
    auto* poNumber = new QLineEdit(&form);
    grid->addWidget(poLabel, 0, 0);
    grid->addWidget(poNumber, 0, 1);
    auto* vendor = new QComboBox(&form);
    vendor->setEditable(true);
    grid->addWidget(new QLabel(QStringLiteral("Vendor"), &form), 1, 0);
    grid->addWidget(vendor, 1, 1);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Sales Rep"), &form));
    auto* contact = new QLineEdit(&form);
    row->addWidget(contact);
    grid->addLayout(row, 2, 0, 1, 2);

    // A form row inside a panel.
    auto* panel = new QWidget(&form);
    auto* totals = new QFormLayout(panel);
    auto* totalLabel = new QLabel(QStringLiteral("Total"), &form);
    auto* total = new QLineEdit(panel);
    totals->addRow(totalLabel, total);
    grid->addWidget(panel, 3, 0, 1, 2);

    // A name the form gave itself is kept; a field with nothing before it stays as it was.
    auto* named = new QLineEdit(&form);
    named->setAccessibleName(QStringLiteral("Search text"));
    grid->addWidget(new QLabel(QStringLiteral("Find"), &form), 4, 0);
    grid->addWidget(named, 4, 1);
    auto* alone = new QLineEdit(&form);
    grid->addWidget(alone, 5, 0);

    auto* stats = new QToolButton(&form);
    stats->setIcon(form.style()->standardIcon(QStyle::SP_FileDialogInfoView));
    stats->setToolTip(QStringLiteral("Quick Stats"));
    grid->addWidget(stats, 6, 0);

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    EXPECT_EQ(poLabel->buddy(), poNumber);  // Alt+# reaches the field
    EXPECT_EQ(accessibleName(poNumber), QStringLiteral("P.O. #"));
    EXPECT_EQ(accessibleName(vendor), QStringLiteral("Vendor"));
    EXPECT_EQ(accessibleName(contact), QStringLiteral("Sales Rep"));
    EXPECT_EQ(accessibleName(total), QStringLiteral("Total"));
    EXPECT_EQ(accessibleName(named), QStringLiteral("Search text"));
    EXPECT_EQ(accessibleName(alone), QString());
    EXPECT_EQ(accessibleName(stats), QStringLiteral("Quick Stats"));
}

TEST(AccessibleNames, FieldsWithoutALabelTakeTheButtonBeforeThemOrContinueTheFieldAbove) {
    QWidget owner;
    ui::installAccessibleNames(&owner);

    QWidget form;
    auto* grid = new QGridLayout(&form);
    // An address over three lines, only the first captioned; the label cell of the others is empty.
    QLineEdit* address[3];
    for (int i = 0; i < 3; ++i) {
        address[i] = new QLineEdit(&form);
        grid->addWidget(new QLabel(i == 0 ? QStringLiteral("Address:") : QString(), &form), i, 0);
        grid->addWidget(address[i], i, 1);
    }
    // A button over the empty label cell captions the field it acts on.
    auto* mail = new QLineEdit(&form);
    grid->addWidget(new QLabel(QString(), &form), 3, 0);
    grid->addWidget(new QPushButton(QStringLiteral("&E-Mail"), &form), 3, 0);
    grid->addWidget(mail, 3, 1);
    // In a row, the button before the field.
    auto* row = new QHBoxLayout;
    auto* from = new QLineEdit(&form);
    row->addWidget(new QPushButton(QStringLiteral("&From"), &form));
    row->addWidget(from);
    grid->addLayout(row, 4, 0, 1, 2);
    // Form rows: a field leading a row of its own, and comment lines under the captioned first.
    auto* panel = new QWidget(&form);
    auto* rows = new QFormLayout(panel);
    auto* site = new QLineEdit(panel);
    auto* siteRow = new QHBoxLayout;
    siteRow->addWidget(site);
    siteRow->addWidget(new QPushButton(QStringLiteral("Open"), panel));
    rows->addRow(QStringLiteral("Web Site"), siteRow);
    QLineEdit* comment[2];
    for (int i = 0; i < 2; ++i) {
        comment[i] = new QLineEdit(panel);
        rows->addRow(i == 0 ? QStringLiteral("Comments") : QString(), comment[i]);
    }
    // A column of fields under a heading in a vertical box.
    auto* column = new QVBoxLayout;
    QLineEdit* user[2];
    column->addWidget(new QLabel(QStringLiteral("User fields"), &form));
    for (QLineEdit*& field : user) {
        field = new QLineEdit(&form);
        column->addWidget(field);
    }
    grid->addWidget(panel, 5, 0, 1, 2);
    grid->addLayout(column, 6, 0, 1, 2);

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    EXPECT_EQ(accessibleName(address[0]), QStringLiteral("Address:"));
    EXPECT_EQ(accessibleName(address[1]), QStringLiteral("Address 2"));
    EXPECT_EQ(accessibleName(address[2]), QStringLiteral("Address 3"));
    EXPECT_EQ(accessibleName(mail), QStringLiteral("E-Mail"));
    EXPECT_EQ(accessibleName(from), QStringLiteral("From"));
    EXPECT_EQ(accessibleName(site), QStringLiteral("Web Site"));
    EXPECT_EQ(accessibleName(comment[0]), QStringLiteral("Comments"));
    EXPECT_EQ(accessibleName(comment[1]), QStringLiteral("Comments 2"));
    EXPECT_EQ(accessibleName(user[0]), QStringLiteral("User fields"));
    EXPECT_EQ(accessibleName(user[1]), QStringLiteral("User fields 2"));
}

namespace {

// What a screen reader reads as the name itself, without following a "labelled by" relation: on Linux's
// accessibility bus a combo box with no name of its own is read by its value.
QString spokenName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

}  // namespace

TEST(AccessibleNames, CombosListsAndSymbolButtonsAreNamedByWhatTheyServe) {
    QWidget owner;
    ui::installAccessibleNames(&owner);

    QWidget form;
    form.setWindowTitle(QStringLiteral("Work-Stations"));
    auto* grid = new QGridLayout(&form);
    // A combo box tied to its label by the form itself, showing a value.
    auto* rightLabel = new QLabel(QStringLiteral("&Inventory"), &form);
    auto* right = new QComboBox(&form);
    right->addItems({QStringLiteral("Full Access"), QStringLiteral("Read Only")});
    rightLabel->setBuddy(right);
    grid->addWidget(rightLabel, 0, 0);
    grid->addWidget(right, 0, 1);
    // A field with a "..." button after it, and a date field whose calendar button is its own.
    auto* picture = new QLineEdit(&form);
    auto* browse = new QPushButton(QStringLiteral("..."), &form);
    grid->addWidget(new QLabel(QStringLiteral("Picture File:"), &form), 1, 0);
    grid->addWidget(picture, 1, 1);
    grid->addWidget(browse, 1, 2);
    auto* due = new ui::TDateEdit(&form);
    grid->addWidget(new QLabel(QStringLiteral("Date &Due"), &form), 2, 0);
    grid->addWidget(due, 2, 1);
    // A list under its label, a list alone on a tab page, and a list with neither.
    auto* itemsLabel = new QLabel(QStringLiteral("Items:"), &form);
    auto* items = new QListWidget(&form);
    auto* column = new QVBoxLayout;
    column->addWidget(itemsLabel);
    column->addWidget(items);
    grid->addLayout(column, 3, 0, 1, 3);
    auto* tabs = new QTabWidget(&form);
    auto* page = new QWidget;
    auto* history = new QListWidget(page);
    (new QVBoxLayout(page))->addWidget(history);
    tabs->addTab(page, QStringLiteral("WO &History"));
    grid->addWidget(tabs, 4, 0, 1, 3);
    auto* plain = new QListWidget(&form);
    grid->addWidget(plain, 5, 0, 1, 3);

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    auto* calendar = due->findChild<QToolButton*>();
    ASSERT_NE(calendar, nullptr);
    const struct {
        const char* what;
        QWidget* widget;
        const char* name;
    } cases[] = {
        {"combo box by its label, not its value", right, "Inventory"},
        {"button after a field", browse, "Choose Picture File"},
        {"calendar button of a date field", calendar, "Choose Date Due"},
        {"list under its label", items, "Items"},
        {"list filling a tab page", history, "WO History"},
        {"list with nothing around it", plain, "Work-Stations"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(spokenName(c.widget), QString::fromUtf8(c.name));
    }
    EXPECT_EQ(rightLabel->buddy(), right);
}
