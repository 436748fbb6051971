/*
 * The designer's main window. A layout canvas sits in the centre, with the setup panel and the
 * property panel docked on either side, and all three work on the window's one DesignerDocument.
 * Menu commands and panel signals lead to methods that change the definition, call setModified,
 * and then refresh so the canvas, the properties and the caption agree. Every save first passes
 * refusedToSave, which checks the structure, then every formula, then the objects beyond the page.
 * The file, printer and title dialogs are held in function members rather than called directly.
 */
#include "platform/designer/designer_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenuBar>
#include <QPrintDialog>
#include <QRegularExpression>
#include <QFontMetricsF>
#include <QPrinter>
#include <QStatusBar>
#include <atomic>

#include "platform/designer/formula_editor.h"
#include "platform/designer/layout_canvas.h"
#include "platform/designer/page_setup_dialog.h"
#include "platform/designer/property_panel.h"
#include "platform/designer/setup_panel.h"
#include "platform/report/preview_window.h"
#include "platform/report/print_destination.h"
#include "platform/report/print_progress.h"
#include "platform/report/renderer.h"
#include "platform/report/value.h"
#include "platform/ui/message_box.h"

namespace designer {
namespace {

const QString kCaption = QStringLiteral("Velkor Report Designer");
const QString kFilter = QStringLiteral("Reports (*.rpt *.RPT)");

// Builds an object with its defaults. An empty text becomes "Text". The width is 300 for a memo
// and 100 otherwise, capped at the printable width, so a memo on an 80-point printable width is 80
// wide. A line has no height and sits 2 down, a box is 30 high, everything else 14. Summaries are
// right-aligned.
report::ReportObject newObject(report::ObjectKind kind, const QString& textOrFormula, double width) {
    report::ReportObject o;
    o.kind = kind;
    using K = report::ObjectKind;
    switch (kind) {
        case K::Text:
            o.text = textOrFormula.isEmpty() ? QStringLiteral("Text") : textOrFormula;
            break;
        case K::Field:
        case K::Memo:
        case K::Summary:
            o.formula = textOrFormula;
            break;
        case K::Special:
        case K::Line:
        case K::Box:
            break;
    }
    const double w = std::min(kind == K::Memo ? 300.0 : 100.0, width);
    o.rect = kind == K::Line ? QRectF(0, 2, w, 0) : QRectF(0, 0, w, kind == K::Box ? 30 : 14);
    if (kind == K::Summary)
        o.align = report::Align::Right;
    return o;
}

}  // namespace

DesignerWindow::DesignerWindow(DesignerDocument document, QWidget* parent)
    : QMainWindow(parent), document_(std::move(document)) {
    askOpenFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Open Report"), document_.dataDirectory(),
                                            kFilter);
    };
    // Returns an empty string when the dialog is cancelled or nothing is chosen; callers treat
    // that as giving up.
    askSaveFile = [this] {
        QFileDialog dialog(this, QStringLiteral("Save Report As"), document_.dataDirectory(), kFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("rpt"));
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().constFirst()
                   : QString();
    };
    choosePrinter = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        // The page count is not worked out to offer the range: that is a pass through the whole report.
        dialog.setMinMax(1, 9999);
        return dialog.exec() == QDialog::Accepted;
    };
    // On cancel the current title comes back, so setTitle finds nothing changed and records
    // nothing.
    askTitle = [this](const QString& current) {
        bool ok = false;
        const QString title = QInputDialog::getText(
            this, QStringLiteral("Report Title"), QStringLiteral("Title:"), QLineEdit::Normal, current, &ok);
        return ok ? title : current;
    };

    canvas_ = new LayoutCanvas(document_, this);
    canvas_->setAccessibleName(QStringLiteral("Report layout"));
    setCentralWidget(canvas_);
    setup_ = new SetupPanel(document_);
    auto* setupDock = new QDockWidget(QStringLiteral("Report"), this);
    setupDock->setObjectName(QStringLiteral("setupDock"));
    setupDock->setWidget(setup_);
    setupDock->setFeatures(QDockWidget::DockWidgetMovable);
    addDockWidget(Qt::LeftDockWidgetArea, setupDock);
    properties_ = new PropertyPanel(document_);
    auto* propertyDock = new QDockWidget(QStringLiteral("Properties"), this);
    propertyDock->setObjectName(QStringLiteral("propertyDock"));
    propertyDock->setWidget(properties_);
    propertyDock->setFeatures(QDockWidget::DockWidgetMovable);
    addDockWidget(Qt::RightDockWidgetArea, propertyDock);

    // A canvas change refreshes the properties and the caption, a property change rebuilds the
    // canvas, and a setup change does a full refresh.
    connect(canvas_, &LayoutCanvas::selectionChanged, this,
            [this] { properties_->showFor(canvas_->selected()); });
    connect(canvas_, &LayoutCanvas::changed, this, [this] {
        properties_->showFor(canvas_->selected());
        updateCaption();
    });
    connect(properties_, &PropertyPanel::changed, this, [this] {
        canvas_->rebuild();
        updateCaption();
    });
    connect(setup_, &SetupPanel::changed, this, &DesignerWindow::refresh);
    // Choosing a field in the list inserts it into the canvas's target section, as a memo object
    // when the field is a memo.
    connect(setup_, &SetupPanel::fieldChosen, this, [this](const QString& formula, bool memo) {
        insertObject(memo ? report::ObjectKind::Memo : report::ObjectKind::Field, formula);
    });
    // A field dragged from the list lands where it is dropped.
    connect(canvas_, &LayoutCanvas::fieldDropped, this, [this](const QString& formula, bool memo) {
        insertObject(memo ? report::ObjectKind::Memo : report::ObjectKind::Field, formula);
    });
    buildMenus();
    // Called for its side effect: Qt creates the status bar now, so print's messages have
    // somewhere to go.
    statusBar();
    resize(1100, 720);
    updateCaption();
}

DesignerWindow::~DesignerWindow() = default;

report::PreviewWindow* DesignerWindow::previewWindow() const {
    return preview_.data();
}

void DesignerWindow::buildMenus() {
    // Returns the action so that a caller can change it afterwards, as the Redo and Undo entries
    // do.
    auto add = [this](QMenu* menu, const QString& text, QKeySequence key, auto slot) {
        QAction* a = menu->addAction(text);
        if (!key.isEmpty())
            a->setShortcut(key);
        // Every command works on the definition as the user sees it, the value being typed included.
        connect(a, &QAction::triggered, this, [this, slot] {
            properties_->commitEditing();
            slot();
        });
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, QStringLiteral("&New"), QKeySequence::New, [this] { newReport(); });
    // The save question comes before the file dialog, so cancelling it leaves the current report
    // open and shows no dialog.
    add(file, QStringLiteral("&Open..."), QKeySequence::Open, [this] {
        if (!mayDiscard())
            return;
        const QString path = askOpenFile();
        if (!path.isEmpty())
            openReport(path);
    });
    add(file, QStringLiteral("&Save"), QKeySequence::Save, [this] { save(); });
    // Spelt out: the platform's standard Save As key is empty on some desktops.
    add(file, QStringLiteral("Save &As..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] {
        // The checks run before the name is asked and again inside saveAs.
        if (refusedToSave())
            return;
        const QString path = askSaveFile();
        if (!path.isEmpty())
            saveAs(path);
    });
    add(file, QStringLiteral("Page Set&up..."), QKeySequence(), [this] { pageSetup(); });
    file->addSeparator();
    add(file, QStringLiteral("Pre&view"), QKeySequence(Qt::Key_F5), [this] { preview(); });
    add(file, QStringLiteral("&Print"), QKeySequence::Print, [this] { print(); });
    file->addSeparator();
    add(file, QStringLiteral("E&xit"), QKeySequence(), [this] { close(); });

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    QAction* undoAction = add(edit, QStringLiteral("&Undo"), QKeySequence::Undo, [this] { undo(); });
    QAction* redoAction = add(edit, QStringLiteral("&Redo"), QKeySequence(), [this] { redo(); });
    redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    // Enabled states are worked out each time the menu opens. Undo is also offered while the
    // document differs from its saved form even with no recorded step.
    connect(edit, &QMenu::aboutToShow, this, [this, undoAction, redoAction] {
        undoAction->setEnabled(document_.canUndo() || document_.isModified());
        redoAction->setEnabled(document_.canRedo());
    });
    edit->addSeparator();
    add(edit, QStringLiteral("&Delete"), QKeySequence::Delete, [this] { deleteSelected(); });
    add(edit, QStringLiteral("&Formulas..."), QKeySequence(), [this] { editFormulas(); });
    add(edit, QStringLiteral("Report &Title..."), QKeySequence(),
        [this] { setTitle(askTitle(document_.definition().title)); });

    QMenu* insert = menuBar()->addMenu(QStringLiteral("&Insert"));
    using K = report::ObjectKind;
    const std::pair<const char*, K> kinds[] = {
        {"&Text", K::Text},       {"&Field", K::Field},           {"&Memo", K::Memo},
        {"&Summary", K::Summary}, {"S&pecial Field", K::Special}, {"&Line", K::Line},
        {"&Box", K::Box}};
    for (const auto& [name, kind] : kinds)
        add(insert, QString::fromLatin1(name), QKeySequence(), [this, kind = kind] { insertObject(kind); });

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    // Steps of 1.25: two Zoom Ins from actual size give 1.5625, and Zoom Out undoes one step
    // exactly.
    add(view, QStringLiteral("Zoom &In"), QKeySequence::ZoomIn, [this] { canvas_->setZoom(canvas_->zoom() * 1.25); });
    add(view, QStringLiteral("Zoom &Out"), QKeySequence::ZoomOut,
        [this] { canvas_->setZoom(canvas_->zoom() / 1.25); });
    add(view, QStringLiteral("&Actual Size"), QKeySequence(Qt::CTRL | Qt::Key_0), [this] { canvas_->setZoom(1); });

    QMenu* section = menuBar()->addMenu(QStringLiteral("&Section"));
    add(section, QStringLiteral("&Add Section Below"), QKeySequence(), [this] { addSection(); });
    add(section, QStringLiteral("&Delete Section"), QKeySequence(), [this] { deleteSection(); });
}

// The canvas is rebuilt before the properties are shown, so the panel sees the current objects.
void DesignerWindow::refresh() {
    canvas_->rebuild();
    properties_->showFor(canvas_->selected());
    updateCaption();
}

// Only the file name is shown, followed by " *" while the document differs from its saved form.
void DesignerWindow::updateCaption() {
    const QString name =
        document_.path().isEmpty() ? QStringLiteral("Untitled") : QFileInfo(document_.path()).fileName();
    setWindowTitle(kCaption + QStringLiteral(" - ") + name +
                   (document_.isModified() ? QStringLiteral(" *") : QString()));
}

// True when there is nothing to lose or the user answers No. False on Cancel, when the checks
// refuse, or when saving fails. A report with no path asks for a name, and an empty name also
// counts as not discarded.
bool DesignerWindow::mayDiscard() {
    if (!document_.isModified())
        return true;
    const ui::MsgButton answer =
        ui::askConfirmation(QStringLiteral("Save the changes to %1?")
                                .arg(document_.path().isEmpty() ? QStringLiteral("the new report")
                                                                : QFileInfo(document_.path()).fileName()),
                            ui::mbYes | ui::mbNo | ui::mbCancel, kCaption, this);
    if (answer == ui::mbNo)
        return true;
    if (answer != ui::mbYes || refusedToSave())
        return false;
    if (!document_.path().isEmpty())
        return save();
    const QString path = askSaveFile();
    return !path.isEmpty() && saveAs(path);
}

// The selection is cleared before reloading, because it points into the old definition's areas and
// sections.
bool DesignerWindow::newReport() {
    if (!mayDiscard())
        return false;
    document_.newReport();
    canvas_->select(std::nullopt);
    setup_->reload();
    refresh();
    return true;
}

// A failed open leaves the document as it was, so the window is left untouched too.
bool DesignerWindow::openReport(const QString& path) {
    try {
        document_.open(path);
    } catch (const report::Error& e) {
        ui::showError(e.message(), kCaption, this);
        return false;
    }
    canvas_->select(std::nullopt);
    setup_->reload();
    refresh();
    return true;
}

// Returns true when the save must not go ahead. The structural saveProblem comes first, and
// formulaProblem runs only when that passes, under a wait cursor because it compiles every
// formula. A fault tied to an object or area is selected before the error shows. Objects beyond
// the page only ask: any answer but Yes refuses.
bool DesignerWindow::refusedToSave() {
    auto problem = saveProblem(document_.definition());
    if (!problem) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        problem = document_.formulaProblem();
        QApplication::restoreOverrideCursor();
    }
    if (problem) {
        if (problem->where)
            canvas_->select(*problem->where);
        ui::showError(problem->message, kCaption, this);
        return true;
    }
    // Objects beyond the page print cut or pulled in: the user decides, seeing which they are.
    const std::vector<ObjectRef> beyond = objectsBeyondPage(document_.definition());
    if (beyond.empty())
        return false;
    canvas_->select(beyond.front());
    return ui::askConfirmation(beyondPageMessage(document_.definition(), beyond) + QStringLiteral("\n\nSave anyway?"),
                               ui::mbYes | ui::mbNo, kCaption, this) != ui::mbYes;
}

// Only warns and never refuses; used after a page setup change, such as landscape to portrait,
// pushes objects past the margins.
void DesignerWindow::showObjectsBeyondPage() {
    const std::vector<ObjectRef> beyond = objectsBeyondPage(document_.definition());
    if (beyond.empty())
        return;
    canvas_->select(beyond.front());
    ui::showWarning(beyondPageMessage(document_.definition(), beyond), kCaption, this);
}

bool DesignerWindow::save() {
    if (refusedToSave())
        return false;
    // A report never saved goes through saveAs, so the checks run a second time there.
    if (document_.path().isEmpty()) {
        const QString path = askSaveFile();
        return !path.isEmpty() && saveAs(path);
    }
    try {
        document_.save();
    } catch (const report::Error& e) {
        ui::showError(e.message(), kCaption, this);
        return false;
    }
    updateCaption();
    return true;
}

bool DesignerWindow::saveAs(const QString& given) {
    if (refusedToSave())
        return false;
    // A name typed without an ending is a report's name.
    const QString path = QFileInfo(given).suffix().isEmpty() ? given + QStringLiteral(".rpt") : given;
    try {
        document_.saveAs(path);
    } catch (const report::Error& e) {
        ui::showError(e.message(), kCaption, this);
        return false;
    }
    updateCaption();
    return true;
}

bool DesignerWindow::preview() {
    // The formulas are checked and the tables opened here; the rows are read where the pages are laid
    // out, on the preview's own threads, as the report menus' previews do.
    std::unique_ptr<report::ReportPages> pages;
    try {
        pages = document_.openPages({});
    } catch (const report::Error& e) {
        ui::showError(e.message(), kCaption, this);
        return false;
    }
    // Captures copies of the definition and the directory as they are now, so later edits do not
    // change what it opens. Each call opens the report afresh, laying out every page and stopping
    // when the flag it is given is raised.
    report::PreviewWindow::TwinOpener twins =
        [definition = document_.definition(), directory = document_.dataDirectory()](
            const std::atomic<bool>& cancel) -> std::unique_ptr<report::PageSource> {
        report::RunOptions options;
        options.cancel = &cancel;
        options.everyPage = true;
        return report::openReport(definition, designerRowSource(directory), options);
    };
    // An open preview is closed before the new one takes its place, so this window keeps one
    // preview at a time.
    if (preview_)
        preview_->close();
    preview_ = new report::PreviewWindow(std::move(pages), this, std::move(twins));
    preview_->setWindowTitle(document_.definition().title.isEmpty() ? QStringLiteral("Preview")
                                                                    : document_.definition().title);
    preview_->show();
    return true;
}

// The pages are opened before the printer dialog, so a formula or table error shows without asking
// for a printer. Cancelling the dialog returns false with no message.
bool DesignerWindow::print() {
    // Raised from the progress window: the report stops at its next record. Outlives the pages.
    std::atomic<bool> stop{false};
    std::unique_ptr<report::ReportPages> pages;
    try {
        report::RunOptions options;
        options.everyPage = true;
        options.cancel = &stop;
        pages = document_.openPages(options);
    } catch (const report::Error& e) {
        ui::showError(e.message(), kCaption, this);
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    const QString title = document_.definition().title.isEmpty()
                              ? QFileInfo(document_.path()).completeBaseName()
                              : document_.definition().title;
    // Without a printer the dialog offers the PDF file where every print of the program goes.
    report::fallBackToPdf(printer, title.isEmpty() ? QStringLiteral("Report") : title);
    if (!choosePrinter(printer))
        return false;
    QString error;
    // The pages move into the PageSource that the progress call asks for, so they are owned from
    // then on by the printing code.
    const bool printed = report::printWithProgress(
        this, stop, [&] { return std::unique_ptr<report::PageSource>(std::move(pages)); },
        [&](report::PageSource& p, QString* failure) { return report::printPages(p, printer, failure); },
        error);
    if (printed) {
        // An output file name is set when the print went to a file such as the PDF fallback, and
        // the message names it.
        statusBar()->showMessage(printer.outputFileName().isEmpty()
                                     ? QStringLiteral("Printed.")
                                     : QStringLiteral("Printed to %1.").arg(printer.outputFileName()));
        return true;
    }
    // Only a failure that carries a message is shown.
    if (!error.isEmpty())
        ui::showError(error, kCaption, this);
    return false;
}

// The selection is cleared because the restored definition may not have the selected section or
// object. The setup panel reloads its tables, sorts and groups from it.
bool DesignerWindow::undo() {
    if (!document_.undo())
        return false;
    canvas_->select(std::nullopt);
    setup_->reload();
    refresh();
    return true;
}

bool DesignerWindow::redo() {
    if (!document_.redo())
        return false;
    canvas_->select(std::nullopt);
    setup_->reload();
    refresh();
    return true;
}

bool DesignerWindow::pageSetup() {
    // The dialog edits a copy, so the definition changes only when it is accepted.
    report::PageSetup page = document_.definition().page;
    PageSetupDialog dialog(page, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    document_.definition().page = page;
    document_.setModified();
    refresh();
    // Runs after refresh so the warning's selection shows on the rebuilt canvas.
    showObjectsBeyondPage();
    return true;
}

void DesignerWindow::editFormulas() {
    FormulaEditor editor(document_, this);
    if (editor.exec() == QDialog::Accepted) {
        // setModified records nothing when the editor changed nothing.
        document_.setModified();
        refresh();
    }
}

// False when the title is unchanged, so a cancelled title dialog records nothing.
bool DesignerWindow::setTitle(const QString& title) {
    if (title == document_.definition().title)
        return false;
    document_.definition().title = title;
    document_.setModified();
    updateCaption();
    return true;
}

bool DesignerWindow::insertObject(report::ObjectKind kind, const QString& textOrFormula) {
    // An empty area gets a 16-point section, which becomes section 0. A target section outside the
    // area gives false with nothing added.
    ObjectRef target = canvas_->targetSection();
    report::Area& area = areaOf(document_.definition(), target.area);
    if (area.empty()) {
        area.push_back(report::Section{16, {}, false, false});
        target.section = 0;
    }
    if (target.section < 0 || target.section >= int(area.size()))
        return false;
    report::Section& section = area[size_t(target.section)];
    const report::PageSetup& page = document_.definition().page;
    // Printable width: a page 612 points wide with 36-point margins on each side gives 540.
    const double width = page.pointSize().width() - page.marginLeft - page.marginRight;
    report::ReportObject o = newObject(kind, textOrFormula, width);
    // Only a plain field gets a width from its data, capped at the printable width.
    if (kind == report::ObjectKind::Field)
        if (const auto data = dataWidth(textOrFormula, o.font))
            o.rect.setWidth(std::min(*data, width));
    // Where the user last clicked or dropped in this section, kept on the page; the top stays within
    // the section's height, so a drop low in a band does not make every line of it taller.
    if (const auto at = canvas_->placeFor(ObjectRef{target.area, target.section, -1}))
        o.rect.moveTopLeft(QPointF(std::clamp(at->x(), 0.0, std::max(0.0, width - o.rect.width())),
                                   std::clamp(at->y(), 0.0, std::max(0.0, section.height - o.rect.height()))));
    if (o.rect.bottom() > section.height)
        section.height = o.rect.bottom();  // a section grows to hold what is put in it
    section.objects.push_back(o);
    document_.setModified();
    // The new object is the last in its section and becomes the selection.
    canvas_->select(ObjectRef{target.area, target.section, int(section.objects.size()) - 1});
    refresh();
    return true;
}

// Returns a width only when the formula is a single {Alias.FIELD}, with spaces allowed inside the
// braces. The alias and the field are matched without regard to case against the report's tables
// and fieldsOf. Anything else returns nullopt.
std::optional<double> DesignerWindow::dataWidth(const QString& formula, const report::FontSpec& font) const {
    // Only a plain field {Alias.FIELD} has a width of its own.
    static const QRegularExpression plain(QStringLiteral("^\\{\\s*([^.{}]+)\\.([^.{}]+?)\\s*\\}$"));
    const QRegularExpressionMatch m = plain.match(formula.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    for (const report::TableRef& table : document_.definition().tables) {
        if (table.alias.compare(m.captured(1), Qt::CaseInsensitive) != 0)
            continue;
        for (const report::FieldInfo& f : document_.fieldsOf(table.file)) {
            if (f.name.compare(m.captured(2), Qt::CaseInsensitive) != 0)
                continue;
            // As many characters as the data shows: a date as mm/dd/yyyy, a number with its separators.
            int characters = f.width;
            // A number gets a separator for every three of its width minus decimals: a width of 10
            // with 2 decimals gives 10 + 8/3 = 12 characters. A logical field takes 3.
            if (f.type == 'D')
                characters = 10;
            else if (f.type == 'N')
                characters = f.width + (f.width - f.decimals) / 3;
            else if (f.type == 'L')
                characters = 3;
            QFont q(font.family);
            q.setPointSizeF(font.size);
            q.setBold(font.bold);
            const QFontMetricsF metrics(q);
            // Digits and capitals are wider than the average letter; a column of them must fit.
            const double each = std::max(metrics.averageCharWidth(), metrics.horizontalAdvance(QLatin1Char('0')));
            // At least 2 characters plus 2 points: 12 characters at 6.5 points each give ceil(78 +
            // 2) = 80.
            return std::ceil(std::max(characters, 2) * each + 2);
        }
    }
    return std::nullopt;
}

void DesignerWindow::deleteSelected() {
    const auto ref = canvas_->selected();
    // A selected section with no object, where object is -1, is not deleted here.
    if (!ref || ref->object < 0)
        return;
    auto& objects = areaOf(document_.definition(), ref->area).at(size_t(ref->section)).objects;
    objects.erase(objects.begin() + ref->object);
    document_.setModified();
    // After the object is erased, its section stays selected.
    canvas_->select(ObjectRef{ref->area, ref->section, -1});
    refresh();
}

void DesignerWindow::addSection() {
    const auto ref = canvas_->selected();
    // With nothing selected, a section is added at the end of details.
    const AreaRef area = ref ? ref->area : AreaRef{AreaRef::Details};
    report::Area& sections = areaOf(document_.definition(), area);
    // With section 1 of 3 selected the new section goes in at 2. An empty area's placeholder,
    // section -1, gives 0.
    const int at = ref ? ref->section + 1 : int(sections.size());  // an empty area's placeholder is -1
    sections.insert(sections.begin() + std::clamp(at, 0, int(sections.size())),
                    report::Section{16, {}, false, false});
    document_.setModified();
    // The clamp keeps the selection on the inserted section, even when at was clamped on
    // insertion.
    canvas_->select(ObjectRef{area, std::clamp(at, 0, int(sections.size()) - 1), -1});
    refresh();
}

void DesignerWindow::deleteSection() {
    const auto ref = canvas_->selected();
    if (!ref)
        return;
    report::Area& sections = areaOf(document_.definition(), ref->area);
    if (ref->section < 0 || ref->section >= int(sections.size()))
        return;
    // Asks only when the section holds objects; an empty section goes without a question.
    if (!sections[size_t(ref->section)].objects.empty() &&
        ui::askConfirmation(QStringLiteral("Delete this section and the objects in it?"),
                            ui::mbYes | ui::mbNo, kCaption, this) != ui::mbYes)
        return;
    // Deleting the last section leaves the area empty, and insertObject makes a new one when
    // needed.
    sections.erase(sections.begin() + ref->section);
    document_.setModified();
    canvas_->select(std::nullopt);
    refresh();
}

void DesignerWindow::closeEvent(QCloseEvent* event) {
    // Typing still in the property panel is committed first, so mayDiscard sees it as a change.
    properties_->commitEditing();
    if (mayDiscard()) {
        // The preview is closed only when the close goes ahead.
        if (preview_)
            preview_->close();
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace designer
