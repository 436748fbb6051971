// The program driven from the keyboard only, through its real main window on the demonstration data:
// what is typed is stored however OK or Save is pressed, Tab goes where the user expects, Escape
// cancels, and a list's Find takes what it can find.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMultiMap>
#include <QPointer>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "helpdesk/dm_hd.h"
#include "platform/data/field.h"
#include "platform/data/short_date.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/grid.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages_asked.h"
#include "purchasing/po_detail.h"
#include "reports/report_date_filter.h"
#include "tests/app/form_checks.h"
#include "tests/app/vkwin_fixture.h"
#include "tests/support/modal_driver.h"
#include "training/lib_detail.h"

namespace {

QString className(const QMetaObject* meta) {
    return QString::fromLatin1(meta->className()).section(QStringLiteral("::"), -1);
}

bool isA(const QObject& object, const char* name) {
    for (const QMetaObject* meta = object.metaObject(); meta; meta = meta->superClass())
        if (className(meta) == QLatin1String(name))
            return true;
    return false;
}

// The visible button of `form` with that caption ("&" left out) or object name.
QAbstractButton* button(QWidget* form, const char* caption) {
    if (!form)
        return nullptr;
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
        if (b->isVisible() && (b->objectName() == QLatin1String(caption) ||
                               b->text().remove(QLatin1Char('&')) == QLatin1String(caption)))
            return b;
    return nullptr;
}

void click(QWidget* form, const char* caption) {
    QAbstractButton* b = button(form, caption);
    ASSERT_NE(b, nullptr) << (form ? formName(form).toStdString() : "no window") << " has no " << caption;
    b->click();
}

// The edit of `form` an assistive tool calls `name`.
QLineEdit* fieldNamed(QWidget* form, const char* name) {
    for (QLineEdit* edit : form->findChildren<QLineEdit*>()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
        if (accessible && accessible->text(QAccessible::Name) == QLatin1String(name))
            return edit;
    }
    return nullptr;
}

QString describe(const QWidget* w) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(w));
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(className(w->metaObject()), w->objectName(),
             accessible ? accessible->text(QAccessible::Name) : QString());
}

// The controls of `window` holding typed text that their field, or their own date, has not taken.
QStringList uncommitted(QWidget* window) {
    QStringList held;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        ui::FieldDataLink* link = nullptr;
        if (auto* aware = dynamic_cast<ui::DataAware*>(w))
            link = aware->dataLink();
        else if (auto* lookup = qobject_cast<ui::TDBLookupComboPlus*>(w))
            link = lookup->dataLink();
        if (link && link->isModified())
            held << describe(w);
        else if (auto* date = qobject_cast<ui::TDateEdit*>(w);
                 date && date->lineEdit()->text().trimmed() != date->text())
            held << describe(w);
    }
    return held;
}

bool typable(const QWidget* w) {
    return w->isVisible() && w->isEnabled();
}

// One control of each kind the user types into, the first of its kind in `window`, with a value for it.
std::vector<std::pair<QWidget*, QString>> typingTargets(QWidget* window) {
    std::vector<std::pair<QWidget*, QString>> targets;
    const QString date = data::formatShortDate(QDate::currentDate().addDays(3));
    for (auto* d : window->findChildren<ui::TDateEdit*>())
        if (typable(d) && !d->isReadOnly()) {
            targets.emplace_back(d->lineEdit(), date);
            break;
        }
    for (auto* e : window->findChildren<ui::TDBEdit*>())
        if (typable(e) && !e->isReadOnly() && e->field() &&
            e->field()->dataType() == data::TFieldType::ftString) {
            targets.emplace_back(e, QStringLiteral("Q7"));
            break;
        }
    for (auto* c : window->findChildren<ui::TDBComboBox*>())
        if (typable(c) && c->field()) {
            targets.emplace_back(c, QStringLiteral("Q7"));
            break;
        }
    for (auto* m : window->findChildren<ui::TDBMemo*>())
        if (typable(m) && !m->isReadOnly() && m->field()) {
            targets.emplace_back(m, QStringLiteral("Q7"));
            break;
        }
    return targets;
}

// Waits until `done` holds, for at most `ms`.
bool waitFor(const std::function<bool()>& done, int ms = 1000) {
    for (int waited = 0; !done() && waited < ms; waited += 10)
        QTest::qWait(10);
    return done();
}

// Makes `window` (a dialog, or the main window over a child) the active window, as a user's click does.
bool activate(QWidget* window) {
    QWidget* top = window->window();
    top->activateWindow();
    return QTest::qWaitForWindowActive(top, 1000) &&
           waitFor([top] { return QApplication::activeWindow() == top; });
}

void typeInto(QWidget* control, const QString& text) {
    control->setFocus(Qt::TabFocusReason);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && (focus == control || control->isAncestorOf(focus)))
        << describe(control).toStdString() << " takes no focus";
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focus, text);
}

// The access keys of what `window` shows now (its buttons, the labels that lead to a control, its group
// boxes, tabs and menu bar, and `menus`: the main window's menu bar over a child window), each with the
// control it belongs to.
QMultiMap<QString, QString> accessKeys(QWidget* window, QMenuBar* menus) {
    QMultiMap<QString, QString> keys;
    auto add = [&](const QString& text, const char* what) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty())
            keys.insert(key.toString(), QStringLiteral("%1 \"%2\"").arg(QLatin1String(what), text));
    };
    auto addMenus = [&](const QMenuBar* bar) {
        for (const QAction* a : bar->actions())
            if (a->isVisible())
                add(a->text(), "menu");
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (!qobject_cast<QTabBar*>(w->parentWidget()))
                add(b->text(), "button");
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->buddy())
                add(label->text(), "label");
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            add(group->title(), "group");
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabEnabled(i))
                    add(tabs->tabText(i), "tab");
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            addMenus(bar);
        }
    }
    if (menus)
        addMenus(menus);
    return keys;
}

// The access keys that two controls of `window` share, on each page of its tab widgets in turn.
QStringList keyClashes(QWidget* window, QMenuBar* menus) {
    QStringList clashes;
    auto check = [&](const QString& page) {
        const QMultiMap<QString, QString> keys = accessKeys(window, menus);
        for (const QString& key : keys.uniqueKeys())
            if (keys.count(key) > 1) {
                const QString line = QStringLiteral("%1%2: %3 for %4")
                                         .arg(formName(window), page, key,
                                              QStringList(keys.values(key)).join(QStringLiteral(", ")));
                if (!clashes.contains(line))
                    clashes << line;
            }
    };
    check(QString());
    forEachOtherPage(window,
                     [&](QTabWidget* tabs, int i) { check(QStringLiteral(" page \"%1\"").arg(tabs->tabText(i))); });
    return clashes;
}

// The controls Tab stops at in `window`, in the order Tab takes them.
QList<QWidget*> tabStops(QWidget* window) {
    QList<QWidget*> stops;
    QWidget* w = window;
    do {
        w = w->nextInFocusChain();
        if (w != window && window->isAncestorOf(w) && w->isVisible() && w->isEnabled() && !w->focusProxy() &&
            (w->focusPolicy() & Qt::TabFocus))
            stops << w;
    } while (w != window);
    return stops;
}

// Where Tab goes against the layout: up to a control that is not in a column further right (a form is
// read down each column, the columns left to right). The chain is a ring, so one such step, from the
// last control back to the first, belongs to it.
QStringList tabOrderProblems(QWidget* window) {
    QStringList problems;
    const QList<QWidget*> stops = tabStops(window);
    auto place = [window](QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    for (int i = 0; i < stops.size() && stops.size() > 1; ++i) {
        QWidget* next = stops[(i + 1) % stops.size()];
        const QRect from = place(stops[i]), to = place(next);
        if (to.bottom() < from.top() && to.left() < from.right())
            problems << QStringLiteral("%1: Tab goes up from %2 to %3")
                            .arg(formName(window), describe(stops[i]), describe(next));
    }
    if (problems.size() == 1)
        problems.clear();
    return problems;
}

// The way to one window with OK or Save: `open` presses what a user presses; `window` is its class;
// `answer` may handle a modal dialog on the way (true when it did).
struct Road {
    const char* name;
    std::function<void()> open;
    const char* window;
    std::function<bool(QWidget&)> answer = {};
};

class VkwinKeys : public VkwinFixture {
protected:
    std::vector<Road> okRoads();
    std::vector<Road> listRoads();

    QWidget* form(const char* name) {
        for (QMdiSubWindow* sub : main_->mdiArea()->subWindowList())
            if (sub->widget() && isA(*sub->widget(), name))
                return sub->widget();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && isA(*w, name))
                return w;
        return nullptr;
    }

    // How OK or Save is pressed: by its key (Enter when it has none), or through its "press" action, as
    // a screen reader's "activate" does.
    enum class Press { ByKey, ByAssistiveTool };

    // Types into each kind of field of `window` in turn and presses OK or Save right after: when the
    // button acts, the field's value must have been taken. The button's own work is held back, so the
    // window stays as it is for the next field.
    void pressOkAfterTyping(QWidget* window, Press how = Press::ByKey) {
        if (!activate(window)) {
            problems_ << formName(window) + QStringLiteral(": never became the active window");
            return;
        }
        QAbstractButton* ok = button(window, "OK");
        if (!ok)
            ok = button(window, "Save");
        if (!ok || !ok->isEnabled()) {
            problems_ << formName(window) + QStringLiteral(": no OK or Save to press");
            return;
        }
        const QKeySequence key = QKeySequence::mnemonic(ok->text());
        // Enter, where the button has no key, moves on to the next field where it is Tab.
        const bool mustAct = how == Press::ByAssistiveTool || !key.isEmpty();
        for (const auto& [control, text] : typingTargets(window)) {
            typeInto(control, text);
            if (::testing::Test::HasFatalFailure())
                return;
            bool acted = false;
            QStringList held;
            QMetaObject::Connection seen = QObject::connect(ok, &QAbstractButton::pressed, [&] {
                acted = true;
                held = uncommitted(window);
                ok->blockSignals(true);  // the button's work would close the window
            });
            const unsigned asked = ui::messagesAsked();
            QWidget* focus = QApplication::focusWidget();
            if (how == Press::ByAssistiveTool)
                QAccessible::queryAccessibleInterface(ok)->actionInterface()->doAction(
                    QAccessibleActionInterface::pressAction());
            else if (key.isEmpty())
                QTest::keyClick(focus, Qt::Key_Return);
            else
                QTest::keySequence(focus, key);
            waitFor([&] { return acted; }, mustAct ? 1000 : 50);
            QTest::qWait(150);  // a key presses the button for a moment; its click comes after
            // On a busy machine the click may come later still: pressed again before it, the button
            // would not go down a second time.
            waitFor([&] { return !ok->isDown(); }, 2000);
            QObject::disconnect(seen);
            ok->blockSignals(false);
            const QString pressedBy = how == Press::ByAssistiveTool ? QStringLiteral("its press action")
                                      : key.isEmpty()              ? QStringLiteral("Enter")
                                                                   : key.toString();
            const QString where = QStringLiteral("%1: %2 typed into %3, then %4")
                                      .arg(formName(window), text, describe(control), pressedBy);
            // A question first (a required field left empty) holds the button back; so does Enter,
            // which moves on to the next field where it is Tab.
            if (!acted && mustAct && ui::messagesAsked() == asked)
                problems_ << where + QStringLiteral(": the button did not act");
            if (!acted)
                held = uncommitted(window);
            if (!held.isEmpty())
                problems_ << where + QStringLiteral(": not taken by ") + held.join(QStringLiteral(", "));
        }
    }

    // Takes each road and hands the window it leads to to `probe`, which adds to problems_; modal
    // dialogs on the way are cancelled unless the road answers them, and what the road opened is closed.
    void walk(const std::vector<Road>& roads, const std::function<void(QWidget*)>& check) {
        auto probe = [&](QWidget* window) {
            probed_ << className(window->metaObject());
            check(window);
        };
        for (const Road& road : roads) {
            SCOPED_TRACE(road.name);
            problems_.clear();
            probed_.clear();
            const QSet<QWidget*> before = visibleWindows();
            QList<QPointer<QWidget>> handled;  // a dialog may come up where a closed one lay
            {
                QObject guard;
                std::function<void()> poll = [&] {
                    QTimer::singleShot(5, &guard, poll);
                    QWidget* modal = QApplication::activeModalWidget();
                    if (!modal || !modal->isVisible() || handled.contains(modal))
                        return;
                    handled << modal;
                    if (isA(*modal, road.window))
                        probe(modal);
                    else if (road.answer && road.answer(*modal))
                        return;
                    if (auto* dialog = qobject_cast<QDialog*>(modal))
                        dialog->reject();
                    else
                        modal->close();
                };
                QTimer::singleShot(0, &guard, poll);
                // A window may ask (a required field left empty): the question is answered as Escape
                // answers it, and the check goes on.
                const ui::MessageResponder previous =
                    ui::setMessageResponder([](const ui::MessageRequest& request) {
                        for (ui::MsgButton b : {ui::mbCancel, ui::mbNo, ui::mbOK})
                            if (request.buttons & b)
                                return b;
                        return ui::mbOK;
                    });
                road.open();
                settle();
                ui::setMessageResponder(previous);
            }
            for (QWidget* w : visibleWindows() - before)
                if (isA(*w, road.window) && !handled.contains(w))
                    probe(w);
            EXPECT_TRUE(probed_.contains(QLatin1String(road.window))) << road.window << " never opened";
            EXPECT_TRUE(problems_.isEmpty()) << problems_.join(QLatin1Char('\n')).toStdString();
            closeAllBut(before);
        }
    }

protected:
    QStringList problems_;

private:
    QStringList probed_;
};

// Presses OK in each dialog of the classes named, and cancels the others.
std::function<bool(QWidget&)> okOn(const QStringList& classes) {
    return [classes](QWidget& modal) {
        for (const QString& name : classes)
            if (isA(modal, name.toLatin1().constData())) {
                click(&modal, "OK");
                return true;
            }
        return false;
    };
}

// The roads to every window with OK or Save.
std::vector<Road> VkwinKeys::okRoads() {
    auto hdBrowse = [this] {
        command("HelpDesk1");
        return form("TfrmHDBrowse");
    };
    auto order = [this, hdBrowse] {
        click(hdBrowse(), "Edit");
        settle();
        return form("TfrmHDDetail");
    };
    auto invBrowse = [this] {
        command("Inventory1");
        return form("TfrmInvBrowse");
    };
    auto station = [this, invBrowse] {
        click(invBrowse(), "Edit");
        settle();
        return form("TfrmInvDetail");
    };
    auto poBrowse = [this] {
        command("Purchasing1");
        return form("TfrmPOBrowse");
    };
    auto purchaseOrder = [this, poBrowse] {
        click(poBrowse(), "Add");
        settle();
        auto* po = static_cast<TfrmPODetail*>(form("TfrmPODetail"));
        po->editPONUM->setText(QStringLiteral("K1"));  // lines need the order's number
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(po->editPONUM, &leave);
        return po;
    };
    auto person = [this] {
        command("Training1");
        click(form("TfrmTRBrowse"), "Edit");
        settle();
        return form("TfrmTrainingDetail");
    };
    auto define = [this](const char* command, const char* dialog) {
        return Road{command,
                    [this, command] {
                        this->command(command);
                        click(form("TfrmDefTable"), "Add");
                    },
                    dialog};
    };
    auto staffButton = [](const char* caption) {
        return [caption](QWidget& w) {
            if (!isA(w, "TfrmDefStaf"))
                return false;
            click(&w, caption);
            return false;
        };
    };
    auto staff = [this] {
        command("DefineStaff1");
        click(form("TfrmDefTable"), "Edit");
    };
    auto softwareList = [this] {
        command("AuditedSoftwareList1");
        return form("TfrmSoftList");
    };
    return {
        {"work order", [order] { order(); }, "TfrmHDDetail"},
        {"work-order filter", [this, hdBrowse] { click(hdBrowse(), "Filter"); }, "TfrmHDFilterDlg"},
        {"new solution", [order] { click(order(), "btnSolutions"); }, "TfrmNewSolution",
         [](QWidget& w) {
             if (isA(w, "TfrmSolutions"))
                 click(&w, "BitBtn2");
             return false;
         }},
        {"work station", [station] { station(); }, "TfrmInvDetail"},
        {"work-station filter", [invBrowse] { click(invBrowse(), "Filter"); }, "TfrmInvFilterDlg"},
        {"work-station find", [invBrowse] { click(invBrowse(), "Find"); }, "TfrmInvFind"},
        {"item editor", [station] { click(station(), "btnAdd"); }, "TfrmInvItemEditor",
         okOn({"TfrmPickProduct"})},
        {"copy a work station", [station] { click(station(), "btnCopy"); }, "TfrmCopyWS"},
        {"program editor", [softwareList] { click(softwareList(), "Add"); }, "TfrmEditProgram"},
        {"audit disk options", [this] { command("ForaRangeofWorkStations1"); }, "TfrmAuditOptions"},
        {"audit history options", [this] { command("ExamineAuditHistory1"); }, "TfrmAuditHistOpt"},
        {"new component",
         [this] {
             command("DefineComponents1");
             click(form("TfrmDefTable"), "Add");
         },
         "TfrmAddProduct"},
        {"purchase order", [purchaseOrder] { purchaseOrder(); }, "TfrmPODetail"},
        {"purchase-order filter", [poBrowse] { click(poBrowse(), "Filter"); }, "TfrmFilterDlg"},
        {"purchase-order line", [purchaseOrder] { click(purchaseOrder(), "Add Item"); }, "TfrmPOItemEditor",
         okOn({"TfrmPickProduct"})},
        {"new vendor",
         [this] {
             command("DefineVendors1");
             click(form("TfrmDefTable"), "Add");
         },
         "TfrmDefVendor"},
        {"training filter",
         [this] {
             command("Training1");
             click(form("TfrmTRBrowse"), "Filter");
         },
         "TfrmTRFilterDlg"},
        {"new course and its history record", [person] { click(person(), "Add"); }, "TfrmTRCourseEdit",
         [](QWidget& w) {
             if (isA(w, "TfrmPickCourse")) {
                 click(&w, "Insert");
                 return true;
             }
             if (!isA(w, "TfrmTRCourseAdd"))
                 return false;
             if (QLineEdit* name = fieldNamed(&w, "Course"))
                 QTest::keyClicks(name, QStringLiteral("First aid"));
             click(&w, "OK");
             return !w.isVisible();
         }},
        {"new course in the listing", [person] { click(person(), "Add"); }, "TfrmTRCourseAdd",
         [](QWidget& w) {
             if (!isA(w, "TfrmPickCourse"))
                 return false;
             click(&w, "Insert");
             return true;
         }},
        {"library item",
         [this] {
             command("Library1");
             click(form("TfrmLibBrowse"), "Add");
         },
         "TfrmLibDetail"},
        {"report date range",
         [this] {
             QString formula;
             reports::AskReportDateRange(main_.get(), QStringLiteral("Opened"), formula, QDate(2024, 1, 1),
                                         QDate(2024, 12, 31));
         },
         "TfrmRPFilter"},
        {"configuration", [this] { command("ConfigureVelkor1"); }, "TfrmConfig"},
        define("DefineDepartments1", "TfrmDefDept"),
        define("DefineStaff1", "TfrmDefStaf"),
        define("DefineWorkOrderSolutions1", "TfrmNewSolution"),
        define("DefineWorkOrderTypes1", "TfrmdefTaskType"),
        define("DefineCouRses1", "TfrmdefCourse"),
        {"staff notify options", staff, "TfrmNotifyOpts", staffButton("Configure Notify")},
        {"staff escalation", staff, "TfrmEscalation", staffButton("Configure Escalation")},
        {"purge work orders", [this] { command("PurgeWorkOrder1"); }, "TfrmPurge"},
        {"replace values", [this] { command("ReplaceValues1"); }, "TfrmReplace"},
    };
}

// The roads to the windows without OK or Save.
std::vector<Road> VkwinKeys::listRoads() {
    auto open = [this](const char* command) { return [this, command] { this->command(command); }; };
    return {
        {"work orders", open("HelpDesk1"), "TfrmHDBrowse"},
        {"work stations", open("Inventory1"), "TfrmInvBrowse"},
        {"purchase orders", open("Purchasing1"), "TfrmPOBrowse"},
        {"training", open("Training1"), "TfrmTRBrowse"},
        {"training history",
         [this] {
             command("Training1");
             click(form("TfrmTRBrowse"), "Edit");
         },
         "TfrmTrainingDetail"},
        {"course listing",
         [this] {
             command("Training1");
             click(form("TfrmTRBrowse"), "Edit");
             settle();
             click(form("TfrmTrainingDetail"), "Add");
         },
         "TfrmPickCourse"},
        {"library", open("Library1"), "TfrmLibBrowse"},
        {"reports", open("VelkorReports1"), "TfrmReportNotebook"},
        {"graphs", open("VelkorGraphs1"), "TfrmGraphs"},
        {"graph",
         [this] {
             command("VelkorGraphs1");
             click(form("TfrmGraphs"), "OK");
         },
         "TfrmGraphViewer"},
        {"code table", open("DefineStaff1"), "TfrmDefTable"},
        {"edit a data file", open("EditaDataFile1"), "TfrmEditTables"},
        {"audited software", open("AuditedSoftwareList1"), "TfrmSoftList"},
        {"import and export", open("ImportExport1"), "TfrmExport"},
    };
}

}  // namespace

TEST_F(VkwinKeys, EveryOkAndSaveTakesTheFieldBeingTyped) {
    walk(okRoads(), [this](QWidget* w) { pressOkAfterTyping(w); });
}


TEST_F(VkwinKeys, CourseInformationStoresTheTypeOrDateTypedLastWhenOkIsPressedByAltO) {
    command("Training1");
    click(form("TfrmTRBrowse"), "Edit");
    settle();
    QWidget* person = form("TfrmTrainingDetail");
    ASSERT_NE(person, nullptr);
    const QDate taken = QDate::currentDate().addDays(-2);
    auto typeAndOk = [](QWidget& dialog, const char* field, const QString& text) {
        ASSERT_TRUE(activate(&dialog));
        QLineEdit* edit = fieldNamed(&dialog, field);
        ASSERT_NE(edit, nullptr) << field;
        typeInto(edit, text);
        QTest::keyClick(edit, Qt::Key_O, Qt::AltModifier);
        EXPECT_TRUE(waitFor([&] { return !dialog.isVisible(); })) << "OK did not close the dialog";
    };
    {
        ModalDriver driver;
        driver.nextAny([](QWidget& pick) { click(&pick, "Insert"); })
            .nextAny([](QWidget& course) {
                QTest::keyClicks(fieldNamed(&course, "Course"), QStringLiteral("First aid"));
                click(&course, "OK");
            })
            .nextAny([&](QWidget& info) { typeAndOk(info, "Type", QStringLiteral("Classroom")); });
        click(person, "Add");
        settle();
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(stored("TRAIHIST.DBF", "NAME", QStringLiteral("First aid"), "TYPE").toString().trimmed(),
              QStringLiteral("Classroom"));
    {
        ModalDriver driver;
        driver.nextAny([&](QWidget& info) { typeAndOk(info, "Date", data::formatShortDate(taken)); });
        click(person, "Edit");
        settle();
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(stored("TRAIHIST.DBF", "NAME", QStringLiteral("First aid"), "DATE").toDate(), taken);
}

TEST_F(VkwinKeys, ALoanTypedFromTheKeyboardKeepsItsDueDate) {
    // The item's name, the borrower chosen by name, Tab on to "Date Due", its date, Alt+O.
    command("Library1");
    const QDate due = QDate::currentDate().addDays(14);
    ModalDriver driver;
    driver.next<TfrmLibDetail>([&](TfrmLibDetail& item) {
        ASSERT_TRUE(activate(&item));
        ASSERT_EQ(QApplication::focusWidget(), item.editItem);
        QTest::keyClicks(item.editItem, QStringLiteral("Network manual"));
        item.cboUser->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Robin Baker"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && item.dateDue->isAncestorOf(focus))
            << (focus ? describe(focus).toStdString() : "");
        QTest::keyClicks(focus, data::formatShortDate(due));
        QTest::keyClick(focus, Qt::Key_O, Qt::AltModifier);
        EXPECT_TRUE(waitFor([&] { return !item.isVisible(); })) << "OK did not close the dialog";
    });
    click(form("TfrmLibBrowse"), "Add");
    settle();
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(stored("LIBRARY.DBF", "ITEM", QStringLiteral("Network manual"), "USER").toString().trimmed(),
              QStringLiteral("Robin Baker"));
    EXPECT_EQ(stored("LIBRARY.DBF", "ITEM", QStringLiteral("Network manual"), "OUTDATE").toDate(),
              QDate::currentDate());
    EXPECT_EQ(stored("LIBRARY.DBF", "ITEM", QStringLiteral("Network manual"), "DUEDATE").toDate(), due);
}

TEST_F(VkwinKeys, WorkOrderFindTakesOnlyANumber) {
    command("HelpDesk1");
    QWidget* list = form("TfrmHDBrowse");
    ASSERT_NE(list, nullptr);
    ModalDriver driver;
    driver.nextAny([](QWidget& find) {
        auto* edit = find.findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, QStringLiteral("monitor"));
        EXPECT_EQ(edit->text(), QString());
        QTest::keyClicks(edit, QStringLiteral("2x"));
        EXPECT_EQ(edit->text(), QStringLiteral("2"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    click(list, "Find");
    settle();
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(helpdesk::dmHD->tblTasks->fieldByName(QStringLiteral("WO_NUM"))->asInteger(), 2);
}

// Escape in a record's window or a graph window does what its Cancel or Close button does.
TEST_F(VkwinKeys, EscapeCancelsARecordWindowAndClosesAGraphWindow) {
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* window;
    };
    const Case cases[] = {
        {"new work order",
         [this] {
             command("HelpDesk1");
             click(form("TfrmHDBrowse"), "Add");
         },
         "TfrmHDDetail"},
        {"work station",
         [this] {
             command("Inventory1");
             click(form("TfrmInvBrowse"), "Edit");
         },
         "TfrmInvDetail"},
        {"new purchase order",
         [this] {
             command("Purchasing1");
             click(form("TfrmPOBrowse"), "Add");
         },
         "TfrmPODetail"},
        {"graph",
         [this] {
             command("VelkorGraphs1");
             click(form("TfrmGraphs"), "OK");
         },
         "TfrmGraphViewer"},
        {"graph selector", [this] { command("VelkorGraphs1"); }, "TfrmGraphs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        settle();
        QPointer<QWidget> window = form(c.window);
        ASSERT_TRUE(window);
        ASSERT_TRUE(activate(window));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && window->isAncestorOf(focus) ? focus : window.data(), Qt::Key_Escape);
        settle();
        EXPECT_TRUE(!window || !window->isVisible());
        command("CloseAll1");
    }
    // The new work order was dropped, not saved.
    EXPECT_EQ(stored("TASKS.DBF", "WO_NUM", QStringLiteral("4"), "WO_NUM").toString(),
              QStringLiteral("<no record 4>"));
}

// A field typed into and set back to what it held has nothing to put back: Escape goes on to the window,
// which cancels.
TEST_F(VkwinKeys, EscapeCancelsAfterAFieldIsTypedBackToWhatItHeld) {
    auto typeBackAndEscape = [](QWidget* window) {
        ASSERT_TRUE(activate(window));
        ui::TDBEdit* field = nullptr;
        for (auto* edit : window->findChildren<ui::TDBEdit*>())
            if (!field && typable(edit) && !edit->isReadOnly())
                field = edit;
        ASSERT_NE(field, nullptr) << formName(window).toStdString() << " has no field to type into";
        field->setFocus(Qt::TabFocusReason);
        field->end(false);
        QTest::keyClick(field, Qt::Key_X);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    };
    struct Case {
        const char* name;
        const char* list;
        const char* listWindow;
        const char* window;
    };
    const Case cases[] = {
        {"work order", "HelpDesk1", "TfrmHDBrowse", "TfrmHDDetail"},
        {"work station", "Inventory1", "TfrmInvBrowse", "TfrmInvDetail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        command(c.list);
        click(form(c.listWindow), "Edit");
        settle();
        QPointer<QWidget> window = form(c.window);
        ASSERT_TRUE(window);
        typeBackAndEscape(window);
        settle();
        EXPECT_TRUE(!window || !window->isVisible()) << "Escape was taken by the field";
        command("CloseAll1");
    }
    SCOPED_TRACE("library item");
    command("Library1");
    bool closed = false;
    ModalDriver driver;
    driver.nextAny([&](QWidget& item) {
        typeBackAndEscape(&item);
        closed = waitFor([&] { return !item.isVisible(); });
        if (!closed)
            static_cast<QDialog&>(item).reject();
    });
    click(form("TfrmLibBrowse"), "Add");
    settle();
    EXPECT_TRUE(driver.done());
    EXPECT_TRUE(closed) << "Escape was taken by the field";
}

// Enter on a focused button presses it, in the windows of the workspace as in dialogs.
TEST_F(VkwinKeys, EnterPressesTheFocusedButton) {
    auto typeThenEnterOnSave = [this](const char* window, const char* table) {
        QPointer<QWidget> form = this->form(window);
        ASSERT_TRUE(form);
        ASSERT_TRUE(activate(form));
        ui::TDBEdit* field = nullptr;
        for (auto* edit : form->findChildren<ui::TDBEdit*>())
            if (!field && typable(edit) && !edit->isReadOnly() && edit->maxLength() >= 8 &&
                edit->dataLink()->field() && edit->dataLink()->field()->dataType() == data::TFieldType::ftString)
                field = edit;
        ASSERT_NE(field, nullptr);
        const QByteArray name = field->dataLink()->dataField().toLatin1();
        typeInto(field, QStringLiteral("Entered"));
        QAbstractButton* save = button(form, "Save");
        ASSERT_NE(save, nullptr);
        save->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), save);
        QTest::keyClick(save, Qt::Key_Return);
        settle();
        EXPECT_TRUE(!form || !form->isVisible()) << "Save was not pressed";
        EXPECT_EQ(stored(table, name.constData(), QStringLiteral("Entered"), name.constData()).toString().trimmed(),
                  QStringLiteral("Entered"))
            << name.constData();
    };
    {
        SCOPED_TRACE("work station");
        command("Inventory1");
        click(form("TfrmInvBrowse"), "Edit");
        settle();
        typeThenEnterOnSave("TfrmInvDetail", "WORKSTAT.DBF");
        command("CloseAll1");
    }
    {
        SCOPED_TRACE("work order");
        command("HelpDesk1");
        click(form("TfrmHDBrowse"), "Edit");
        settle();
        typeThenEnterOnSave("TfrmHDDetail", "TASKS.DBF");
        command("CloseAll1");
    }
    {
        SCOPED_TRACE("a list's Add");
        command("HelpDesk1");
        QWidget* list = form("TfrmHDBrowse");
        ASSERT_TRUE(activate(list));
        QAbstractButton* add = button(list, "Add");
        ASSERT_NE(add, nullptr);
        add->setFocus(Qt::TabFocusReason);
        QTest::keyClick(add, Qt::Key_Return);
        settle();
        EXPECT_NE(form("TfrmHDDetail"), nullptr) << "Add was not pressed";
        command("CloseAll1");
    }
}

// The department number typed into a work order brings its department into the order, as the window
// shows it: Save stores both.
TEST_F(VkwinKeys, ADepartmentNumberTypedIntoAWorkOrderSavesItsDepartment) {
    for (const char* road : {"Edit", "Add"}) {
        SCOPED_TRACE(road);
        command("HelpDesk1");
        click(form("TfrmHDBrowse"), road);
        settle();
        QPointer<QWidget> order = form("TfrmHDDetail");
        ASSERT_TRUE(order);
        ASSERT_TRUE(activate(order));
        const int number = helpdesk::dmHD->tblTasks->fieldByName(QStringLiteral("WO_NUM"))->asInteger();
        auto* deptNum = order->findChild<ui::TDBLookupComboPlus*>(QStringLiteral("cboDeptNum"));
        auto* dept = order->findChild<ui::TDBLookupComboPlus*>(QStringLiteral("cboDept"));
        ASSERT_TRUE(deptNum && dept);
        typeInto(deptNum, QStringLiteral("100"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        EXPECT_EQ(dept->text().trimmed(), QStringLiteral("Information Technology"));
        QAbstractButton* save = button(order, "Save");
        ASSERT_NE(save, nullptr);
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::mnemonic(save->text()));
        ASSERT_TRUE(waitFor([&] { return !order || !order->isVisible(); })) << "the order was not saved";
        settle();
        const QString key = QString::number(number);
        EXPECT_EQ(stored("TASKS.DBF", "WO_NUM", key, "DEPT_NUM").toString().trimmed(), QStringLiteral("100"));
        EXPECT_EQ(stored("TASKS.DBF", "WO_NUM", key, "DEPT").toString().trimmed(),
                  QStringLiteral("Information Technology"));
        command("CloseAll1");
    }
}

// Tab leaves a list's grid for the window's next control and Shift+Tab comes back; a grid that edits
// keeps Tab for its cells and leaves with Ctrl+Tab.
TEST_F(VkwinKeys, TabLeavesAListsGrid) {
    struct Case {
        const char* command;
        const char* window;
    };
    const Case lists[] = {
        {"HelpDesk1", "TfrmHDBrowse"},    {"Inventory1", "TfrmInvBrowse"},
        {"Purchasing1", "TfrmPOBrowse"},  {"Training1", "TfrmTRBrowse"},
        {"Library1", "TfrmLibBrowse"},    {"VelkorReports1", "TfrmReportNotebook"},
        {"DefineStaff1", "TfrmDefTable"}, {"EditaDataFile1", "TfrmEditTables"},
    };
    for (const Case& c : lists) {
        SCOPED_TRACE(c.window);
        command(c.command);
        QWidget* window = form(c.window);
        ASSERT_NE(window, nullptr);
        auto* grid = window->findChild<ui::TDBGrid*>();
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(activate(window));
        grid->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), grid);
        QTest::keyClick(grid, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        EXPECT_NE(next, grid);
        EXPECT_TRUE(next && window->isAncestorOf(next));
        if (next)
            QTest::keyClick(next, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), grid);
        command("CloseAll1");
    }

    command("EditaDataFile1");
    auto* files = form("TfrmEditTables");
    ASSERT_NE(files, nullptr);
    auto* chooser = files->findChild<QComboBox*>();
    chooser->setCurrentIndex(chooser->findText(QStringLiteral("STAF.DBF"), Qt::MatchFixedString));
    emit chooser->activated(chooser->currentIndex());
    click(files, "Edit");
    settle();
    auto* grid = files->findChild<ui::TDBGrid*>();
    ASSERT_TRUE(grid->editable());
    grid->setFocus(Qt::TabFocusReason);
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QTest::keyClick(grid, Qt::Key_Tab);
    QWidget* cell = QApplication::focusWidget();
    EXPECT_TRUE(cell == grid || grid->isAncestorOf(cell));
    EXPECT_EQ(grid->currentIndex().column(), 1);
    QTest::keyClick(cell, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_NE(QApplication::focusWidget(), grid);
    EXPECT_TRUE(files->isAncestorOf(QApplication::focusWidget()));
}

// Within one window no two controls share an access key, and none takes a key of the main window's
// menus away from a child window.
TEST_F(VkwinKeys, NoTwoControlsOfAWindowShareAnAccessKey) {
    std::vector<Road> roads = listRoads();
    for (Road& road : okRoads())
        roads.push_back(std::move(road));
    walk(roads, [this](QWidget* window) {
        const bool child = qobject_cast<QMdiSubWindow*>(window->parentWidget()) != nullptr;
        problems_ << keyClashes(window, child ? main_->menuBar() : nullptr);
    });
}

// Tab takes the controls of every window in the order they are laid out.
TEST_F(VkwinKeys, TabFollowsTheLayoutOfEveryWindow) {
    std::vector<Road> roads = listRoads();
    for (Road& road : okRoads())
        roads.push_back(std::move(road));
    walk(roads, [this](QWidget* window) {
        problems_ << tabOrderProblems(window);
        forEachOtherPage(window, [&](QTabWidget*, int) { problems_ << tabOrderProblems(window); });
    });
}
