// Working on the report's page in the real designer window: objects land where the user clicks or
// drops, move between sections, every change can be undone and redone with the keys, removing a group
// asks before its objects go, Save As gives a name its ending, Page Setup turns the page, formulas are
// built from lists, and no label shows a stray "&".

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "core/data_dictionary.h"
#include "core/new_data_directory.h"
#include "core/report_dictionary_file.h"
#include "platform/designer/designer_document.h"
#include "platform/designer/designer_window.h"
#include "platform/designer/formula_editor.h"
#include "platform/designer/formula_palette.h"
#include "platform/designer/layout_canvas.h"
#include "platform/designer/page_setup_dialog.h"
#include "platform/designer/report_areas.h"
#include "platform/designer/setup_panel.h"
#include "platform/report/report_definition.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/table.h"
#include "tests/support/scripted_messages.h"

namespace {

using designer::AreaRef;
using designer::ObjectRef;

class DesignerPage : public ::testing::Test {
protected:
    void SetUp() override {
        xbase::CdxIndexSet::registerFactory();
        for (const char* table : {"TASKS.DBF", "WORKSTAT.DBF", "STAF.DBF"})
            core::createTable(dir_.path().toStdString(), core::tableSpec(table));
        window_ = std::make_unique<designer::DesignerWindow>(
            designer::DesignerDocument(dir_.path(), core::shippedReportDictionary()));
        window_->resize(1100, 720);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        ASSERT_TRUE(window_->setup()->addTable(QStringLiteral("Tasks")));
    }
    designer::DesignerWindow& w() { return *window_; }
    report::ReportDefinition& d() { return window_->document().definition(); }
    QAction* menuAction(const QString& menu, const QString& text) {
        for (QAction* m : w().menuBar()->actions())
            if (m->text() == menu)
                for (QAction* a : m->menu()->actions())
                    if (a->text() == text)
                        return a;
        ADD_FAILURE() << "no " << text.toStdString();
        return nullptr;
    }
    // Where a point of a section (in points) is on the canvas's viewport.
    QPoint onCanvas(const ObjectRef& section, QPointF at) {
        const auto origin = w().canvas()->sectionOrigin(section);
        EXPECT_TRUE(origin);
        return w().canvas()->mapFromScene(origin.value_or(QPointF()) + at);
    }
    report::Section& details() { return d().details.at(0); }
    std::string text() { return report::serializeReportDefinition(d()).toStdString(); }

    QTemporaryDir dir_;
    std::unique_ptr<designer::DesignerWindow> window_;
};

}  // namespace

namespace {

TEST_F(DesignerPage, ANewObjectLandsWhereTheUserClickedOrDroppedIt) {
    const ObjectRef detailsBand{{AreaRef::Details}, 0, -1};
    QWidget* page = w().canvas()->viewport();
    QTest::mouseClick(page, Qt::LeftButton, {}, onCanvas(detailsBand, QPointF(200, 5)));
    menuAction("&Insert", "&Text")->trigger();
    ASSERT_EQ(details().objects.size(), 1u);
    EXPECT_NEAR(details().objects[0].rect.x(), 200, 1);
    EXPECT_NEAR(details().objects[0].rect.y(), 2, 1) << "as low as the band's 16 points let its 14 go";

    // A click in another section puts the next object there, not on the first.
    const ObjectRef headerBand{{AreaRef::PageHeader}, 0, -1};
    QTest::mouseClick(page, Qt::LeftButton, {}, onCanvas(headerBand, QPointF(40, 4)));
    menuAction("&Insert", "&Box")->trigger();
    ASSERT_EQ(d().pageHeader[0].objects.size(), 1u);
    EXPECT_NEAR(d().pageHeader[0].objects[0].rect.x(), 40, 1);

    // A field dragged from the field list lands where it is dropped.
    QMimeData data;
    data.setData(QLatin1String(designer::kFieldMimeType), "F{Tasks.WO_NUM}");
    const QPoint drop = onCanvas(detailsBand, QPointF(300, 2));
    QDragEnterEvent enter(drop, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(drop), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &dropped);
    ASSERT_EQ(details().objects.size(), 2u);
    EXPECT_EQ(details().objects[1].formula, QStringLiteral("{Tasks.WO_NUM}"));
    EXPECT_NEAR(details().objects[1].rect.x(), 300, 1);
}

// A field dropped low in the details band stays within the band (every detail line would print
// taller otherwise) and is as wide as its data: a 30-letter name wide, a work-order number narrow.
TEST_F(DesignerPage, ADroppedFieldTakesItsDataWidthAndStaysInTheBand) {
    const ObjectRef detailsBand{{AreaRef::Details}, 0, -1};
    QWidget* page = w().canvas()->viewport();
    const double height = details().height;
    const struct {
        const char* formula;
        double x;
    } drops[] = {{"F{Tasks.WO_NUM}", 10}, {"F{Tasks.RESPONS}", 100}};
    for (const auto& c : drops) {
        QMimeData data;
        data.setData(QLatin1String(designer::kFieldMimeType), c.formula);
        const QPoint drop = onCanvas(detailsBand, QPointF(c.x, height - 2));
        QDragEnterEvent enter(drop, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &enter);
        QDropEvent dropped(QPointF(drop), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &dropped);
    }
    ASSERT_EQ(details().objects.size(), 2u);
    EXPECT_EQ(details().height, height) << "the band did not grow";
    for (const auto& o : details().objects)
        EXPECT_LE(o.rect.bottom(), height) << o.formula.toStdString();
    const QRectF number = details().objects[0].rect, name = details().objects[1].rect;
    QFont font(details().objects[1].font.family);
    font.setPointSizeF(details().objects[1].font.size);
    EXPECT_GE(name.width(), QFontMetricsF(font).horizontalAdvance(QString(30, QLatin1Char('M'))) * 0.6);
    EXPECT_LT(number.width(), name.width() / 2);
    EXPECT_LE(number.right(), name.left()) << "neighbours do not overlap";
}

TEST_F(DesignerPage, AnObjectDraggedOntoAnotherSectionMovesThere) {
    w().canvas()->select(ObjectRef{{AreaRef::Details}, 0, -1});
    ASSERT_TRUE(w().insertObject(report::ObjectKind::Field, QStringLiteral("{Tasks.WO_NUM}")));
    QWidget* page = w().canvas()->viewport();
    const QPoint grab = onCanvas(ObjectRef{{AreaRef::Details}, 0, -1}, QPointF(10, 5));
    const QPoint target = onCanvas(ObjectRef{{AreaRef::PageHeader}, 0, -1}, QPointF(60, 5));
    QTest::mousePress(page, Qt::LeftButton, {}, grab);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(page, grab + (target - grab) * step / 10);
    QTest::mouseRelease(page, Qt::LeftButton, {}, target);
    QTRY_COMPARE(d().pageHeader[0].objects.size(), size_t(1));
    EXPECT_TRUE(details().objects.empty());
    EXPECT_EQ(d().pageHeader[0].objects[0].formula, QStringLiteral("{Tasks.WO_NUM}"));
    EXPECT_NEAR(d().pageHeader[0].objects[0].rect.x(), 50, 2);  // grabbed 10 points into it
    // And it can be taken back.
    EXPECT_TRUE(w().undo());
    EXPECT_EQ(details().objects.size(), 1u);
}

TEST_F(DesignerPage, CtrlZAndCtrlYTakeBackAndBringAgainEveryChange) {
    std::vector<std::string> states{text()};
    const std::function<void()> changes[] = {
        [&] { w().setTitle(QStringLiteral("Charges")); },
        [&] { ASSERT_TRUE(w().insertObject(report::ObjectKind::Text, QStringLiteral("Hello"))); },
        [&] { w().setup()->addGroup(QStringLiteral("{Tasks.TYPE}")); },
        [&] { w().setup()->addSortKey(QStringLiteral("{Tasks.WO_NUM}"), true); },
        [&] {
            w().canvas()->select(ObjectRef{{AreaRef::Details}, 0, 0});
            w().deleteSelected();
        },
        [&] { w().addSection(); },
    };
    for (const auto& change : changes) {
        change();
        states.push_back(text());
        ASSERT_NE(states.back(), states[states.size() - 2]);
    }
    for (size_t i = states.size() - 1; i > 0; --i) {
        QTest::keyClick(&w(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(text(), states[i - 1]) << "undo to step " << i - 1;
    }
    // One more takes back the table the report began with: as it was made.
    QTest::keyClick(&w(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(d().tables.empty());
    EXPECT_FALSE(w().document().isModified());
    QTest::keyClick(&w(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(text(), states[0]);
    for (size_t i = 1; i < states.size(); ++i) {
        QTest::keyClick(&w(), Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(text(), states[i]) << "redo to step " << i;
    }
    // A new change after an undo drops what could have been redone.
    QTest::keyClick(&w(), Qt::Key_Z, Qt::ControlModifier);
    w().setTitle(QStringLiteral("Other"));
    EXPECT_FALSE(w().redo());
}

TEST_F(DesignerPage, RemoveGroupAsksBeforeItsObjectsGo) {
    w().setup()->addGroup(QStringLiteral("{Tasks.TYPE}"));
    w().setup()->addGroup(QStringLiteral("{Tasks.RESPONS}"));
    w().canvas()->select(ObjectRef{{AreaRef::GroupFooter, 0}, 0, -1});
    ASSERT_TRUE(w().insertObject(report::ObjectKind::Summary, QStringLiteral("{Tasks.CHARGE}")));
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Remove Group #1 and the objects in its header and footer?"), ui::mbNo);
        w().setup()->removeGroup(0);
        EXPECT_TRUE(messages.allAnswered());
    }
    ASSERT_EQ(d().groups.size(), 2u);
    {
        ScriptedMessages messages;  // an empty group goes without a question
        w().setup()->removeGroup(1);
        ASSERT_EQ(d().groups.size(), 1u);
        messages.expect(QStringLiteral("Remove Group #1"), ui::mbYes);
        w().setup()->removeGroup(0);
        EXPECT_TRUE(messages.allAnswered());
    }
    EXPECT_TRUE(d().groups.empty());
}

TEST_F(DesignerPage, SaveAsGivesANameWithoutAnEndingTheReportsEnding) {
    ASSERT_TRUE(w().saveAs(QStringLiteral("CHARGES")));
    EXPECT_TRUE(QFile::exists(QDir(dir_.path()).filePath(QStringLiteral("CHARGES.rpt"))));
    EXPECT_TRUE(w().document().path().endsWith(QStringLiteral("CHARGES.rpt")));
}

TEST_F(DesignerPage, PageSetupTurnsTheReportToLandscapeAndItStaysSo) {
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<designer::PageSetupDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->paperBox()->setCurrentText(QStringLiteral("Legal"));
        dialog->landscapeButton()->setChecked(true);
        dialog->accept();
    });
    menuAction("&File", "Page Set&up...")->trigger();
    EXPECT_TRUE(d().page.landscape);
    EXPECT_EQ(d().page.size, QStringLiteral("Legal"));
    EXPECT_GT(d().page.pointSize().width(), d().page.pointSize().height());
    ASSERT_TRUE(w().saveAs(QStringLiteral("WIDE.rpt")));
    const auto back = report::readReportDefinition(QDir(dir_.path()).filePath(QStringLiteral("WIDE.rpt")));
    EXPECT_TRUE(back.page.landscape);
    EXPECT_EQ(w().document().run().size, QSizeF(1008, 612));
}

TEST_F(DesignerPage, CtrlShiftSSavesUnderANewName) {
    w().askSaveFile = [] { return QStringLiteral("COPY.rpt"); };
    QTest::keyClick(&w(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QFile::exists(QDir(dir_.path()).filePath(QStringLiteral("COPY.rpt"))));
}

// Built in landscape, turned to portrait: Page Setup names the column that no longer fits and selects
// it, Save asks before it keeps it so, and the page shows it pulled in as far as the paper allows.
TEST_F(DesignerPage, ObjectsBeyondThePrintableWidthAreNamedAtPageSetupAndSave) {
    d().page.landscape = true;
    w().canvas()->select(ObjectRef{{AreaRef::Details}, 0, -1});
    ASSERT_TRUE(w().insertObject(report::ObjectKind::Field, QStringLiteral("{Tasks.CHARGE}")));
    details().objects.back().rect = QRectF(600, 0, 80, 14);
    ASSERT_TRUE(w().saveAs(QStringLiteral("RATES.rpt"))) << "it fits the landscape page";
    const QString file = QDir(dir_.path()).filePath(QStringLiteral("RATES.rpt"));
    const QByteArray landscape = report::serializeReportDefinition(report::readReportDefinition(file));

    ScriptedMessages messages;
    messages.expect(QStringLiteral("beyond the printable width"));
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<designer::PageSetupDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->portraitButton()->setChecked(true);
        dialog->accept();
    });
    menuAction("&File", "Page Set&up...")->trigger();
    EXPECT_TRUE(messages.allAnswered());
    ASSERT_FALSE(d().page.landscape);
    const ObjectRef rate{{AreaRef::Details}, 0, 0};
    EXPECT_EQ(w().canvas()->selected(), std::optional<ObjectRef>(rate));

    messages.expect(QStringLiteral("{Tasks.CHARGE} in Details"), ui::mbNo);
    EXPECT_FALSE(w().save());
    EXPECT_EQ(report::serializeReportDefinition(report::readReportDefinition(file)), landscape);
    messages.expect(QStringLiteral("Save anyway?"), ui::mbYes);
    EXPECT_TRUE(w().save());
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_FALSE(report::readReportDefinition(file).page.landscape);

    {
        auto tasks = xbase::Table::open(QDir(dir_.path()).filePath(QStringLiteral("TASKS.DBF")).toStdString());
        core::appendRecord(*tasks, {{"WO_NUM", "1"}, {"CHARGE", "12.5"}});
    }
    const report::PageModel shown = w().document().run();
    ASSERT_FALSE(shown.pages.empty());
    const report::DrawItem* charge = nullptr;
    for (const auto& item : shown.pages[0].items)
        if (item.text.contains(QStringLiteral("12.5")))
            charge = &item;
    ASSERT_NE(charge, nullptr);
    EXPECT_LE(charge->rect.right(), shown.size.width() - d().page.marginRight + 0.5);
    EXPECT_GE(charge->rect.left(), d().page.marginLeft);
}

TEST_F(DesignerPage, ASummaryCaptionKeepsItsKindWhenCut) {
    report::ReportObject sum;
    sum.kind = report::ObjectKind::Summary;
    sum.formula = QStringLiteral("{Tasks.WO_NUM}");
    report::ReportObject count = sum;
    count.op = report::SummaryOp::Count;
    const QFontMetricsF metrics(QFont(sum.font.family, 10));
    for (double width : {60.0, 90.0}) {
        SCOPED_TRACE(width);
        const QString a = designer::fittedCaption(sum, metrics, width), b = designer::fittedCaption(count, metrics, width);
        EXPECT_TRUE(a.startsWith(QStringLiteral("Sum"))) << a.toStdString();
        EXPECT_TRUE(b.startsWith(QStringLiteral("Count"))) << b.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(a), width);
        EXPECT_LE(metrics.horizontalAdvance(b), width);
    }
    EXPECT_EQ(designer::fittedCaption(sum, metrics, 1000), QStringLiteral("Sum of {Tasks.WO_NUM}"));
}

TEST_F(DesignerPage, FormulasAreBuiltByPickingFieldsFunctionsAndOperators) {
    designer::FormulaEditor editor(w().document(), &w());
    editor.choose(0);
    editor.editor()->clear();
    designer::FormulaPalette* palette = editor.palette();
    const auto pick = [](QListWidget* list, const QString& shown) {
        const auto found = list->findItems(shown, Qt::MatchStartsWith);
        ASSERT_FALSE(found.isEmpty()) << shown.toStdString();
        emit list->itemActivated(found.front());
    };
    QTreeWidgetItem* tasks = palette->fields()->topLevelItem(0);
    ASSERT_NE(tasks, nullptr);
    QTreeWidgetItem* charge = nullptr;
    for (int i = 0; i < tasks->childCount(); ++i)
        if (tasks->child(i)->text(0) == QStringLiteral("CHARGE"))
            charge = tasks->child(i);
    ASSERT_NE(charge, nullptr);
    pick(palette->functions(), QStringLiteral("Round"));
    emit palette->fields()->itemActivated(charge, 0);
    editor.editor()->moveCursor(QTextCursor::End);
    pick(palette->operators(), QStringLiteral(">="));
    editor.editor()->insertPlainText(QStringLiteral("10"));
    EXPECT_EQ(editor.editor()->toPlainText(), QStringLiteral("Round ({Tasks.CHARGE}) >= 10"));
    EXPECT_TRUE(editor.check());
    // Sum and Count are offered for the group selection only.
    EXPECT_TRUE(palette->functions()->findItems(QStringLiteral("Sum"), Qt::MatchStartsWith).isEmpty());
    editor.choose(1);
    EXPECT_FALSE(palette->functions()->findItems(QStringLiteral("Sum"), Qt::MatchStartsWith).isEmpty());

    // Sort keys and groups are asked with the same lists.
    w().setup()->askFormula = [](const QString& caption) {
        return caption == QStringLiteral("Add Group") ? QStringLiteral("{Tasks.TYPE}") : QString();
    };
    for (QPushButton* b : w().setup()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Add &Group") || b->text() == QStringLiteral("A&dd Sort Key"))
            b->click();
    ASSERT_EQ(d().groups.size(), 1u);
    EXPECT_EQ(d().groups[0].formula, QStringLiteral("{Tasks.TYPE}"));
    EXPECT_TRUE(d().sort.empty());  // cancelled: nothing added
}

TEST_F(DesignerPage, TheFieldListKeepsItsStateAndShowsWholeNames) {
    QTreeWidget* fields = w().setup()->fieldTree();
    ASSERT_EQ(fields->topLevelItemCount(), 1);
    fields->topLevelItem(0)->setExpanded(false);
    ASSERT_TRUE(w().setup()->addTable(QStringLiteral("Workstat")));
    ASSERT_EQ(fields->topLevelItemCount(), 2);
    EXPECT_FALSE(fields->topLevelItem(0)->isExpanded());
    fields->topLevelItem(0)->setExpanded(true);
    w().setup()->addGroup(QStringLiteral("{Tasks.TYPE}"));
    EXPECT_TRUE(fields->topLevelItem(0)->isExpanded());
    EXPECT_EQ(fields->header()->sectionResizeMode(0), QHeaderView::ResizeToContents);
}

TEST_F(DesignerPage, NoLabelShowsAStrayAmpersand) {
    designer::FormulaEditor editor(w().document(), &w());
    designer::PageSetupDialog setup(d().page, &w());
    for (QWidget* top : std::initializer_list<QWidget*>{&w(), &editor, &setup})
        for (QLabel* label : top->findChildren<QLabel*>()) {
            const QString t = label->text();
            if (t.contains(QLatin1Char('&')) && !t.contains(QStringLiteral("&&")) && !label->buddy())
                ADD_FAILURE() << t.toStdString();
        }
}

TEST_F(DesignerPage, TheCanvasZooms) {
    const double before = w().canvas()->transform().m11();
    QTest::keyClick(&w(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_GT(w().canvas()->transform().m11(), before);
    QTest::keyClick(&w(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(w().canvas()->transform().m11(), 1.0);
}

}  // namespace
