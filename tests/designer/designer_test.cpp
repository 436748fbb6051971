// The report designer on real tables in a temporary data directory: every shipped report opens and
// saves back equal, the formula check points at the fault, a report made from nothing previews and
// prints its totals, a name the catalogue cannot list is refused, the staff password is never offered,
// and a new data directory ships a dictionary whose tables and links exist.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "core/data_dictionary.h"
#include "core/new_data_directory.h"
#include "core/report_dictionary_file.h"
#include "platform/designer/designer_document.h"
#include "platform/designer/designer_window.h"
#include "platform/designer/formula_editor.h"
#include "platform/designer/layout_canvas.h"
#include "platform/designer/property_panel.h"
#include "platform/designer/report_areas.h"
#include "platform/designer/setup_panel.h"
#include "platform/report/preview_window.h"
#include "platform/report/report_definition.h"
#include "platform/report/report_runner.h"
#include "platform/report/shipped_reports.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/table.h"
#include "tests/support/modal_driver.h"
#include "tests/support/progress_escape.h"
#include "tests/support/rows_laid_out.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripted_messages.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

class Designer : public ::testing::Test {
protected:
    void SetUp() override {
        xbase::CdxIndexSet::registerFactory();
        for (const char* table : {"TASKS.DBF", "WORKSTAT.DBF", "STAF.DBF"})
            core::createTable(dir_.path().toStdString(), core::tableSpec(table));
    }
    void add(const char* table, const Values& values) {
        auto t = xbase::Table::open(QDir(dir_.path()).filePath(QString::fromLatin1(table)).toStdString());
        core::appendRecord(*t, values);
    }
    designer::DesignerDocument document() const {
        return designer::DesignerDocument(dir_.path(), core::shippedReportDictionary());
    }
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    QTemporaryDir dir_;
};

QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(Designer, EveryShippedReportOpensAndSavesBackEqual) {
    report::writeShippedReports(dir_.path());
    for (const QString& name : report::shippedReportNames()) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray before = report::serializeReportDefinition(report::readReportDefinition(path(name)));
        designer::DesignerWindow window(document());
        ASSERT_TRUE(window.openReport(path(name)));
        EXPECT_FALSE(window.document().isModified());
        // A change and its undoing mark the report changed; saving writes it back whole.
        window.setTitle(QStringLiteral("changed"));
        window.setTitle(report::readReportDefinition(path(name)).title);
        ASSERT_TRUE(window.save());
        EXPECT_EQ(report::serializeReportDefinition(report::readReportDefinition(path(name))), before);
        EXPECT_FALSE(QDir(dir_.path()).entryList(QDir::Files).join(' ').contains(QStringLiteral(".rpt.")));
    }
}

TEST_F(Designer, CheckPointsAtTheFaultAndAcceptsADateRange) {
    designer::DesignerWindow window(document());
    ASSERT_TRUE(window.setup()->addTable(QStringLiteral("Tasks")));
    designer::FormulaEditor editor(window.document());
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {{"{Tasks.Completed} in Date (1997, 13", false},
                 {"{Tasks.Completed} in Date (1997, 01, 01) to Date (1997, 03, 31)", true},
                 {"{Tasks.NOSUCH} = 1", false},
                 {"{Tasks.WO_NUM}", false}};  // a number is no selection
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        editor.choose(0);
        editor.editor()->setPlainText(QString::fromLatin1(c.text));
        editor.checkButton()->click();
        if (c.accepted) {
            EXPECT_EQ(editor.result()->text(), QStringLiteral("No errors found."));
            continue;
        }
        EXPECT_NE(editor.result()->text(), QStringLiteral("No errors found."));
        const auto problem =
            window.document().check(QString::fromLatin1(c.text), report::FormulaUse::Selection);
        ASSERT_TRUE(problem);
        EXPECT_EQ(editor.result()->text(), problem->message);
        if (problem->position >= 0) {
            EXPECT_EQ(editor.editor()->textCursor().position(), problem->position);
        }
    }
    // The unfinished date: the fault is at its end, where the day should be.
    const auto problem = window.document().check(QStringLiteral("{Tasks.Completed} in Date (1997, 13"),
                                                 report::FormulaUse::Selection);
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->message.contains(QStringLiteral("position"))) << problem->message.toStdString();
    EXPECT_GE(problem->position, int(QStringLiteral("{Tasks.Completed} in Date (1997, ").size()));
}

TEST_F(Designer, NamedFormulasAreCheckedAsEditedAndKeptOnOk) {
    designer::DesignerWindow window(document());
    ASSERT_TRUE(window.setup()->addTable(QStringLiteral("Tasks")));
    designer::FormulaEditor editor(window.document());
    ASSERT_TRUE(editor.addFormula(QStringLiteral("Double")));
    EXPECT_FALSE(editor.addFormula(QStringLiteral("double")));  // taken, whatever the case
    editor.editor()->setPlainText(QStringLiteral("{Tasks.CHARGE} * 2"));
    EXPECT_TRUE(editor.check());
    editor.choose(0);
    editor.editor()->setPlainText(QStringLiteral("{@Double} > 10"));
    EXPECT_TRUE(editor.check());  // uses the formula not yet kept in the report
    EXPECT_TRUE(window.document().definition().formulas.empty());
    editor.apply();
    ASSERT_EQ(window.document().definition().formulas.size(), 1u);
    EXPECT_EQ(window.document().definition().recordSelection, QStringLiteral("{@Double} > 10"));
    EXPECT_TRUE(window.document().isModified());
}

TEST_F(Designer, AReportMadeFromNothingPreviewsAndPrintsItsTotals) {
    add("TASKS.DBF", {{"WO_NUM", "1"}, {"TYPE", "PRINTER"}, {"CHARGE", "10.50"}});
    add("TASKS.DBF", {{"WO_NUM", "2"}, {"TYPE", "NETWORK"}, {"CHARGE", "20.00"}});
    add("TASKS.DBF", {{"WO_NUM", "3"}, {"TYPE", "PRINTER"}, {"CHARGE", "4.25"}});
    designer::DesignerWindow window(document());
    window.setTitle(QStringLiteral("Charges by Type"));
    ASSERT_TRUE(window.setup()->addTable(QStringLiteral("Tasks")));
    window.setup()->addGroup(QStringLiteral("{Tasks.TYPE}"));
    using designer::AreaRef;
    auto place = [&](AreaRef area, report::ObjectKind kind, const QString& what, double x, double w) {
        const bool empty = designer::areaOf(window.document().definition(), area).empty();
        window.canvas()->select(designer::ObjectRef{area, empty ? -1 : 0, -1});
        ASSERT_TRUE(window.insertObject(kind, what));
        auto& o = designer::areaOf(window.document().definition(), area)[0].objects.back();
        o.rect = QRectF(x, 0, w, 14);
        o.format = kind == report::ObjectKind::Summary ? QStringLiteral("#,##0.00") : QString();
    };
    place({AreaRef::PageHeader}, report::ObjectKind::Special, QString(), 0, 200);  // the title
    place({AreaRef::GroupHeader, 0}, report::ObjectKind::Field, QStringLiteral("{Tasks.TYPE}"), 0, 120);
    place({AreaRef::Details}, report::ObjectKind::Field, QStringLiteral("{Tasks.WO_NUM}"), 0, 60);
    place({AreaRef::Details}, report::ObjectKind::Field, QStringLiteral("{Tasks.CHARGE}"), 100, 80);
    place({AreaRef::GroupFooter, 0}, report::ObjectKind::Summary, QStringLiteral("{Tasks.CHARGE}"), 100, 80);
    place({AreaRef::ReportFooter}, report::ObjectKind::Text, QStringLiteral("Grand total"), 0, 90);
    place({AreaRef::ReportFooter}, report::ObjectKind::Summary, QStringLiteral("{Tasks.CHARGE}"), 100, 80);
    designer::areaOf(window.document().definition(), {AreaRef::ReportFooter})[0].objects.back().overReport =
        true;

    ASSERT_TRUE(window.saveAs(QStringLiteral("CHARGES.rpt")));
    EXPECT_TRUE(QFile::exists(path("CHARGES.rpt")));

    ASSERT_TRUE(window.preview());
    ASSERT_NE(window.previewWindow(), nullptr);
    QTRY_VERIFY(window.previewWindow()->shownPageIndex() == 0);
    QStringList shown;
    for (const auto& item : window.previewWindow()->shownPage().items)
        shown << item.text;
    for (const char* s : {"NETWORK", "PRINTER", "14.75", "20.00", "34.75", "Grand total"})
        EXPECT_TRUE(shown.contains(QString::fromLatin1(s))) << s << "\n" << shown.join('|').toStdString();

    QTemporaryDir pdfDir;
    qputenv("VK_PDF_DIR", pdfDir.path().toUtf8());
    ModalDriver driver;
    driver.next<QPrintDialog>([](QPrintDialog& d) { d.accept(); });
    ASSERT_TRUE(window.print());
    const QString pdf = QDir(pdfDir.path()).filePath(QStringLiteral("Charges by Type.pdf"));
    ASSERT_TRUE(QFile::exists(pdf)) << QDir(pdfDir.path()).entryList().join(' ').toStdString();
    const QString text = pdfText(pdf);
    for (const char* s : {"Charges by Type", "14.75", "20.00", "Grand total", "34.75"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(s))) << s << "\n" << text.toStdString();
}

QAction* fileCommand(designer::DesignerWindow& window, const QString& text) {
    for (QAction* menu : window.menuBar()->actions())
        if (menu->menu())
            for (QAction* item : menu->menu()->actions())
                if (item->text() == text)
                    return item;
    return nullptr;
}

class DesignerPrint : public Designer {
protected:
    // `count` work orders, numbered from 1, and a report listing their numbers, open in `window`.
    void listOrders(designer::DesignerWindow& window, int count) {
        {
            auto t = xbase::Table::open(path(QStringLiteral("TASKS.DBF")).toStdString());
            const int number = t->requireField("WO_NUM");
            for (int i = 1; i <= count; ++i) {
                t->appendBlank();
                t->putNumber(number, i);
            }
            t->flush();
        }
        window.setTitle(QStringLiteral("Every Order"));
        ASSERT_TRUE(window.setup()->addTable(QStringLiteral("Tasks")));
        const designer::AreaRef details{designer::AreaRef::Details};
        const bool empty = designer::areaOf(window.document().definition(), details).empty();
        window.canvas()->select(designer::ObjectRef{details, empty ? -1 : 0, -1});
        ASSERT_TRUE(window.insertObject(report::ObjectKind::Field, QStringLiteral("{Tasks.WO_NUM}")));
        ASSERT_TRUE(window.saveAs(QStringLiteral("ORDERS.rpt")));
    }
    void SetUp() override {
        Designer::SetUp();
        pdfFolder_.emplace("VK_PDF_DIR", pdfDir_.path());
    }
    void TearDown() override {
        report::layoutRowHook = nullptr;
        pdfFolder_.reset();
    }
    QStringList pdfDirEntries() const { return QDir(pdfDir_.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir pdfDir_;
    std::optional<ScopedEnvironment> pdfFolder_;
};

// Print from the File menu reads and lays out every row on a worker while the window shows the
// printing's progress: not one row on the window's thread, and the PDF holds the last order.
TEST_F(DesignerPrint, ReadsAndLaysOutNothingOnTheWindowsThread) {
    designer::DesignerWindow window(document());
    listOrders(window, 3000);
    QAction* print = fileCommand(window, QStringLiteral("&Print"));
    ASSERT_NE(print, nullptr);
    ScriptedMessages messages;
    bool progressSeen = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* up = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            progressSeen = progressSeen || up->windowTitle() == QStringLiteral("Printing");
    });
    watch.start();
    rows_laid_out::reset();
    report::layoutRowHook = &rows_laid_out::count;
    ModalDriver driver;
    driver.next<QPrintDialog>([](QPrintDialog& d) { d.accept(); });
    print->trigger();
    report::layoutRowHook = nullptr;
    watch.stop();
    EXPECT_TRUE(progressSeen);
    EXPECT_GE(rows_laid_out::all.load(), 3000);
    EXPECT_EQ(rows_laid_out::onWindowThread.load(), 0);
    const QString pdf = QDir(pdfDir_.path()).filePath(QStringLiteral("Every Order.pdf"));
    ASSERT_TRUE(QFile::exists(pdf)) << pdfDirEntries().join(' ').toStdString();
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("3000")));
}

// Escape in the progress window, while the pages are counted or once they print: the report stops
// at its next row, Print answers false without a word, and no PDF is left, not even part of one.
TEST_F(DesignerPrint, EscapeStopsAtTheNextRowAndLeavesNoFile) {
    designer::DesignerWindow window(document());
    listOrders(window, 1000);
    const struct {
        const char* name;
        QString line;  // the progress window's line when Escape is pressed
    } cases[] = {
        {"while the pages are laid out", QStringLiteral("Laying out the pages...")},
        {"while the pages print", QStringLiteral("Printing page")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessages messages;
        rows_laid_out::reset();
        ModalDriver driver;
        driver.next<QPrintDialog>([](QPrintDialog& d) { d.accept(); });
        EscapeAtProgressLine escape(rows_laid_out::all, c.line);
        report::layoutRowHook = &rows_laid_out::countSlowly;
        EXPECT_FALSE(window.print());
        report::layoutRowHook = nullptr;
        ASSERT_TRUE(escape.pressed()) << "the progress window was up";
        EXPECT_LE(rows_laid_out::all.load(), escape.countAtEscape() + 2)
            << "the report stopped at its next row";
        EXPECT_EQ(pdfDirEntries(), QStringList());
    }
}

// Preview from the File menu opens at once: page 1 and the count are laid out on the preview's own
// threads, not one row on the window's. Closed by hand, the preview opens again, and the designer
// closes after it.
TEST_F(DesignerPrint, PreviewLaysOutNothingOnTheWindowsThread) {
    auto window = std::make_unique<designer::DesignerWindow>(document());
    listOrders(*window, 3000);
    QAction* preview = fileCommand(*window, QStringLiteral("Pre&view"));
    ASSERT_NE(preview, nullptr);
    ScriptedMessages messages;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        rows_laid_out::reset();
        report::layoutRowHook = &rows_laid_out::count;
        preview->trigger();
        QPointer<report::PreviewWindow> shown = window->previewWindow();
        ASSERT_TRUE(shown);
        QTRY_VERIFY(shown->shownPageIndex() == 0);
        QTRY_VERIFY(shown->knownPageCount() > 1);
        report::layoutRowHook = nullptr;
        EXPECT_GE(rows_laid_out::all.load(), 3000) << "the count went through every row";
        EXPECT_EQ(rows_laid_out::onWindowThread.load(), 0);
        QStringList texts;
        for (const auto& item : shown->shownPage().items)
            texts << item.text;
        EXPECT_TRUE(texts.contains(QStringLiteral("1"))) << texts.join('|').toStdString();
        shown->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(shown);
        EXPECT_EQ(window->previewWindow(), nullptr);
    }
    window->close();
    window.reset();
}

// A report whose table has gone is told before any progress window or printing, and leaves no file.
TEST_F(DesignerPrint, AMissingTableIsToldBeforeAnythingPrints) {
    designer::DesignerWindow window(document());
    listOrders(window, 10);
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("TASKS.DBF"))));
    ScriptedMessages messages;
    messages.expect(QStringLiteral("TASKS"));
    EXPECT_FALSE(window.print());
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ(pdfDirEntries(), QStringList());
}

// File > Print (and Ctrl+P) asks first, as the report catalogue's Print does: the print dialog offers
// the PDF file when there is no printer, Cancel prints nothing, OK prints.
TEST_F(DesignerPrint, FilePrintShowsThePrintDialogFirst) {
    designer::DesignerWindow window(document());
    listOrders(window, 120);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QAction* print = fileCommand(window, QStringLiteral("&Print"));
    ASSERT_NE(print, nullptr);
    const QString pdf = QDir(pdfDir_.path()).filePath(QStringLiteral("Every Order.pdf"));
    ScriptedMessages messages;
    {
        ModalDriver driver;
        QString offered;
        driver.next<QPrintDialog>([&](QPrintDialog& d) {
            offered = d.printer()->outputFileName();
            d.reject();
        });
        QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
        EXPECT_TRUE(driver.done()) << "Ctrl+P showed the dialog";
        EXPECT_EQ(offered, pdf);
        EXPECT_EQ(pdfDirEntries(), QStringList()) << "cancelled: nothing printed";
    }
    {
        ModalDriver driver;
        driver.next<QPrintDialog>([](QPrintDialog& d) { d.accept(); });
        print->trigger();
        EXPECT_TRUE(driver.done());
    }
    ASSERT_TRUE(QFile::exists(pdf)) << pdfDirEntries().join(' ').toStdString();
    EXPECT_EQ(pdfDirEntries(), QStringList{QStringLiteral("Every Order.pdf")});
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("120")));
}

TEST_F(Designer, ClosingTheWindowReportsNoSelectionOnTheWay) {
    // The page drops its selected items as the window is destroyed: the canvas must not report that as
    // a selection of its own, which would reach the property panel of a window already half gone.
    auto* window = new designer::DesignerWindow(document());
    window->setup()->addTable(QStringLiteral("Tasks"));
    const designer::AreaRef details{designer::AreaRef::Details};
    const bool empty = designer::areaOf(window->document().definition(), details).empty();
    window->canvas()->select(designer::ObjectRef{details, empty ? -1 : 0, -1});
    ASSERT_TRUE(window->canvas()->selected());
    QSignalSpy selection(window->canvas(), &designer::LayoutCanvas::selectionChanged);
    delete window;
    EXPECT_EQ(selection.count(), 0);
}

// A value typed into the property panel is taken by whatever command comes while its box still has
// the focus: a shortcut or a menu command leaves the focus where it is, so the box is never left.
TEST_F(Designer, TheValueBeingTypedInThePropertiesGoesWithEveryCommand) {
    const QString file = path(QStringLiteral("R600.rpt"));
    const QString charge = QStringLiteral("{Tasks.CHARGE}");
    auto typedFormula = [&](designer::DesignerWindow& window) {
        ASSERT_TRUE(window.setup()->addTable(QStringLiteral("Tasks")));
        ASSERT_TRUE(window.saveAs(QStringLiteral("R600.rpt")));
        const designer::AreaRef details{designer::AreaRef::Details};
        const bool empty = designer::areaOf(window.document().definition(), details).empty();
        window.canvas()->select(designer::ObjectRef{details, empty ? -1 : 0, -1});
        ASSERT_TRUE(window.insertObject(report::ObjectKind::Field, QString()));
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QLineEdit* formula = window.properties()->formulaEdit();
        formula->setFocus();
        QTest::keyClicks(formula, charge);
        ASSERT_EQ(QApplication::focusWidget(), formula);
    };
    auto savedFormulas = [&] {
        QStringList formulas;
        const auto definition = report::readReportDefinition(file);
        for (const auto& s : definition.details)
            for (const auto& o : s.objects)
                formulas << o.formula;
        return formulas;
    };
    {
        SCOPED_TRACE("Ctrl+S");
        designer::DesignerWindow window(document());
        typedFormula(window);
        QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(window.document().isModified());
        EXPECT_TRUE(savedFormulas().contains(charge)) << savedFormulas().join('|').toStdString();
        EXPECT_EQ(window.properties()->formulaEdit()->text(), charge);
    }
    {
        SCOPED_TRACE("closing the window");
        QFile::remove(file);
        designer::DesignerWindow window(document());
        typedFormula(window);
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Save the changes to R600.rpt?"), ui::mbYes);
        EXPECT_TRUE(window.close());
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_TRUE(savedFormulas().contains(charge)) << savedFormulas().join('|').toStdString();
    }
}

TEST_F(Designer, ANameTheCatalogueCannotListIsRefusedAndNothingIsWritten) {
    designer::DesignerWindow window(document());
    window.setTitle(QStringLiteral("t"));
    ASSERT_TRUE(window.setup()->addTable(QStringLiteral("Tasks")));
    for (const char* name : {"MONTHLYSALES.rpt", "bad;name.rpt", "NOTAREPORT.txt"}) {
        SCOPED_TRACE(name);
        ScriptedMessages messages;
        messages.expect(QString());
        EXPECT_FALSE(window.saveAs(QString::fromLatin1(name)));
        EXPECT_TRUE(messages.allAnswered());
    }
    EXPECT_EQ(QDir(dir_.path()).entryList({QStringLiteral("*.rpt"), QStringLiteral("*.txt")}, QDir::Files),
              QStringList());
    EXPECT_TRUE(window.document().isModified());
    ASSERT_TRUE(window.saveAs(QStringLiteral("MY REP.rpt")));
    EXPECT_FALSE(window.document().isModified());
}

// Each object the Insert menu places, fresh (as inserted) and filled in; groups, tables and sort keys
// in each state they can be left in. A save either writes a file that opens again as saved, or refuses
// with a message, selects what is at fault and writes nothing.
TEST_F(Designer, EverySavedReportOpensAgainAndWhatCannotBeSavedIsPointedAt) {
    using designer::AreaRef;
    struct Case {
        const char* what;
        std::function<void(designer::DesignerWindow&)> make;
        const char* refusal;  // empty: saved
        bool pointsAtObject = false;
    };
    auto insert = [](const char* menuText, const QString& formula = {}) {
        return [=](designer::DesignerWindow& w) {
            QAction* action = nullptr;
            for (QAction* menu : w.menuBar()->actions())
                if (menu->text() == QStringLiteral("&Insert"))
                    for (QAction* a : menu->menu()->actions())
                        if (a->text() == QString::fromLatin1(menuText))
                            action = a;
            ASSERT_NE(action, nullptr) << menuText;
            action->trigger();
            if (!formula.isEmpty()) {
                const auto ref = *w.canvas()->selected();
                designer::areaOf(w.document().definition(), ref.area)[size_t(ref.section)]
                    .objects[size_t(ref.object)]
                    .formula = formula;
            }
        };
    };
    const QString charge = QStringLiteral("{Tasks.CHARGE}");
    const Case cases[] = {
        {"text", insert("&Text"), ""},
        {"field left empty", insert("&Field"), "shows nothing yet", true},
        {"field", insert("&Field", charge), ""},
        {"memo left empty", insert("&Memo"), "shows nothing yet", true},
        {"memo", insert("&Memo", QStringLiteral("{Tasks.DESCRIPT}")), ""},
        {"summary left empty", insert("&Summary"), "shows nothing yet", true},
        {"summary", insert("&Summary", charge), ""},
        {"special field", insert("S&pecial Field"), ""},
        {"line", insert("&Line"), ""},
        {"box", insert("&Box"), ""},
        {"group without a formula", [](designer::DesignerWindow& w) { w.setup()->addGroup({}); },
         "Group #1 has nothing to group by"},
        {"group", [](designer::DesignerWindow& w) { w.setup()->addGroup(QStringLiteral("{Tasks.TYPE}")); },
         ""},
        {"sort key without a formula", [](designer::DesignerWindow& w) { w.setup()->addSortKey({}, false); },
         "Sort key #1 has nothing to sort by"},
        {"field whose formula is cut short", insert("&Field", QStringLiteral("{Tasks.CHARGE} +")),
         "does not work", true},
        {"field of no such field", insert("&Field", QStringLiteral("{Tasks.NOSUCH}")), "does not work", true},
        {"summary comparing a date with text",
         insert("&Summary", QStringLiteral("If {Tasks.COMPLETED} > \"x\" Then 1 Else 0")), "does not work",
         true},
        {"sort key of no such field",
         [](designer::DesignerWindow& w) { w.setup()->addSortKey(QStringLiteral("{Tasks.NOSUCH}"), false); },
         "sort key #1 does not work"},
        {"record selection that is no condition",
         [](designer::DesignerWindow& w) { w.document().definition().recordSelection = QStringLiteral("{Tasks.WO_NUM}"); },
         "record selection does not work"},
        {"table not linked",
         [](designer::DesignerWindow& w) {
             ASSERT_TRUE(w.setup()->addTable(QStringLiteral("Staf")));
             w.document().definition().tables.back().linkFrom.clear();
         },
         "Staf is linked to nothing"},
        {"no table", [](designer::DesignerWindow& w) { w.setup()->removeTable(0); }, "names no table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(QStringLiteral("R500.rpt"));
        QFile::remove(file);
        designer::DesignerWindow window(document());
        ASSERT_TRUE(window.setup()->addTable(QStringLiteral("Tasks")));
        ASSERT_TRUE(window.saveAs(QStringLiteral("R500.rpt")));
        const QByteArray saved = report::serializeReportDefinition(report::readReportDefinition(file));
        c.make(window);
        ScriptedMessages messages;
        if (*c.refusal)
            messages.expect(QString::fromLatin1(c.refusal));
        const bool written = window.save();
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_EQ(written, !*c.refusal);
        if (!written) {
            EXPECT_TRUE(window.document().isModified());
            EXPECT_EQ(report::serializeReportDefinition(report::readReportDefinition(file)), saved);
            if (c.pointsAtObject) {
                ASSERT_TRUE(window.canvas()->selected());
                EXPECT_GE(window.canvas()->selected()->object, 0);
            }
            continue;
        }
        designer::DesignerWindow reopened(document());
        ASSERT_TRUE(reopened.openReport(file));
        EXPECT_EQ(report::serializeReportDefinition(reopened.document().definition()),
                  report::serializeReportDefinition(window.document().definition()));
    }
}

TEST_F(Designer, TheStaffPasswordIsNeverOffered) {
    designer::DesignerDocument doc = document();
    ASSERT_TRUE(doc.addTable(QStringLiteral("Staf")));
    QStringList names;
    for (const auto& f : doc.fieldsOf(QStringLiteral("STAF.DBF")))
        names << f.name;
    EXPECT_TRUE(names.contains(QStringLiteral("LOGIN")));
    EXPECT_FALSE(names.contains(QStringLiteral("PASSWORD")));
    EXPECT_TRUE(doc.check(QStringLiteral("{Staf.PASSWORD}"), report::FormulaUse::Value));
    EXPECT_FALSE(doc.check(QStringLiteral("{Staf.LOGIN}"), report::FormulaUse::Value));
}

TEST_F(Designer, ASecondTableIsLinkedThroughTheDictionary) {
    designer::DesignerDocument doc = document();
    ASSERT_TRUE(doc.addTable(QStringLiteral("Tasks")));
    ASSERT_TRUE(doc.addTable(QStringLiteral("workstat")));
    EXPECT_FALSE(doc.addTable(QStringLiteral("Tasks")));
    EXPECT_FALSE(doc.addTable(QStringLiteral("NoSuchTable")));
    const auto& tables = doc.definition().tables;
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[1].alias, QStringLiteral("Workstat"));
    EXPECT_EQ(tables[1].linkFrom, QStringLiteral("Tasks.WS_NUM"));
    EXPECT_EQ(tables[1].linkField, QStringLiteral("WS_NUM"));
    EXPECT_FALSE(doc.check(QStringLiteral("{Workstat.NAME}"), report::FormulaUse::Value));
}

TEST(ReportDictionaryFile, ANewDataDirectoryShipsOneWhoseTablesAndLinksExist) {
    QTemporaryDir root;
    const QString dir = QDir(root.path()).filePath(QStringLiteral("data"));
    core::NewDataDirectoryOptions options;
    options.administrator.login = QStringLiteral("ADMIN");
    options.administrator.password = QStringLiteral("secret");
    core::createDataDirectory(dir.toStdString(), options);
    const report::ReportDictionary d =
        report::readReportDictionary(QDir(dir).filePath(QStringLiteral("CRW.CRR")));
    ASSERT_FALSE(d.tables.empty());
    for (const auto& t : d.tables)
        EXPECT_NE(core::findTable(t.file.toStdString()), nullptr) << t.file.toStdString();
    for (const auto& link : d.links)
        for (const QString& end : {link.from, link.to}) {
            const auto* table = d.table(end.section('.', 0, 0));
            ASSERT_NE(table, nullptr) << end.toStdString();
            EXPECT_NE(core::findField(table->file.toStdString(), end.section('.', 1).toStdString()), nullptr)
                << end.toStdString();
        }
    // A damaged dictionary is refused with its name, not read as an empty one.
    EXPECT_THROW(report::parseReportDictionary("VELKOR REPORT DICTIONARY 1\n{\"tables\":[{\"alias\":\"x\"}]}",
                                               QStringLiteral("CRW.CRR")),
                 report::Error);
}

}  // namespace
