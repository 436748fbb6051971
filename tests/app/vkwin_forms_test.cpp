// Every form of the program opened as a user opens it, on the demonstration data, at the size it
// opens with: no visible control may be drawn smaller than its text needs, and every entry field
// must be named for assistive tools. Each case reaches its forms by the menu commands and buttons a
// user would press; the modal dialogs are checked as they come up and then cancelled, and the windows
// left open are checked and closed.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <functional>

#include "admin/frm_upgrade.h"
#include "core/access_control.h"
#include "core/file_editor.h"
#include "core/login.h"
#include "core/progress_dlg.h"
#include "core/splash.h"
#include "platform/ui/message_box.h"
#include "purchasing/po_detail.h"
#include "reports/report_date_filter.h"
#include "tests/app/form_checks.h"
#include "tests/app/vkwin_fixture.h"

namespace {

// One road to one or more forms: `open` presses what a user presses; `forms` are the classes the
// road must have shown; `answer` may close a modal dialog its own way (true when it did), to go on
// to the form behind it.
struct FormCase {
    // Passed to SCOPED_TRACE, so a failure names its case.
    const char* name;
    std::function<void()> open;
    // Compared with the class names check records, which carry no namespace. An empty list expects
    // nothing, so the case only checks whatever comes up.
    QStringList forms;
    // Returning false leaves the dialog for the poll to cancel. Returning true means the answer
    // closed the dialog itself or wants it left working.
    std::function<bool(QWidget&)> answer = {};
    // A message the road ends in (a window that shows only while it works); the windows up while it is
    // shown are checked.
    QString message = {};
};

// A modal answer that presses "OK" on each dialog of the classes named, and cancels the others.
std::function<bool(QWidget&)> okOn(const QStringList& classes);

// The class name without its namespace, as the cases name forms.
QString className(const QMetaObject* meta) {
    // Keeps the part after the last "::": "admin::TfrmUpgrade" gives "TfrmUpgrade", and a name
    // without a namespace is kept whole.
    return QString::fromLatin1(meta->className()).section(QStringLiteral("::"), -1);
}

// Walks the superclass chain, so a name matches the object's own class or any base; "QDialog"
// matches every dialog class.
bool isA(const QObject& object, const char* name) {
    for (const QMetaObject* meta = object.metaObject(); meta; meta = meta->superClass())
        if (className(meta) == QLatin1String(name))
            return true;
    return false;
}

// Presses the button of `form` with that caption (its "&" left out), tool tip (a button showing only an
// icon) or object name.
void click(QWidget* form, const char* button) {
    ASSERT_NE(form, nullptr) << button;
    QAbstractButton* b = nullptr;
    // The order of findChildren decides. The first candidate that matches is kept, whether by
    // object name, by caption with every "&" removed ("&Edit" gives "Edit"), or by the tool tip of
    // a captionless button.
    for (QAbstractButton* candidate : form->findChildren<QAbstractButton*>())
        if (candidate->objectName() == QLatin1String(button) ||
            candidate->text().remove(QLatin1Char('&')) == QLatin1String(button) ||
            (candidate->text().isEmpty() && candidate->toolTip() == QLatin1String(button)))
            b = b ? b : candidate;
    // A failed ASSERT returns from click, so nothing is pressed when the button is missing or
    // disabled.
    ASSERT_NE(b, nullptr) << formName(form).toStdString() << " has no " << button;
    ASSERT_TRUE(b->isEnabled()) << formName(form).toStdString() << ": " << button << " disabled";
    // The click runs its handlers at once. If a handler runs a modal dialog, click returns only
    // after the poll in checkForms has answered or cancelled that dialog.
    b->click();
}

void trigger(QWidget* form, const char* action) {
    ASSERT_NE(form, nullptr) << action;
    // The action is looked up by object name among all descendants of form.
    auto* a = form->findChild<QAction*>(QString::fromLatin1(action));
    ASSERT_NE(a, nullptr) << formName(form).toStdString() << " has no " << action;
    a->trigger();
}

// The edit of `form` an assistive tool calls `name`.
QLineEdit* fieldNamed(QWidget* form, const char* name) {
    for (QLineEdit* edit : form->findChildren<QLineEdit*>()) {
        // The name comes from the accessibility interface, so an edit is found only if its naming
        // works for an assistive tool. The first match wins, and the result is null when none
        // matches.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
        if (accessible && accessible->text(QAccessible::Name) == QLatin1String(name))
            return edit;
    }
    return nullptr;
}

std::function<bool(QWidget&)> okOn(const QStringList& classes) {
    // The class list is captured by value because the answer outlives the call. A dialog of any
    // other class gets false, and the poll cancels it.
    return [classes](QWidget& modal) {
        for (const QString& name : classes)
            if (isA(modal, name.toLatin1().constData())) {
                click(&modal, "OK");
                return true;
            }
        return false;
    };
}

class VkwinForms : public VkwinFixture {
protected:
    // The form of class `name` open now: a child window's, a modal dialog, or a window of its own.
    QWidget* form(const char* name) {
        // Child windows are searched first, then visible top-level windows, where modal dialogs
        // and windows of their own appear. The first window whose class or a base is name wins.
        for (QMdiSubWindow* sub : main_->mdiArea()->subWindowList())
            if (sub->widget() && isA(*sub->widget(), name))
                return sub->widget();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && isA(*w, name))
                return w;
        return nullptr;
    }

    // Checks `window` as it is now, once per case; for the rare window that shows only while the
    // program works (a case's `open` may call it from inside that work).
    void check(QWidget* window) {
        // checked_ holds pointers, so a window is measured once per case even when the poll, the
        // message responder and the final sweep all reach it.
        if (checked_.contains(window))
            return;
        checked_ << window;
        QCoreApplication::sendPostedEvents();  // the layouts settle before they are measured
        problems_ << formProblems(window);
        // seen_ is what the case's forms list is checked against.
        seen_ << className(window->metaObject());
    }

    // Runs each case: every form it shows is checked, the modal ones as they come up (then answered,
    // or cancelled), the others once `open` is done (then closed).
    void checkForms(const std::vector<FormCase>& cases) {
        for (const FormCase& c : cases) {
            SCOPED_TRACE(c.name);
            // Every case starts from empty lists, so its problems and seen forms belong to it
            // alone.
            problems_.clear();
            seen_.clear();
            checked_.clear();
            // Windows that were up before the case are neither checked nor closed by it.
            const QSet<QWidget*> before = visibleWindows();
            {
                // guard is the context of every poll timer. Destroying it at the end of the block
                // drops the timer still pending, which ends the poll.
                QObject guard;
                // poll re-arms itself through a reference to itself. That reference stays valid
                // because no timer tied to guard can fire once the block has ended.
                std::function<void()> poll = [&] {
                    QTimer::singleShot(5, &guard, poll);  // armed first: an answer may open the next dialog
                    QWidget* modal = QApplication::activeModalWidget();
                    // A modal already checked is skipped, so a dialog that is still closing is not
                    // answered twice.
                    if (!modal || !modal->isVisible() || checked_.contains(modal))
                        return;
                    check(modal);
                    if (c.answer && c.answer(*modal))
                        return;
                    // A QDialog is rejected as its Cancel button would reject it; any other modal
                    // widget is simply closed.
                    if (auto* dialog = qobject_cast<QDialog*>(modal))
                        dialog->reject();
                    else
                        modal->close();
                };
                // The first poll is queued at 0 ms so that it runs inside whatever event loop open
                // enters, including a modal dialog's own loop.
                QTimer::singleShot(0, &guard, poll);
                ui::MessageResponder previous;
                // The responder is swapped only for a case that expects a message, and put back
                // afterwards. While the message is up, the windows opened since before are
                // checked, and the message is answered OK.
                if (!c.message.isEmpty())
                    previous = ui::setMessageResponder([&](const ui::MessageRequest& request) {
                        EXPECT_TRUE(request.text.contains(c.message)) << request.text.toStdString();
                        for (QWidget* w : visibleWindows() - before)
                            check(w);
                        return ui::mbOK;
                    });
                // Both open and the settle after it run with the poll armed, so modals shown
                // during either are handled.
                c.open();
                settle();
                if (!c.message.isEmpty())
                    ui::setMessageResponder(previous);
            }
            // The poll has stopped by now. The windows left open are not modal, and they are
            // checked here.
            for (QWidget* w : visibleWindows() - before)
                check(w);
            for (const QString& expected : c.forms)
                EXPECT_TRUE(seen_.contains(expected)) << expected.toStdString() << " never opened; saw "
                                                      << seen_.join(QStringLiteral(", ")).toStdString();
            // All problems of the case are reported in one failure, one line each.
            EXPECT_TRUE(problems_.isEmpty()) << problems_.join(QLatin1Char('\n')).toStdString();
            // A window counts as closed when it was deleted (its QPointer is null) or is hidden.
            closeAllBut(before, [](const QPointer<QWidget>& window) {
                EXPECT_TRUE(!window || !window->isVisible())
                    << formName(window).toStdString() << " did not close";
            });
        }
    }

private:
    // Problem lines of the current case.
    QStringList problems_;
    // Class names of the windows checked in the current case.
    QStringList seen_;
    // Windows already checked in the current case.
    QSet<QWidget*> checked_;
};

}  // namespace

TEST_F(VkwinForms, HelpDeskFormsAreReadableAndNamed) {
    auto browse = [this] { return form("TfrmHDBrowse"); };
    // Opens the work-order list, presses Edit and settles so the detail window is up before it is
    // looked for.
    auto order = [this, browse] {
        command("HelpDesk1");
        click(browse(), "Edit");
        settle();
        return form("TfrmHDDetail");
    };
    checkForms({
        {"work-order list", [this] { command("HelpDesk1"); }, {"TfrmHDBrowse"}},
        {"work-order window, every page", [order] { order(); }, {"TfrmHDDetail"}},
        {"new work order",
         [this, browse] {
             command("HelpDesk1");
             click(browse(), "Add");
         },
         {"TfrmHDDetail"}},
        {"work-order filter",
         [this, browse] {
             command("HelpDesk1");
             click(browse(), "Filter");
         },
         {"TfrmHDFilterDlg"}},
        {"work-order find",
         [this, browse] {
             command("HelpDesk1");
             click(browse(), "Find");
         },
         {"QInputDialog"}},
        {"help-desk statistics",
         [this, browse] {
             command("HelpDesk1");
             click(browse(), "btnQuickStat");
         },
         {"TfrmQuickStat"}},
        {"solutions", [order] { click(order(), "btnSolutions"); }, {"TfrmSolutions"}},
        {"new solution",
         [order] { click(order(), "btnSolutions"); },
         {"TfrmSolutions", "TfrmNewSolution"},
         [](QWidget& w) {
             // On the solutions dialog, BitBtn2 is pressed and the case expects the new-solution
             // dialog from it. The poll checks and cancels that dialog inside the click. Returning
             // false then lets the poll cancel the solutions dialog too.
             if (!isA(w, "TfrmSolutions"))
                 return false;
             click(&w, "BitBtn2");
             return false;
         }},
        {"items of the work-station", [order] { click(order(), "btnView"); }, {"TfrmItemViewer"}},
        {"beeper", [order] { trigger(order(), "Beeper1"); }, {"TfrmBeeperPage"}},
        {"alpha pager", [order] { trigger(order(), "AlphaPager1"); }, {"TfrmAlphaPage"}},
        {"network message", [order] { trigger(order(), "NetworkMessage1"); }, {"TfrmNetSend"}},
    });
}

TEST_F(VkwinForms, InventoryFormsAreReadableAndNamed) {
    auto browse = [this] { return form("TfrmInvBrowse"); };
    // Follows the same road as the work orders: the list, its Edit button, then the work-station
    // window.
    auto station = [this, browse] {
        command("Inventory1");
        click(browse(), "Edit");
        settle();
        return form("TfrmInvDetail");
    };
    auto softwareList = [this] {
        command("AuditedSoftwareList1");
        return form("TfrmSoftList");
    };
    checkForms({
        {"work-station list", [this] { command("Inventory1"); }, {"TfrmInvBrowse"}},
        {"work-station window, every page", [station] { station(); }, {"TfrmInvDetail"}},
        {"work-station filter",
         [this, browse] {
             command("Inventory1");
             click(browse(), "Filter");
         },
         {"TfrmInvFilterDlg"}},
        {"work-station find",
         [this, browse] {
             command("Inventory1");
             click(browse(), "Find");
         },
         {"TfrmInvFind"}},
        {"product picker and item editor",
         [station] { click(station(), "btnAdd"); },
         {"TfrmPickProduct", "TfrmInvItemEditor"},
         okOn({"TfrmPickProduct"})},
        {"copy a work-station", [station] { click(station(), "btnCopy"); }, {"TfrmCopyWS"}},
        {"audit log", [station] { click(station(), "Audit History"); }, {"TfrmTableViewer"}},
        {"audited software list", [softwareList] { softwareList(); }, {"TfrmSoftList"}},
        {"program editor", [softwareList] { click(softwareList(), "Add"); }, {"TfrmEditProgram"}},
        {"excluded file editor",
         [softwareList] {
             QWidget* list = softwareList();
             // Excluded Exe Files is pressed before Add, and the case expects the excluded-file
             // editor rather than the program editor.
             click(list, "Excluded Exe Files");
             click(list, "Add");
         },
         {"TfrmEditExclude"}},
        {"audit disk for all work-stations", [this] { command("ForAllWorkstations1"); }, {"TfrmMakeDisk"}},
        {"audit disk for a range", [this] { command("ForaRangeofWorkStations1"); }, {"TfrmAuditOptions"}},
        {"audit disk for a department",
         [this] { command("ForaParticularDepartment1"); },
         {"TfrmAuditOptions"}},
        {"audit disk for a location", [this] { command("ForaParticularLocation1"); }, {"TfrmAuditOptions"}},
        {"load an audit disk", [this] { command("LoadDatafromAuditDisk1"); }, {"TfrmLoadDisk"}},
        {"merge audit data",
         [this] { command("MergeVelkorAuditData1"); },
         {"TfrmMerge"},
         {},
         QStringLiteral("There is no data to merge")},
        {"creating the unidentified software list",
         [this] {
             // The window shows only while the list is built; the build lets timers run as it reports.
             QObject guard;
             // The timer fires as soon as the build lets timers run, and checks the window by its
             // caption while it is up. check records its class, which the case expects to be
             // QDialog. If command returns first, destroying guard drops the timer.
             QTimer::singleShot(0, &guard, [this] {
                 for (QWidget* w : QApplication::topLevelWidgets())
                     if (w->isVisible() &&
                         w->windowTitle() == QStringLiteral("Creating Unidentified Software List"))
                         check(w);
             });
             // The "Done" message is answered by the responder, which checks the windows still up
             // at that moment.
             command("CreateUnidentifiedSoftwareList1");
         },
         {"QDialog"},
         {},
         QStringLiteral("Done, Select \"Audited Software List\" to view")},
        {"audit history",
         [this] { command("ExamineAuditHistory1"); },
         {"TfrmAuditHistOpt", "TfrmAuditHistory"},
         okOn({"TfrmAuditHistOpt"})},
        {"components", [this] { command("DefineComponents1"); }, {"TfrmDefTable"}},
        {"new component",
         [this] {
             command("DefineComponents1");
             click(form("TfrmDefTable"), "Add");
         },
         {"TfrmAddProduct"}},
    });
}

TEST_F(VkwinForms, PurchasingFormsAreReadableAndNamed) {
    auto browse = [this] { return form("TfrmPOBrowse"); };
    auto order = [this, browse] {
        command("Purchasing1");
        click(browse(), "Add");
        settle();
        // The purchase-order window's number field is reached as a member, so the found form is
        // cast to TfrmPODetail.
        auto* po = static_cast<TfrmPODetail*>(form("TfrmPODetail"));
        po->editPONUM->setText(QStringLiteral("F1"));  // lines need the order's number
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        // The focus-out event goes straight to the number field, so whatever reacts to leaving
        // that field runs as it would when a user tabs away.
        QCoreApplication::sendEvent(po->editPONUM, &leave);
        return po;
    };
    checkForms({
        {"purchase-order list", [this] { command("Purchasing1"); }, {"TfrmPOBrowse"}},
        {"purchase-order window, every page", [order] { order(); }, {"TfrmPODetail"}},
        {"purchase-order filter",
         [this, browse] {
             command("Purchasing1");
             click(browse(), "Filter");
         },
         {"TfrmFilterDlg"}},
        {"purchase-order find",
         [this, browse] {
             // This case lists no form, so it only checks whatever comes up.
             command("Purchasing1");
             click(browse(), "Find");
         },
         {}},
        {"purchasing statistics",
         [this, browse] {
             command("Purchasing1");
             click(browse(), "Quick Stats");
         },
         {"TfrmQuickStatPO"}},
        {"line editor",
         [order] { click(order(), "Add Item"); },
         {"TfrmPickProduct", "TfrmPOItemEditor"},
         okOn({"TfrmPickProduct"})},
        {"vendors", [this] { command("DefineVendors1"); }, {"TfrmDefTable"}},
        {"new vendor",
         [this] {
             command("DefineVendors1");
             click(form("TfrmDefTable"), "Add");
         },
         {"TfrmDefVendor"}},
    });
}

TEST_F(VkwinForms, TrainingAndLibraryFormsAreReadableAndNamed) {
    // Opens the training list, edits its current record and returns the training history window.
    auto person = [this] {
        command("Training1");
        click(form("TfrmTRBrowse"), "Edit");
        settle();
        return form("TfrmTrainingDetail");
    };
    auto library = [this] {
        command("Library1");
        return form("TfrmLibBrowse");
    };
    checkForms({
        {"training list", [this] { command("Training1"); }, {"TfrmTRBrowse"}},
        {"training filter",
         [this] {
             command("Training1");
             click(form("TfrmTRBrowse"), "Filter");
         },
         {"TfrmTRFilterDlg"}},
        {"training history", [person] { person(); }, {"TfrmTrainingDetail"}},
        {"course listing, a new course and its history record",
         [person] { click(person(), "Add"); },
         {"TfrmPickCourse", "TfrmTRCourseAdd", "TfrmTRCourseEdit"},
         [](QWidget& w) {
             // On the course picker, Insert is pressed and true is returned so the poll leaves the
             // picker alone.
             if (isA(w, "TfrmPickCourse")) {
                 click(&w, "Insert");
                 return true;
             }
             if (!isA(w, "TfrmTRCourseAdd"))
                 return false;
             // The course field is found by its accessible name, so it must be named. It is then
             // filled with key clicks, as a user would type.
             QLineEdit* name = fieldNamed(&w, "Course");
             EXPECT_NE(name, nullptr);
             if (name)
                 QTest::keyClicks(name, QStringLiteral("First aid"));
             click(&w, "OK");
             // Returns true only when OK closed the dialog; when the dialog is still up, the poll
             // cancels it.
             return !w.isVisible();
         }},
        {"courses", [this] { command("DefineCouRses1"); }, {"TfrmDefTable"}},
        {"new course",
         [this] {
             command("DefineCouRses1");
             click(form("TfrmDefTable"), "Add");
         },
         {"TfrmdefCourse"}},
        {"library list", [library] { library(); }, {"TfrmLibBrowse"}},
        {"new library item", [library] { click(library(), "Add"); }, {"TfrmLibDetail"}},
    });
}

TEST_F(VkwinForms, ReportAndGraphFormsAreReadableAndNamed) {
    checkForms({
        {"report catalogue", [this] { command("VelkorReports1"); }, {"TfrmReportNotebook"}},
        {"report preview",
         [this] {
             command("VelkorReports1");
             click(form("TfrmReportNotebook"), "Preview");
         },
         {"PreviewWindow"}},
        {"graph selector and graph",
         [this] {
             command("VelkorGraphs1");
             // OK on the graph selector is what brings up the graph viewer the case expects.
             click(form("TfrmGraphs"), "OK");
         },
         {"TfrmGraphs", "TfrmGraphViewer"}},
    });
}

TEST_F(VkwinForms, AdministrationFormsAreReadableAndNamed) {
    // Makes a case named after the command. this->command is needed because the parameter named
    // command hides the member function; the captured string literal stays valid for the whole
    // test.
    auto define = [this](const char* command, const char* dialog) {
        return FormCase{command,
                        [this, command] {
                            this->command(command);
                            click(form("TfrmDefTable"), "Add");
                        },
                        {"TfrmDefTable", dialog}};
    };
    auto staff = [this] {
        command("DefineStaff1");
        click(form("TfrmDefTable"), "Edit");
    };
    auto staffButton = [](const char* button) {
        // Presses button on the staff dialog, whose resulting dialog the poll checks and cancels
        // within the click. Returning false then lets the poll cancel the staff dialog as well.
        return [button](QWidget& w) {
            if (!isA(w, "TfrmDefStaf"))
                return false;
            click(&w, button);
            return false;
        };
    };
    checkForms({
        {"configuration notebook, every page", [this] { command("ConfigureVelkor1"); }, {"TfrmConfig"}},
        define("DefineDepartments1", "TfrmDefDept"),
        define("DefineLocations1", "QInputDialog"),
        define("DefineNetworks1", "QInputDialog"),
        define("DefineProductTypes1", "QInputDialog"),
        define("DefineStaff1", "TfrmDefStaf"),
        define("DefineWorkOrderPriorities1", "QInputDialog"),
        define("DefineWorkOrderSolutions1", "TfrmNewSolution"),
        define("DefineWorkOrderTypes1", "TfrmdefTaskType"),
        {"staff notify options", staff, {"TfrmDefStaf", "TfrmNotifyOpts"}, staffButton("Configure Notify")},
        {"staff escalation", staff, {"TfrmDefStaf", "TfrmEscalation"}, staffButton("Configure Escalation")},
        {"edit a data file", [this] { command("EditaDataFile1"); }, {"TfrmEditTables"}},
        {"data file filter",
         [this] {
             command("EditaDataFile1");
             auto* files = form("TfrmEditTables")->findChild<QComboBox*>();
             // MatchFixedString compares without regard to case. setCurrentIndex does not emit
             // activated, so that signal is emitted by hand to run what a user's choice would run.
             files->setCurrentIndex(files->findText(QStringLiteral("STAF.DBF"), Qt::MatchFixedString));
             emit files->activated(files->currentIndex());
             click(form("TfrmEditTables"), "Filter");
         },
         {"TfrmFilterBuild"}},
        {"import and export", [this] { command("ImportExport1"); }, {"TfrmExport"}},
        {"purge audit history", [this] { command("PurgeAuditHistory1"); }, {"TfrmPurge"}},
        {"purge purchase orders", [this] { command("PurgePurchaseOrderHistory1"); }, {"TfrmPurge"}},
        {"purge work orders", [this] { command("PurgeWorkOrder1"); }, {"TfrmPurge"}},
        {"replace values", [this] { command("ReplaceValues1"); }, {"TfrmReplace"}},
    });
}

TEST_F(VkwinForms, ProgramFormsAreReadableAndNamed) {
    {
        SCOPED_TRACE("main window");
        // The main window is checked on its own here because visibleWindows leaves it out.
        const QStringList problems = formProblems(main_.get());
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    }
    // Writes a small file with DOS line ends into the data directory for the captured-file case.
    QFile captured(dir_.filePath(QStringLiteral("AUTOEXEC.BAT")));
    ASSERT_TRUE(captured.open(QIODevice::WriteOnly));
    captured.write("@ECHO OFF\r\nPATH C:\\DOS\r\n");
    captured.close();
    const admin::DirectoryChooser previousChooser =
        admin::setUpgradeDirectoryChooser([this](QWidget* window, const QString&) {
            check(window);  // the upgrade window is up while the old directory is asked for
            return QString();
        });
    // The reindex answer returns true for its window, so the poll leaves it working; its windows
    // are checked when the "Operation Completed" message comes up.
    checkForms({
        {"about box", [this] { command("HelpAboutItem"); }, {"TAboutBox"}},
        {"login", [this] { EXPECT_THROW(core::loginUser(main_.get(), {}), ELoginCanceled); }, {"TfrmLogin"}},
        {"work-station selector",
         [this] {
             command("HelpDesk1");
             click(form("TfrmHDBrowse"), "Filter");
         },
         {"TfrmHDFilterDlg", "TfrmWSSelectorDlg"},
         [](QWidget& w) {
             // SpeedButton1 on the filter dialog brings up the work-station selector, which the
             // poll checks and cancels within the click; the filter dialog is then cancelled.
             if (isA(w, "TfrmHDFilterDlg"))
                 click(&w, "SpeedButton1");
             return false;
         }},
        {"captured file",
         [this, &captured] {
             ShowCapturedFile(main_.get(), captured.fileName(), QStringLiteral("AUTOEXEC.BAT"));
         },
         {"TfrmFileEditor"}},
        {"report date range",
         [this] {
             QString formula;
             // formula receives whatever the date dialog builds; nothing about it is checked here.
             reports::AskReportDateRange(main_.get(), QStringLiteral("Opened"), formula, QDate(2024, 1, 1),
                                         QDate(2024, 12, 31));
         },
         {"TfrmRPFilter"}},
        {"quick list",
         [this] {
             command("DefineComponents1");
             click(form("TfrmDefTable"), "Edit");
         },
         {"TfrmAddProduct", "TfrmQuickList"},
         [](QWidget& w) {
             // Quick List on the component dialog brings up the quick list, which is checked and
             // cancelled before the component dialog is.
             if (isA(w, "TfrmAddProduct"))
                 click(&w, "Quick List");
             return false;
         }},
        {"copy a staff member's security",
         [this] {
             command("DefineStaff1");
             click(form("TfrmDefTable"), "Edit");
         },
         {"TfrmDefStaf", "TfrmPickList"},
         [](QWidget& w) {
             if (isA(w, "TfrmDefStaf"))
                 click(&w, "Copy Security");
             return false;
         }},
        {"start-up window",
         [this] {
             // The splash and progress windows are not modal and are destroyed when open returns,
             // so each is checked while open still holds it.
             TfrmSplash splash;
             splash.show();
             check(&splash);
         },
         {"TfrmSplash"}},
        {"progress",
         [this] {
             core::TProgressDlg progress(main_.get());  // its owner shows it while it works, then frees it
             progress.SetTitle(QStringLiteral("Packing"));
             progress.ShowLine1(QStringLiteral("STAF.DBF"));
             progress.show();
             check(&progress);
         },
         {"TProgressDlg"}},
        {"upgrade", [this] { command("UpgradefromPreviousVersion1"); }, {"TfrmUpgrade"}},
        {"reindex",
         [this] { command("ReindexDataFiles1"); },
         {"TfrmReIndex"},
         [](QWidget& w) { return isA(w, "TfrmReIndex"); },  // left to work to its end
         QStringLiteral("Operation Completed")},
    });
    // Puts back the chooser that was in place before the cases ran.
    admin::setUpgradeDirectoryChooser(previousChooser);
}
