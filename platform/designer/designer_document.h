#pragma once
// The report the designer is editing: its definition, its file, whether it has changed since it was
// opened or saved, and what the designer needs of the data directory (the dictionary's tables, each
// table's fields, a formula check and a preview run by the report engine itself).
//
// No widget here: the designer window shows and changes a document, and tests drive one directly.
// The working directory is the data directory: relative report names and the tables are read there.
// Files are only ever written whole: a save writes a new file beside the old one and renames it into
// place, so a failed save leaves the old report as it was.

#include <QString>
#include <optional>
#include <vector>

#include "platform/designer/report_areas.h"
#include "platform/report/page_model.h"
#include "platform/report/report_definition.h"
#include "platform/report/report_dictionary.h"
#include "platform/report/report_runner.h"
#include "platform/report/row_source.h"

namespace designer {

// A formula that does not compile: the engine's message, and where in the text the fault lies.
struct FormulaProblem {
    QString message;
    int position = -1;  // counted from 0; -1 when the fault is not in the checked text
};

// What keeps a report from being saved (its file could not be opened again): the message for the
// user, and the object, section or area it lies in when it lies in one.
struct SaveProblem {
    QString message;
    std::optional<ObjectRef> where;
};
std::optional<SaveProblem> saveProblem(const report::ReportDefinition& definition);

// The objects that reach beyond the printable width of the page (between the margins), in the order
// the layout shows them: a report laid out in landscape and turned to portrait loses its right-hand
// columns unless someone moves them.
std::vector<ObjectRef> objectsBeyondPage(const report::ReportDefinition& definition);
// "The objects ... lie beyond the printable width": names them by kind, caption and area.
QString beyondPageMessage(const report::ReportDefinition& definition, const std::vector<ObjectRef>& objects);

// Empty when `path` may be saved as a catalogue report (<stem>.rpt, the stem one the catalogue can
// hold); otherwise the message for the user.
QString reportNameProblem(const QString& path);

// The designer's dictionary: CRW.CRR of the designer's own directory (where the catalogue copies it),
// else of the data directory; an empty dictionary when neither can be read.
report::ReportDictionary loadDictionary(const QString& designerDirectory, const QString& dataDirectory);

class DesignerDocument {
public:
    DesignerDocument(QString dataDirectory, report::ReportDictionary dictionary);

    report::ReportDefinition& definition() { return definition_; }
    const report::ReportDefinition& definition() const { return definition_; }
    const QString& path() const { return path_; }  // empty for a new report never saved
    // Whether the definition differs from the one last opened or saved.
    bool isModified() const;
    // Records a change made to the definition: it can be undone from now on. Every change calls it
    // once made; a call that finds nothing changed records nothing.
    void setModified();

    // Undo and Redo over the changes recorded since the report was made or opened.
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    bool undo();
    bool redo();
    const QString& dataDirectory() const { return dataDirectory_; }
    const report::ReportDictionary& dictionary() const { return dictionary_; }

    // A new, empty report: a page header, details and a page footer of one section each.
    void newReport();
    // Throws report::Error; the document is unchanged then.
    void open(const QString& path);
    // Throws report::Error when the report cannot be written, or when saveProblem finds a fault (nothing
    // is written then); `path` relative to the data directory.
    void save();
    void saveAs(const QString& path);

    // The fields of a table of the data directory, as the designer offers them; empty when the table
    // cannot be read. The staff table's password is never offered.
    std::vector<report::FieldInfo> fieldsOf(const QString& file) const;
    // Adds a dictionary table under its alias, linked through the dictionary to a table the report
    // already has when there is such a link; false when the alias is unknown or already used.
    bool addTable(const QString& alias);

    // Checks a formula as the engine will run it, against this report's tables and named formulas.
    std::optional<FormulaProblem> check(const QString& text, report::FormulaUse use) const;
    // Every formula of the report checked as check() does, in the order: named formulas, record and
    // group selection, sort keys, group keys, then the objects as the layout shows them. The first that
    // fails, with the engine's message and the object or group it lies in.
    std::optional<SaveProblem> formulaProblem() const;
    // Lays the report out over the data directory's tables; throws report::Error.
    report::PageModel run() const;
    // The report over the data directory's tables, its formulas checked and its tables opened but no
    // record read: the first pass reads them, on whichever thread runs it. Throws report::Error.
    std::unique_ptr<report::ReportPages> openPages(const report::RunOptions& options) const;

private:
    QString absolute(const QString& path) const;

    QString dataDirectory_;
    report::ReportDictionary dictionary_;
    report::ReportDefinition definition_;
    void resetHistory();
    void markSaved();

    QString path_;
    QByteArray saved_;      // the definition as last opened or saved
    QByteArray recorded_;   // the definition as last recorded
    report::ReportDefinition recordedDefinition_;
    std::vector<report::ReportDefinition> undo_, redo_;
};

// The data directory's tables as the designer shows them to the engine: the staff table's password
// is not there, so a report made here can never print it.
std::unique_ptr<report::RowSource> designerRowSource(const QString& dataDirectory);

}  // namespace designer
