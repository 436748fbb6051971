// The main roads of the program, each from opening a module to closing its last window, checking what
// the user sees (the window list, captions) and what the tables hold.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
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
#include "admin/frm_reindex.h"
#include "admin/frm_upgrade.h"
#include "app/vkwin/vkwin_main_window.h"
#include "core/new_data_directory.h"
#include "core/progress_dlg.h"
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
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"
#include "purchasing/po_browse.h"
#include "purchasing/po_detail.h"
#include "purchasing/po_item_editor.h"
#include "reports/graph_selector.h"
#include "reports/graph_viewer.h"
#include "reports/report_notebook.h"
#include "tests/app/vkwin_fixture.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scripted_messages.h"

namespace {

using VkwinRoad = VkwinFixture;

}  // namespace

// The work-order road: the help-desk list opens alone, Add opens order 4 beside it, and after each
// step the test checks both the window list and the row stored under WO_NUM 4.
TEST_F(VkwinRoad, AWorkOrderIsAddedSavedReopenedAndCompleted) {
    command("HelpDesk1");
    auto* list = child<TfrmHDBrowse>();
    ASSERT_NE(list, nullptr);
    // The window list holds just the list's caption, so no other child window is open yet.
    EXPECT_EQ(windowList(), QStringList({list->windowTitle()}));

    list->btnAdd->click();
    // Every click is followed by settle() before anything is checked, so the windows the click
    // opens or closes are in place when the test looks for them.
    settle();
    // A QPointer turns null once its widget is deleted, which is how EXPECT_FALSE(detail) later
    // proves that Save destroyed the window rather than only hiding it.
    QPointer<TfrmHDDetail> detail = child<TfrmHDDetail>();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->windowTitle(), QStringLiteral("Edit Work Order #4"));
    // While the order is open, its caption follows the list's in the window list.
    EXPECT_EQ(windowList(), QStringList({list->windowTitle(), QStringLiteral("Edit Work Order #4")}));
    detail->btnSave->click();
    settle();
    EXPECT_FALSE(detail);
    EXPECT_EQ(windowList(), QStringList({list->windowTitle()}));
    // The saved row is found by its WO_NUM text "4", and its OPENBY is compared after trimming the
    // field's padding.
    EXPECT_EQ(stored("TASKS.DBF", "WO_NUM", QStringLiteral("4"), "OPENBY").toString().trimmed(),
              QStringLiteral("ADMIN"));

    // Reopened from the list, completed and saved: the order leaves the open orders for the closed ones.
    list->btnEdit->click();
    settle();
    detail = child<TfrmHDDetail>();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->windowTitle(), QStringLiteral("Edit Work Order #4"));
    // Complete is pressed before Save so that Save stores the closing date that the check below
    // expects.
    detail->sbtnComplete->click();
    detail->btnSave->click();
    settle();
    EXPECT_FALSE(detail);
    // A valid CLSDDATE is the sign that the order moved from the open orders to the closed ones.
    EXPECT_TRUE(stored("TASKS.DBF", "WO_NUM", QStringLiteral("4"), "CLSDDATE").toDate().isValid());
    EXPECT_EQ(windowList(), QStringList({list->windowTitle()}));

    // The closed orders, chosen as an assistive tool chooses: the option is toggled, never clicked.
    EXPECT_EQ(windowList(), QStringList({QStringLiteral("Open Work Orders")}));
    // The radio button's accessible interface and its action interface are both asserted first, so
    // a missing one fails the test instead of crashing it.
    QAccessibleInterface* closedOption = QAccessible::queryAccessibleInterface(list->optClosed);
    ASSERT_NE(closedOption, nullptr);
    ASSERT_NE(closedOption->actionInterface(), nullptr);
    closedOption->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle();
    EXPECT_TRUE(list->optClosed->isChecked());
    // The list's caption follows the toggle, so the window list now shows the closed orders.
    EXPECT_EQ(windowList(), QStringList({QStringLiteral("Closed Work Orders")}));

    // Cancel closes a reopened order as Save does.
    list->btnEdit->click();
    settle();
    detail = child<TfrmHDDetail>();
    ASSERT_TRUE(detail);
    detail->btnCancel->click();
    settle();
    EXPECT_FALSE(detail);

    // Closing the last list leaves both the window list and the MDI area's sub-window list empty.
    list->btnClose->click();
    settle();
    EXPECT_TRUE(windowList().isEmpty());
    EXPECT_TRUE(main_->mdiArea()->subWindowList().isEmpty());
}

// The workstation road: Add opens workstation 5, one item is added through two modal dialogs, and
// Save writes a WORKSTAT row and an ITEM row that both carry WS_NUM 5.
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
        // The driver is given the dialogs one Add click brings up, in the order they appear, each
        // with what to do inside it; done() is checked once the click has settled.
        ModalDriver driver;
        driver
            .next<inventory::TfrmPickProduct>([](inventory::TfrmPickProduct& pick) {
                // The columns carry their captions, and the part numbers are in sight beside the names.
                auto* grid = pick.findChild<ui::TDBGrid*>(QStringLiteral("dbgComponents"));
                EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Product"));
                EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Part #"));
                // The right edge of column 1 is its viewport x plus its width; for example a
                // 300-pixel Product column and a 120-pixel Part # column fit a 420-pixel viewport
                // but not a 400-pixel one.
                EXPECT_LE(grid->columnViewportPosition(1) + grid->columnWidth(1), grid->viewport()->width());
                pick.btnOK->click();
            })
            .next<TfrmInvItemEditor>([](TfrmInvItemEditor& editor) { editor.btnOK->click(); });
        // The click comes after the driver is set up, because both dialogs open inside this click.
        ws->btnAdd->click();
        settle();
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(ws->gridWSITEMS->model()->rowCount(), 1);
    // On this window btnClose carries the Save caption, so this click saves and closes.
    ws->btnClose->click();  // "&Save"
    settle();
    EXPECT_FALSE(ws);
    EXPECT_EQ(windowList(), QStringList({list->windowTitle()}));
    EXPECT_EQ(stored("WORKSTAT.DBF", "WS_NUM", QStringLiteral("5"), "WS_NUM").toInt(), 5);
    // Reading WS_NUM back from the ITEM row proves that the added item was stored under the new
    // workstation's number.
    EXPECT_EQ(stored("ITEM.DBF", "WS_NUM", QStringLiteral("5"), "WS_NUM").toInt(), 5);

    list->btnClose->click();
    settle();
    EXPECT_TRUE(main_->mdiArea()->subWindowList().isEmpty());
}

// The purchase-order road: a new order R100 gets one line from the catalogue, is marked received
// and saved, and both PURCHASE and POITEM show the receipt.
TEST_F(VkwinRoad, APurchaseOrderIsAddedWithALineAndReceived) {
    command("Purchasing1");
    auto* list = child<TfrmPOBrowse>();
    ASSERT_NE(list, nullptr);
    list->btnAdd->click();
    settle();
    QPointer<TfrmPODetail> po = child<TfrmPODetail>();
    ASSERT_TRUE(po);
    EXPECT_EQ(po->windowTitle(), QStringLiteral("Add Purchase Order"));
    // Setting the text from code does not move the focus, so a tab-reason FocusOut is sent by hand
    // to run what the field does when the user leaves it.
    po->editPONUM->setText(QStringLiteral("R100"));
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(po->editPONUM, &leave);
    settle();
    {
        ModalDriver driver;
        // The product picker comes first and the purchase-order item editor second; both are
        // accepted with OK.
        driver.next<inventory::TfrmPickProduct>([](inventory::TfrmPickProduct& pick) { pick.btnOK->click(); })
            .next<purchasing::TfrmPOItemEditor>(
                [](purchasing::TfrmPOItemEditor& editor) { editor.btnOK->click(); });
        po->btnAddItem->click();
        settle();
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(po->dbgPOITEMS->model()->rowCount(), 1);
    // The line grid shows the part number in its second column, as the product picker's grid does.
    EXPECT_EQ(po->dbgPOITEMS->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Part #"));
    // Received is pressed before Save so that Save stores the receipt and reports it.
    po->btnReceived->click();
    {
        // The message Save shows is expected by its text, and the object lives only for the Save
        // click.
        ScriptedMessages messages;
        messages.expect(QStringLiteral("1 Items have been received to unassigned equipment"));
        po->btnClose->click();  // "&Save"
        settle();
    }
    EXPECT_FALSE(po);
    EXPECT_EQ(windowList(), QStringList({list->windowTitle()}));
    EXPECT_TRUE(stored("PURCHASE.DBF", "PONUM", QStringLiteral("R100"), "RECEIVED").toDate().isValid());
    // RECD on the single line of R100 holds the one received item that the message counted.
    EXPECT_EQ(stored("POITEM.DBF", "PONUM", QStringLiteral("R100"), "RECD").toInt(), 1);
    list->btnClose->click();
    settle();
    EXPECT_TRUE(main_->mdiArea()->subWindowList().isEmpty());
}

// The graph viewer, the report preview and the configuration dialog each open and close, and each
// leaves no child window behind.
TEST_F(VkwinRoad, AGraphAReportPreviewAndTheConfigurationOpenAndClose) {
    command("VelkorGraphs1");
    auto* graphs = child<TfrmGraphs>();
    ASSERT_NE(graphs, nullptr);
    // OK in the graph selector opens the viewer, while the selector stays open until Cancel.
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
    // The preview is looked up among the main window's descendants, yet it must be a top-level
    // window of its own rather than an MDI child.
    QPointer<report::PreviewWindow> preview = main_->findChild<report::PreviewWindow*>();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->isWindow());
    EXPECT_FALSE(preview->windowTitle().isEmpty());
    const QRect available = preview->screen()->availableGeometry();
    // The whole preview frame must lie inside the screen's available area; on failure its height
    // is printed.
    EXPECT_TRUE(available.contains(preview->geometry())) << preview->geometry().height();
    preview->close();
    settle();
    reports->btnQuit->click();
    settle();
    EXPECT_TRUE(main_->mdiArea()->subWindowList().isEmpty());

    {
        ModalDriver driver;
        // The configuration dialog is modal and opens inside the command, so the driver is set up
        // before the command runs.
        driver.next<admin::TfrmConfig>([](admin::TfrmConfig& config) { config.btnCancel->click(); });
        command("ConfigureVelkor1");
        EXPECT_TRUE(driver.done());
    }
    EXPECT_TRUE(windowList().isEmpty());
}

TEST_F(VkwinRoad, CloseAllTakesEveryListWithTheRecordOpenFromIt) {
    // Each list hides itself while one of its records is open; Close All closes the list first.
    command("HelpDesk1");
    // Each module's list opens a record window, leaving three lists hidden behind three record
    // windows when Close All runs.
    child<TfrmHDBrowse>()->btnEdit->click();
    settle();
    command("Inventory1");
    child<TfrmInvBrowse>()->btnEdit->click();
    settle();
    command("Purchasing1");
    child<TfrmPOBrowse>()->btnAdd->click();
    settle();
    ASSERT_NE(child<TfrmHDDetail>(), nullptr);
    ASSERT_NE(child<TfrmInvDetail>(), nullptr);
    ASSERT_NE(child<TfrmPODetail>(), nullptr);
    // Close All must empty the MDI area and the window list in one command, hidden lists included.
    command("CloseAll1");
    EXPECT_TRUE(main_->mdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(windowList().isEmpty());
}

// A screen reader's "activate" on Save while a field's question is open: the press waits for the
// answer, so nothing is saved and no window goes under the question; then Save acts on what the
// answer settled.
TEST_F(VkwinRoad, SaveActivatedWhileAFieldAsksWaitsForTheAnswer) {
    command("HelpDesk1");
    auto* list = child<TfrmHDBrowse>();
    ASSERT_NE(list, nullptr);
    // Each case holds the text typed into PRIORITY, the answer given to the question, and the
    // value expected once Save has acted.
    struct Case {
        QString typed;
        ui::MsgButton answer;
        QString saved;  // PRIORITY once Save has acted
    };
    // The cases run in order: Yes keeps "9 - Whenever", and the No case then expects the value the
    // first case saved, so reordering them changes what the second one expects.
    const Case cases[] = {
        {QStringLiteral("9 - Whenever"), ui::mbYes, QStringLiteral("9 - Whenever")},
        {QStringLiteral("8 - Someday"), ui::mbNo, QStringLiteral("9 - Whenever")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        list->btnEdit->click();
        settle();
        QPointer<TfrmHDDetail> detail = child<TfrmHDDetail>();
        ASSERT_TRUE(detail);
        // OpenedNumber is the WO_NUM key used both to read the value before the edit and to read
        // it afterwards.
        const QString number = QString::number(detail->OpenedNumber);
        const QVariant before = stored("TASKS.DBF", "WO_NUM", number, "PRIORITY");
        detail->cboPriority->setFocus();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && detail->isAncestorOf(focus));
        // Ctrl+A selects what the field holds so that the typed text replaces it instead of adding
        // to it.
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focus, c.typed);

        int questions = 0;
        bool windowStayed = false;
        QVariant storedMeanwhile;
        // The responder stands in for the message box: while the question is open it presses Save
        // through accessibility, waits 400 ms, records whether the window is still showing and
        // what is stored, then gives the case's answer. The previous responder is put back
        // afterwards.
        const ui::MessageResponder previous = ui::setMessageResponder([&](const ui::MessageRequest& asked) {
            ++questions;
            EXPECT_TRUE(asked.text.contains(QStringLiteral("This Item is not part of your file")))
                << asked.text.toStdString();
            QAccessibleInterface* save = QAccessible::queryAccessibleInterface(detail->btnSave);
            if (save && save->actionInterface())
                save->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QTest::qWait(400);  // the user reads the question
            windowStayed = !detail.isNull() && detail->isVisible();
            storedMeanwhile = stored("TASKS.DBF", "WO_NUM", number, "PRIORITY");
            return c.answer;
        });
        // Tab leaves the priority field, and leaving it with an unknown value raises the question.
        QTest::keyClick(focus, Qt::Key_Tab);
        QTest::qWait(400);
        settle();
        ui::setMessageResponder(previous);

        // Exactly one question is expected, so the press on Save made during the question must not
        // raise a second one.
        EXPECT_EQ(questions, 1);
        EXPECT_TRUE(windowStayed);
        EXPECT_EQ(storedMeanwhile, before) << "nothing saved under the question";
        EXPECT_FALSE(detail) << "Save acted once the question was answered";
        EXPECT_EQ(stored("TASKS.DBF", "WO_NUM", number, "PRIORITY").toString().trimmed(), c.saved);
        // If Save did not close the window, Cancel closes it so that the next case starts from the
        // list.
        if (detail) {
            detail->btnCancel->click();
            settle();
        }
    }
}

namespace {

// Types `text` over what the field holds, as a person does, leaving the focus in it.
void typeOver(QWidget* field, const QString& text) {
    // The focus widget can be an inner part of the field, such as a combo box's line edit, so the
    // keys go to whatever actually holds the focus.
    field->setFocus();
    QWidget* focus = QApplication::focusWidget();
    // An ASSERT inside a void helper returns from the helper only, and the calling test carries
    // on.
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focus, text);
}

// File > Exit by keys: Alt+F, then X in the menu.
void exitByKeys() {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_F, Qt::AltModifier);
    // Alt+F opens the File menu as a popup, which becomes the widget that receives the X.
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_NE(menu, nullptr) << "the File menu";
    QTest::keyClick(menu, Qt::Key_X);
}

}  // namespace

// Exit with typed work in a work order, a workstation and a new purchase order: each window holding
// changes is named in turn and the user chooses. Cancel stays with every window and its typing; Yes
// saves; No lets the changes go; the program then ends.
TEST_F(VkwinRoad, ExitNamesEveryWindowHoldingTypedWork) {
    // Three windows hold typed work: an edited work order, an edited workstation, and a new
    // purchase order R200.
    command("HelpDesk1");
    child<TfrmHDBrowse>()->btnEdit->click();
    settle();
    QPointer<TfrmHDDetail> order = child<TfrmHDDetail>();
    ASSERT_TRUE(order);
    const QString woNumber = QString::number(order->OpenedNumber);
    typeOver(order->dbeTask, QStringLiteral("Printer replaced"));

    command("Inventory1");
    child<TfrmInvBrowse>()->btnEdit->click();
    settle();
    QPointer<TfrmInvDetail> ws = child<TfrmInvDetail>();
    ASSERT_TRUE(ws);
    // The workstation's number is read from the window so the expected question text and the later
    // lookup both use it.
    const QString wsNumber = QString::number(ws->currentNumber());
    typeOver(ws->editName, QStringLiteral("Sam Rivers"));

    command("Purchasing1");
    child<TfrmPOBrowse>()->btnAdd->click();
    settle();
    QPointer<TfrmPODetail> po = child<TfrmPODetail>();
    ASSERT_TRUE(po);
    typeOver(po->editPONUM, QStringLiteral("R200"));

    {
        // Only the work order's question is scripted for the first Exit, and it is answered with
        // Cancel.
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Save the changes to Work Order #") + woNumber + QLatin1Char('?'),
                        ui::mbCancel);
        exitByKeys();
        settle();
        EXPECT_TRUE(messages.allAnswered());
    }
    EXPECT_TRUE(main_->isVisible());
    ASSERT_TRUE(order && ws && po) << "Cancel keeps every window";
    EXPECT_EQ(order->dbeTask->text(), QStringLiteral("Printer replaced"));
    // Cancel must leave the typed task unsaved in TASKS.
    EXPECT_NE(stored("TASKS.DBF", "WO_NUM", woNumber, "TASK").toString().trimmed(),
              QStringLiteral("Printer replaced"));

    // Back in the window (the offscreen platform leaves the closed menu active), the user exits again.
    QApplication::setActiveWindow(main_.get());
    // exitByKeys needs a focus widget inside the main window to send Alt+F to.
    po->editPONUM->setFocus();

    {
        ScriptedMessages messages;
        // The questions come in the order the windows were opened: Yes saves the work order and
        // the workstation, No drops the new purchase order.
        messages.expect(QStringLiteral("Save the changes to Work Order #") + woNumber + QLatin1Char('?'), ui::mbYes)
            .expect(QStringLiteral("Save the changes to Work-Station #") + wsNumber + QLatin1Char('?'), ui::mbYes)
            .expect(QStringLiteral("Save the changes to Purchase Order #R200?"), ui::mbNo);
        exitByKeys();
        settle();
        EXPECT_TRUE(messages.allAnswered());
    }
    EXPECT_FALSE(main_->isVisible()) << "the program ends";
    EXPECT_EQ(stored("TASKS.DBF", "WO_NUM", woNumber, "TASK").toString().trimmed(), QStringLiteral("Printer replaced"));
    EXPECT_EQ(stored("WORKSTAT.DBF", "WS_NUM", wsNumber, "NAME").toString().trimmed(), QStringLiteral("Sam Rivers"));
    // The expected text is what stored() returns when no row has the key, so the dropped order
    // left no row at all.
    EXPECT_EQ(stored("PURCHASE.DBF", "PONUM", QStringLiteral("R200"), "PONUM").toString(),
              QStringLiteral("<no record R200>"));
}

// A window whose work must not stop halfway (a progress window, a reindex or an upgrade under way)
// answers Exit's question before any window closes: the exit is refused and every window stays.
TEST_F(VkwinRoad, ExitWaitsForWorkThatCannotStopHalfway) {
    command("HelpDesk1");
    QPointer<TfrmHDBrowse> list = child<TfrmHDBrowse>();
    ASSERT_TRUE(list);
    // Each maker builds one of the three working dialogs with the main window as its owner.
    const std::vector<std::pair<const char*, std::function<QDialog*(QWidget*)>>> windows = {
        {"progress", [](QWidget* owner) { return new core::TProgressDlg(owner); }},
        {"reindex", [](QWidget* owner) { return new admin::TfrmReIndex(owner); }},
        {"upgrade", [](QWidget* owner) { return new admin::TfrmUpgrade(owner); }},
    };
    for (const auto& [name, make] : windows) {
        SCOPED_TRACE(name);
        // The unique_ptr deletes the dialog at the end of each pass, before the next kind is
        // tried.
        std::unique_ptr<QDialog> working(make(main_.get()));
        working->show();
        settle();
        // A close request on the main window, which the working dialog must refuse.
        main_->close();
        settle();
        EXPECT_TRUE(main_->isVisible());
        // The list surviving shows the refusal came before any window was closed.
        EXPECT_TRUE(list) << "no window closed before the one that refused";
        EXPECT_TRUE(working->isVisible());
    }
}
