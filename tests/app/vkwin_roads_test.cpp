// The whole program as a technician meets it: the real main window on a new demonstration data
// directory, logged in, driven by its menu commands and the module windows' own buttons. Each test is
// one road from opening a module to closing its last window, checking what the user sees (the window
// list, captions) and what the tables hold, and failing on any warning Qt would print on the terminal.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "admin/frm_config.h"
#include "app/vkwin/vkwin_main_window.h"
#include "core/new_data_directory.h"
#include "core/startup.h"
#include "helpdesk/hd_browse.h"
#include "helpdesk/hd_detail.h"
#include "inventory/inv_browse.h"
#include "inventory/inv_detail.h"
#include "inventory/item_editor.h"
#include "inventory/product_catalogue.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/report/preview_window.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/grid.h"
#include "purchasing/po_browse.h"
#include "purchasing/po_detail.h"
#include "purchasing/po_item_editor.h"
#include "reports/graph_selector.h"
#include "reports/graph_viewer.h"
#include "reports/report_notebook.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_warnings.h"
#include "tests/support/scripted_messages.h"

namespace {

class VkwinRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
        core::NewDataDirectoryOptions options;
        options.administrator.login = QStringLiteral("ADMIN");
        options.administrator.password = QStringLiteral("secret");
        options.demo = true;
        core::createDataDirectory(dir_.path().toStdString(), options);
        QDir::setCurrent(dir_.path());
        core::prepareDataDirectory(core::withTrailingSeparator(dir_.path()));
        main_ = vkwin::makeMainWindow(tblStaf_, {QStringLiteral("ADMIN"), QStringLiteral("secret")});
        main_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
        main_->FormActivate();
        ASSERT_NE(main_->accessControl(), nullptr);
        settle();
    }

    void TearDown() override {
        if (main_) {
            main_->close();
            settle();
            vkwin::freeDataModules(*main_);
            main_.reset();
        }
        QDir::setCurrent(previous_);
        QStringList seen;
        for (const QString& w : warnings_.warnings())
            if (!isOffscreenNoise(w))
                seen << w;
        EXPECT_TRUE(seen.isEmpty()) << seen.join(QLatin1Char('\n')).toStdString();
    }

    // What only the offscreen platform says; a real display never does.
    static bool isOffscreenNoise(const QString& warning) {
        return warning.contains(QStringLiteral("does not support propagateSizeHints"));
    }

    static void settle() {
        QTest::qWait(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(1);
    }

    void command(const char* name) {
        QAction* item = main_->action(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        ASSERT_TRUE(item->isEnabled()) << name;
        item->trigger();
        settle();
    }

    // The window list as the Window menu shows it, without the "&n " prefixes.
    QStringList windowList() {
        QMenu* window = main_->findChild<QMenu*>(QStringLiteral("WindowMenu"));
        emit window->aboutToShow();
        QStringList entries;
        for (QAction* a : window->actions())
            if (a->isCheckable())
                entries << a->text().section(QLatin1Char(' '), 1);
        return entries;
    }

    template <class Form>
    Form* child() {
        for (QMdiSubWindow* sub : main_->mdiArea()->subWindowList())
            if (auto* form = qobject_cast<Form*>(sub->widget()))
                return form;
        return nullptr;
    }

    // One field of the record of `table` whose `key` field holds `value`, read from the file.
    QVariant stored(const char* table, const char* key, const QString& value, const char* field) {
        data::TTable t;
        t.setDatabaseName(dir_.path());
        t.setTableName(QString::fromLatin1(table));
        t.setReadOnly(true);
        t.open();
        for (t.first(); !t.eof(); t.next())
            if (t.fieldByName(QString::fromLatin1(key))->asString().trimmed() == value)
                return t.fieldByName(QString::fromLatin1(field))->value();
        return QStringLiteral("<no record %1>").arg(value);
    }

    QTemporaryDir dir_;
    QString previous_;
    QtWarningCatcher warnings_;
    data::TTable tblStaf_;
    std::unique_ptr<TfrmMainForm> main_;
};

}  // namespace

TEST_F(VkwinRoad, AWorkOrderIsAddedSavedReopenedAndCompleted) {
    command("HelpDesk1");
    auto* list = child<TfrmHDBrowse>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(windowList(), QStringList({list->windowTitle()}));

    list->btnAdd->click();
    settle();
    QPointer<TfrmHDDetail> detail = child<TfrmHDDetail>();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->windowTitle(), QStringLiteral("Edit Work Order #4"));
    EXPECT_EQ(windowList(), QStringList({list->windowTitle(), QStringLiteral("Edit Work Order #4")}));
    detail->btnSave->click();
    settle();
    EXPECT_FALSE(detail);
    EXPECT_EQ(windowList(), QStringList({list->windowTitle()}));
    EXPECT_EQ(stored("TASKS.DBF", "WO_NUM", QStringLiteral("4"), "OPENBY").toString().trimmed(),
              QStringLiteral("ADMIN"));

    // Reopened from the list, completed and saved: the order leaves the open orders for the closed ones.
    list->btnEdit->click();
    settle();
    detail = child<TfrmHDDetail>();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->windowTitle(), QStringLiteral("Edit Work Order #4"));
    detail->sbtnComplete->click();
    detail->btnSave->click();
    settle();
    EXPECT_FALSE(detail);
    EXPECT_TRUE(stored("TASKS.DBF", "WO_NUM", QStringLiteral("4"), "CLSDDATE").toDate().isValid());
    EXPECT_EQ(windowList(), QStringList({list->windowTitle()}));

    // The closed orders, chosen as an assistive tool chooses: the option is toggled, never clicked.
    EXPECT_EQ(windowList(), QStringList({QStringLiteral("Open Work Orders")}));
    QAccessibleInterface* closedOption = QAccessible::queryAccessibleInterface(list->optClosed);
    ASSERT_NE(closedOption, nullptr);
    ASSERT_NE(closedOption->actionInterface(), nullptr);
    closedOption->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle();
    EXPECT_TRUE(list->optClosed->isChecked());
    EXPECT_EQ(windowList(), QStringList({QStringLiteral("Closed Work Orders")}));

    // Cancel closes a reopened order as Save does.
    list->btnEdit->click();
    settle();
    detail = child<TfrmHDDetail>();
    ASSERT_TRUE(detail);
    detail->btnCancel->click();
    settle();
    EXPECT_FALSE(detail);

    list->btnClose->click();
    settle();
    EXPECT_TRUE(windowList().isEmpty());
    EXPECT_TRUE(main_->mdiArea()->subWindowList().isEmpty());
}

TEST_F(VkwinRoad, AWorkstationIsAddedWithAnItem) {
    command("Inventory1");
    auto* list = child<TfrmInvBrowse>();
    ASSERT_NE(list, nullptr);
    list->btnAdd->click();
    settle();
    QPointer<TfrmInvDetail> ws = child<TfrmInvDetail>();
    ASSERT_TRUE(ws);
    EXPECT_EQ(ws->windowTitle(), QStringLiteral("Work-Station #5 Information"));
    EXPECT_EQ(windowList(), QStringList({list->windowTitle(), ws->windowTitle()}));

    // An item from the catalogue's first product.
    {
        ModalDriver driver;
        driver
            .next<inventory::TfrmPickProduct>([](inventory::TfrmPickProduct& pick) {
                // The columns carry their captions, and the part numbers are in sight beside the names.
                auto* grid = pick.findChild<ui::TDBGrid*>(QStringLiteral("dbgComponents"));
                EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Product"));
                EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Part #"));
                EXPECT_LE(grid->columnViewportPosition(1) + grid->columnWidth(1), grid->viewport()->width());
                pick.btnOK->click();
            })
            .next<TfrmInvItemEditor>([](TfrmInvItemEditor& editor) { editor.btnOK->click(); });
        ws->btnAdd->click();
        settle();
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(ws->gridWSITEMS->model()->rowCount(), 1);
    ws->btnClose->click();  // "&Save"
    settle();
    EXPECT_FALSE(ws);
    EXPECT_EQ(windowList(), QStringList({list->windowTitle()}));
    EXPECT_EQ(stored("WORKSTAT.DBF", "WS_NUM", QStringLiteral("5"), "WS_NUM").toInt(), 5);
    EXPECT_EQ(stored("ITEM.DBF", "WS_NUM", QStringLiteral("5"), "WS_NUM").toInt(), 5);

    list->btnClose->click();
    settle();
    EXPECT_TRUE(main_->mdiArea()->subWindowList().isEmpty());
}

TEST_F(VkwinRoad, APurchaseOrderIsAddedWithALineAndReceived) {
    command("Purchasing1");
    auto* list = child<TfrmPOBrowse>();
    ASSERT_NE(list, nullptr);
    list->btnAdd->click();
    settle();
    QPointer<TfrmPODetail> po = child<TfrmPODetail>();
    ASSERT_TRUE(po);
    EXPECT_EQ(po->windowTitle(), QStringLiteral("Add Purchase Order"));
    po->editPONUM->setText(QStringLiteral("R100"));
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(po->editPONUM, &leave);
    settle();
    {
        ModalDriver driver;
        driver.next<inventory::TfrmPickProduct>([](inventory::TfrmPickProduct& pick) { pick.btnOK->click(); })
            .next<purchasing::TfrmPOItemEditor>([](purchasing::TfrmPOItemEditor& editor) { editor.btnOK->click(); });
        po->btnAddItem->click();
        settle();
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(po->dbgPOITEMS->model()->rowCount(), 1);
    EXPECT_EQ(po->dbgPOITEMS->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Part #"));
    po->btnReceived->click();
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("1 Items have been received to unassigned equipment"));
        po->btnClose->click();  // "&Save"
        settle();
    }
    EXPECT_FALSE(po);
    EXPECT_EQ(windowList(), QStringList({list->windowTitle()}));
    EXPECT_TRUE(stored("PURCHASE.DBF", "PONUM", QStringLiteral("R100"), "RECEIVED").toDate().isValid());
    EXPECT_EQ(stored("POITEM.DBF", "PONUM", QStringLiteral("R100"), "RECD").toInt(), 1);
    list->btnClose->click();
    settle();
    EXPECT_TRUE(main_->mdiArea()->subWindowList().isEmpty());
}

TEST_F(VkwinRoad, AGraphAReportPreviewAndTheConfigurationOpenAndClose) {
    command("VelkorGraphs1");
    auto* graphs = child<TfrmGraphs>();
    ASSERT_NE(graphs, nullptr);
    graphs->btnOK->click();
    settle();
    QPointer<TfrmGraphViewer> viewer = child<TfrmGraphViewer>();
    ASSERT_TRUE(viewer);
    viewer->btnClose->click();
    settle();
    EXPECT_FALSE(viewer);
    graphs->btnCancel->click();
    settle();
    EXPECT_TRUE(main_->mdiArea()->subWindowList().isEmpty());

    command("VelkorReports1");
    auto* reports = child<TfrmReportNotebook>();
    ASSERT_NE(reports, nullptr);
    reports->btnPreview->click();
    settle();
    QPointer<report::PreviewWindow> preview = main_->findChild<report::PreviewWindow*>();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->isWindow());
    EXPECT_FALSE(preview->windowTitle().isEmpty());
    const QRect available = preview->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(preview->geometry())) << preview->geometry().height();
    preview->close();
    settle();
    reports->btnQuit->click();
    settle();
    EXPECT_TRUE(main_->mdiArea()->subWindowList().isEmpty());

    {
        ModalDriver driver;
        driver.next<admin::TfrmConfig>([](admin::TfrmConfig& config) { config.btnCancel->click(); });
        command("ConfigureVelkor1");
        EXPECT_TRUE(driver.done());
    }
    EXPECT_TRUE(windowList().isEmpty());
}

namespace {

// The visible controls of `form` drawn smaller than they need for their text, and grids without
// room for one whole row; each named by class, object name and text, with its size and need.
QStringList squeezedControls(QWidget* form) {
    QStringList squeezed;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        QString text;
        QSize need;
        if (auto* grid = qobject_cast<QTableView*>(w)) {
            // A header and one row: less shows nothing a user can read.
            need = QSize(0, grid->horizontalHeader()->height() +
                                grid->verticalHeader()->defaultSectionSize() + 2 * grid->frameWidth());
        } else if (qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractSpinBox*>(w->parentWidget()) &&
                   !qobject_cast<QComboBox*>(w->parentWidget())) {
            need = QSize(0, w->minimumSizeHint().height());
            text = static_cast<QLineEdit*>(w)->text();
        } else if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) {
            need = QSize(0, w->minimumSizeHint().height());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (qobject_cast<QTabBar*>(w->parentWidget()))
                continue;  // the tab bar's own scroll buttons
            need = w->minimumSizeHint();
            text = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty())
                continue;
            need = label->wordWrap() ? QSize(0, label->fontMetrics().height()) : w->minimumSizeHint();
            text = label->text();
        } else {
            continue;
        }
        if (w->width() < need.width() || w->height() < need.height())
            squeezed << QStringLiteral("%1 %2 \"%3\": %4x%5, needs %6x%7")
                            .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text)
                            .arg(w->width())
                            .arg(w->height())
                            .arg(need.width())
                            .arg(need.height());
    }
    return squeezed;
}

// The visible entry fields and icon-only buttons of `form` that an assistive tool finds no name for.
QStringList unnamedControls(QWidget* form) {
    QStringList unnamed;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        const bool field = (qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w->parentWidget()) &&
                            !qobject_cast<QAbstractSpinBox*>(w->parentWidget())) ||
                           qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w);
        auto* button = qobject_cast<QAbstractButton*>(w);
        const bool iconOnly = button && button->text().isEmpty() && !button->icon().isNull() &&
                              !qobject_cast<QTabBar*>(w->parentWidget());
        if (!field && !iconOnly)
            continue;
        // A field is named by the label tied to it (a "labelled by" relation) or a name of its own.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
        const bool named = accessible && (!w->accessibleName().isEmpty() ||
                                          (field && !accessible->relations(QAccessible::Label).isEmpty()) ||
                                          (iconOnly && !accessible->text(QAccessible::Name).isEmpty()));
        if (!named)
            unnamed << QStringLiteral("%1 %2 in %3 %4 at %5,%6")
                           .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                                QString::fromLatin1(w->parentWidget()->metaObject()->className()),
                                w->parentWidget()->objectName())
                           .arg(w->x())
                           .arg(w->y());
    }
    return unnamed;
}

}  // namespace

TEST_F(VkwinRoad, EveryWindowOpensReadableAndNamed) {
    auto check = [](QWidget* form) {
        ASSERT_NE(form, nullptr);
        SCOPED_TRACE(form->windowTitle().toStdString());
        const QStringList squeezed = squeezedControls(form);
        EXPECT_TRUE(squeezed.isEmpty()) << squeezed.join(QLatin1Char('\n')).toStdString();
        const QStringList unnamed = unnamedControls(form);
        EXPECT_TRUE(unnamed.isEmpty())
            << "no accessible name: " << unnamed.join(QLatin1Char('\n')).toStdString();
    };

    command("HelpDesk1");
    auto* hd = child<TfrmHDBrowse>();
    check(hd);
    hd->btnAdd->click();
    settle();
    check(child<TfrmHDDetail>());
    child<TfrmHDDetail>()->btnCancel->click();
    settle();
    hd->btnClose->click();
    settle();

    command("Inventory1");
    auto* inv = child<TfrmInvBrowse>();
    check(inv);
    inv->btnEdit->click();
    settle();
    check(child<TfrmInvDetail>());
    child<TfrmInvDetail>()->btnCancel->click();
    settle();
    inv->btnClose->click();
    settle();

    command("Purchasing1");
    auto* po = child<TfrmPOBrowse>();
    check(po);
    po->btnAdd->click();
    settle();
    check(child<TfrmPODetail>());
    child<TfrmPODetail>()->btnCancel->click();
    settle();
    po->btnClose->click();
    settle();

    command("VelkorReports1");
    check(child<TfrmReportNotebook>());
    child<TfrmReportNotebook>()->btnQuit->click();
    settle();
    command("VelkorGraphs1");
    check(child<TfrmGraphs>());
    child<TfrmGraphs>()->btnOK->click();
    settle();
    check(child<TfrmGraphViewer>());
    main_->mdiArea()->closeAllSubWindows();
    settle();
    EXPECT_TRUE(main_->mdiArea()->subWindowList().isEmpty());
}
