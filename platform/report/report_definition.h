#pragma once
// A report definition as stored in a report file (WO.RPT, PO.RPT, the catalogue's files): the
// page, the stored title, the tables and their links, the stored selections, named formulas, sort
// and group keys, and the sections with their objects. Positions and sizes are in points (1/72 inch)
// from the section's top left corner inside the page margins.
//
// The file is one signature line followed by a JSON document; a file without the signature (an
// older binary report, or anything else) is refused with a clear message, and so is a key or a value
// this program does not know (a misspelt key would otherwise be read as its default).

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <vector>

namespace report {

inline constexpr char kReportSignature[] = "VELKOR REPORT DEFINITION 1";

struct FontSpec {
    QString family = QStringLiteral("DejaVu Sans");
    double size = 10;
    bool bold = false;
    bool italic = false;
};

enum class ObjectKind { Text, Field, Memo, Summary, Special, Line, Box };
enum class SummaryOp { Sum, Count, Average, Minimum, Maximum };
enum class SpecialField { Title, PrintDate, PageNumber, PageNofM };
enum class Align { Left, Center, Right };

struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    QRectF rect;      // a line runs from the top left to the bottom right corner
    QString text;     // Text: the text shown
    QString formula;  // Field, Memo, Summary: what is shown, e.g. "{Tasks.WO_NUM}" or "{@Extended}"
    QString format;   // numbers "#,##0.00", dates "mm/dd/yyyy", Booleans "Yes/No"; empty: the default
    Align align = Align::Left;
    FontSpec font;
    SummaryOp op = SummaryOp::Sum;
    bool overReport = false;  // Summary: the whole report, not the group the section belongs to
    SpecialField special = SpecialField::Title;
    double lineWidth = 0.75;
};

struct Section {
    double height = 0;
    std::vector<ReportObject> objects;
    bool newPageAfter = false;  // a new page follows unless this was the last record
    bool suppress = false;
};

// An area of the report (report header, page header, group header, details, ...) is a list of
// sections printed one below the other, so that a memo that grows pushes the next section down.
using Area = std::vector<Section>;
double areaHeight(const Area& area);

struct TableRef {
    QString alias;      // the name formulas use: {Alias.Field}
    QString file;       // e.g. "PURCHASE.DBF", in the report file's directory
    QString linkFrom;   // "Alias.FIELD" of a table listed before; empty for the first table
    QString linkField;  // the field of this table that must equal it
};

struct FormulaField {
    QString name;  // used as {@name}
    QString text;
};

struct SortKey {
    QString formula;
    bool descending = false;
};

struct GroupLevel {
    QString formula;  // the group key
    Area header;
    Area footer;
};

struct PageSetup {
    QString size = QStringLiteral("Letter");  // Letter, Legal or A4
    bool landscape = false;
    double marginLeft = 36, marginTop = 36, marginRight = 36, marginBottom = 36;
    QSizeF pointSize() const;  // the paper in points, turned for landscape
};

struct ReportDefinition {
    QString title;
    PageSetup page;
    std::vector<TableRef> tables;
    QString recordSelection;
    QString groupSelection;
    std::vector<FormulaField> formulas;
    std::vector<SortKey> sort;
    std::vector<GroupLevel> groups;  // outermost first
    Area reportHeader, pageHeader, details, reportFooter, pageFooter;
};

// Throw report::Error naming the file and what is wrong with it.
ReportDefinition parseReportDefinition(const QByteArray& bytes, const QString& fileName);
ReportDefinition readReportDefinition(const QString& path);
QByteArray serializeReportDefinition(const ReportDefinition& definition);
// Writes the whole file or nothing; a definition whose file would not read back (a field without a
// formula, no table, ...) throws report::Error and writes nothing.
void writeReportDefinition(const ReportDefinition& definition, const QString& path);

}  // namespace report
