#pragma once
// The report designer's main window: the page with its sections and objects in the middle, the
// report's set-up (tables, fields, sort, groups) on the left, the property panel on the right, and
// the commands New, Open, Save, Save As, Formulas, Preview and Print. It works in the data directory
// (its current directory) and edits one report file at a time.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "platform/designer/designer_document.h"

class QAction;
class QCloseEvent;
class QPrinter;

namespace report {
class PreviewWindow;
}

namespace designer {

class LayoutCanvas;
class PropertyPanel;
class SetupPanel;

class DesignerWindow : public QMainWindow {
    Q_OBJECT
public:
    DesignerWindow(DesignerDocument document, QWidget* parent = nullptr);
    ~DesignerWindow() override;

    DesignerDocument& document() { return document_; }
    LayoutCanvas* canvas() const { return canvas_; }
    PropertyPanel* properties() const { return properties_; }
    SetupPanel* setup() const { return setup_; }
    report::PreviewWindow* previewWindow() const;

    // The commands; each returns false when it did not happen (cancelled, refused or failed, the user
    // having been told why).
    bool newReport();
    bool openReport(const QString& path);
    bool save();
    bool saveAs(const QString& path);
    bool preview();
    // Checks the formulas and opens the tables here, then reads, lays out and prints every page on a
    // worker behind the printing's progress window; Cancel or Escape there stops at the next record
    // and leaves no file, and says nothing.
    bool print();
    // Undo and Redo (Ctrl+Z, Ctrl+Y): false when there was nothing to take back or bring again.
    bool undo();
    bool redo();
    // The Page Setup dialog: paper size, orientation and margins; true when it changed the page.
    bool pageSetup();
    void editFormulas();
    bool setTitle(const QString& title);
    // Places a new object in the section new objects go to (the selected one, else the details), at
    // the point last clicked in that section (else its top left corner); with an empty formula a field
    // asks nothing and starts blank.
    bool insertObject(report::ObjectKind kind, const QString& textOrFormula = {});
    void deleteSelected();
    void addSection();
    void deleteSection();

    // Asked for file names; an empty answer cancels. Replaceable for tests and unattended runs.
    std::function<QString()> askOpenFile;
    std::function<QString()> askSaveFile;
    std::function<QString(const QString& current)> askTitle;
    // The print dialog (printer, copies, pages); false when cancelled.
    std::function<bool(QPrinter& printer)> choosePrinter;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void refresh();
    void updateCaption();
    bool mayDiscard();
    // Shows why the report cannot be saved, with the object at fault selected; false when it can be.
    bool refusedToSave();
    // Names the objects beyond the printable width, the first selected; nothing when there are none.
    void showObjectsBeyondPage();
    // The width in points a plain field's data takes in `font`; nullopt for anything but {Alias.FIELD}
    // of one of the report's tables.
    std::optional<double> dataWidth(const QString& formula, const report::FontSpec& font) const;

    DesignerDocument document_;
    LayoutCanvas* canvas_;
    PropertyPanel* properties_;
    SetupPanel* setup_;
    // The preview deletes itself when closed.
    QPointer<report::PreviewWindow> preview_;
};

}  // namespace designer
