/*
 * Reads and writes report definitions. A file is a signature line followed by a JSON object
 * holding page setup, tables, formulas, sort keys, groups and section areas. Reader walks the JSON
 * top-down (definition, area, section, reportObject, font), checking each value as it goes, and
 * throws Error through fail, naming the file, at the first problem. Unknown keys, unknown names,
 * out-of-range numbers and wrong types are refused rather than defaulted. The Names tables map
 * enum values to the words used in the file, read through pick and written through nameOf.
 * serializeReportDefinition emits the same shape, and writeReportDefinition parses its own output
 * before replacing the file through QSaveFile.
 */
#include "platform/report/report_definition.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>

#include "platform/report/value.h"

namespace report {
namespace {

// Report files are small; anything far larger is not one of ours.
constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;
// Bounds x, y and section heights, and the size of a line's w and h in either direction; 5000 pt
// is about 69 inches.
constexpr double kMaxCoordinate = 5000;  // points; larger than any paper

// One value and the word that stands for it in the file. Each table is searched in order, and the
// first match wins.
template <typename E>
struct Names {
    E value;
    const char* name;
};
constexpr Names<ObjectKind> kKinds[] = {{ObjectKind::Text, "text"},       {ObjectKind::Field, "field"},
                                        {ObjectKind::Memo, "memo"},       {ObjectKind::Summary, "summary"},
                                        {ObjectKind::Special, "special"}, {ObjectKind::Line, "line"},
                                        {ObjectKind::Box, "box"}};
constexpr Names<SummaryOp> kOps[] = {{SummaryOp::Sum, "sum"},
                                     {SummaryOp::Count, "count"},
                                     {SummaryOp::Average, "average"},
                                     {SummaryOp::Minimum, "minimum"},
                                     {SummaryOp::Maximum, "maximum"}};
constexpr Names<SpecialField> kSpecials[] = {{SpecialField::Title, "title"},
                                             {SpecialField::PrintDate, "printDate"},
                                             {SpecialField::PageNumber, "pageNumber"},
                                             {SpecialField::PageNofM, "pageNofM"}};
// Both tables hold bools: in kScopes true means a report-wide summary, in kOrientations it means
// landscape.
constexpr Names<bool> kScopes[] = {{false, "group"}, {true, "report"}};
constexpr Names<bool> kOrientations[] = {{false, "portrait"}, {true, "landscape"}};
constexpr Names<Align> kAligns[] = {
    {Align::Left, "left"}, {Align::Center, "center"}, {Align::Right, "right"}};

// Holds only the file name for messages. Each reading method either returns a checked value or
// throws through fail.
class Reader {
public:
    explicit Reader(const QString& fileName) : fileName_(fileName) {}

    // Each message reads "The report file NAME is damaged: WHAT.", so callers pass WHAT without a
    // closing period.
    [[noreturn]] void fail(const QString& what) const {
        throw Error(QStringLiteral("The report file %1 is damaged: %2.").arg(fileName_, what));
    }

    template <typename E, size_t N>
    E pick(const QJsonObject& o, const char* key, const Names<E> (&names)[N], E fallback) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        for (const auto& n : names)
            if (v.toString() == QLatin1String(n.name))
                return n.value;
        // Reached only when no name matched; fail never returns, so nothing follows it.
        fail(QStringLiteral("\"%1\" has the unknown value \"%2\"").arg(QLatin1String(key), v.toString()));
    }
    // An absent key gives fallback without any range check. A present value must be a finite JSON
    // number within [lo, hi], so the text "12" is refused.
    double number(const QJsonObject& o, const char* key, double fallback, double lo, double hi) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isDouble() || !std::isfinite(v.toDouble()) || v.toDouble() < lo || v.toDouble() > hi)
            fail(QStringLiteral("\"%1\" must be a number from %2 to %3")
                     .arg(QLatin1String(key))
                     .arg(lo)
                     .arg(hi));
        return v.toDouble();
    }
    QString string(const QJsonObject& o, const char* key) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return {};
        if (!v.isString())
            fail(QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key)));
        return v.toString();
    }
    // Absent means false, which lets the writer leave flags out unless they are true.
    bool boolean(const QJsonObject& o, const char* key) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return false;
        if (!v.isBool())
            fail(QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(key)));
        return v.toBool();
    }
    QJsonObject object(const QJsonObject& o, const char* key) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return {};
        if (!v.isObject())
            fail(QStringLiteral("\"%1\" must be an object").arg(QLatin1String(key)));
        return v.toObject();
    }
    QJsonArray array(const QJsonObject& o, const char* key) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return {};
        if (!v.isArray())
            fail(QStringLiteral("\"%1\" must be a list").arg(QLatin1String(key)));
        return v.toArray();
    }
    // A key this program does not read is refused: a misspelt one ("Op" for "op") would otherwise be
    // read as its default and print something else than the file says.
    void onlyKeys(const QJsonObject& o, std::initializer_list<const char*> keys, const QString& where) const {
        for (auto it = o.begin(); it != o.end(); ++it) {
            bool known = false;
            for (const char* k : keys)
                known = known || it.key() == QLatin1String(k);
            if (!known)
                fail(QStringLiteral("%1 has the unknown key \"%2\"").arg(where, it.key()));
        }
    }
    // Every list entry must itself be an object; the list's key names it in the message.
    QJsonObject element(const QJsonValue& v, const char* list) const {
        if (!v.isObject())
            fail(QStringLiteral("an entry of \"%1\" is not an object").arg(QLatin1String(list)));
        return v.toObject();
    }

    // Starts from FontSpec's defaults. An empty family keeps the default family, and size must be
    // from 1 to 144 points.
    FontSpec font(const QJsonObject& o) const {
        FontSpec f;
        onlyKeys(o, {"family", "size", "bold", "italic"}, QStringLiteral("a font"));
        const QString family = string(o, "family");
        if (!family.isEmpty())
            f.family = family;
        f.size = number(o, "size", f.size, 1, 144);
        f.bold = boolean(o, "bold");
        f.italic = boolean(o, "italic");
        return f;
    }

    ReportObject reportObject(const QJsonObject& o) const {
        ReportObject r;
        // "type" is required, unlike the other keys, so a missing one fails rather than silently
        // picking Text.
        if (!o.contains(QLatin1String("type")))
            fail(QStringLiteral("an object has no \"type\""));
        r.kind = pick(o, "type", kKinds, ObjectKind::Text);
        // Quotes the type word as written, for the unknown-key message.
        const QString where = QStringLiteral("a %1 object").arg(o.value(QLatin1String("type")).toString());
        // Each kind accepts only its own keys. Text takes text, field and memo take formula, and
        // summary adds op, scope and overReport. Special takes field, and line and box take only
        // the geometry and width.
        switch (r.kind) {
            case ObjectKind::Text:
                onlyKeys(o, {"type", "x", "y", "w", "h", "text", "format", "align", "font"}, where);
                break;
            case ObjectKind::Field:
            case ObjectKind::Memo:
                onlyKeys(o, {"type", "x", "y", "w", "h", "formula", "format", "align", "font"}, where);
                break;
            case ObjectKind::Summary:
                onlyKeys(o,
                         {"type", "x", "y", "w", "h", "formula", "format", "align", "font", "op", "scope",
                          "overReport"},
                         where);
                break;
            case ObjectKind::Special:
                onlyKeys(o, {"type", "x", "y", "w", "h", "field", "format", "align", "font"}, where);
                break;
            case ObjectKind::Line:
            case ObjectKind::Box:
                onlyKeys(o, {"type", "x", "y", "w", "h", "width"}, where);
                break;
        }
        const bool isLine = r.kind == ObjectKind::Line;
        // Lines may have a negative w or h so that they can slope up or to the left; other kinds
        // need sizes of zero or more. Height defaults to 12, except for lines, whose default of 0
        // gives a horizontal line.
        r.rect = QRectF(number(o, "x", 0, 0, kMaxCoordinate), number(o, "y", 0, 0, kMaxCoordinate),
                        number(o, "w", 0, isLine ? -kMaxCoordinate : 0, kMaxCoordinate),
                        number(o, "h", isLine ? 0 : 12, isLine ? -kMaxCoordinate : 0, kMaxCoordinate));
        // Keys a kind does not allow were refused above, so for other kinds these reads fall back
        // to their defaults.
        r.text = string(o, "text");
        r.formula = string(o, "formula");
        r.format = string(o, "format");
        r.align = pick(o, "align", kAligns, Align::Left);
        r.font = font(object(o, "font"));
        r.op = pick(o, "op", kOps, SummaryOp::Sum);
        // Files of the first release say "overReport": true for what "scope": "report" says now.
        r.overReport = pick(o, "scope", kScopes, boolean(o, "overReport"));
        // Title is the special field used when "field" is absent.
        r.special = pick(o, "field", kSpecials, SpecialField::Title);
        // Without "width", the line width keeps the ReportObject default; a given width must lie
        // from 0 to 20.
        r.lineWidth = number(o, "width", r.lineWidth, 0, 20);
        const bool needsFormula =
            r.kind == ObjectKind::Field || r.kind == ObjectKind::Memo || r.kind == ObjectKind::Summary;
        // Field, memo and summary objects must carry a formula that is not only whitespace.
        if (needsFormula && r.formula.trimmed().isEmpty())
            fail(QStringLiteral("a %1 object has no \"formula\"")
                     .arg(o.value(QLatin1String("type")).toString()));
        return r;
    }

    Section section(const QJsonObject& o) const {
        Section s;
        onlyKeys(o, {"height", "newPageAfter", "suppress", "objects"}, QStringLiteral("a section"));
        // A section without a height has height 0.
        s.height = number(o, "height", 0, 0, kMaxCoordinate);
        s.newPageAfter = boolean(o, "newPageAfter");
        s.suppress = boolean(o, "suppress");
        for (const QJsonValue& v : array(o, "objects"))
            s.objects.push_back(reportObject(element(v, "objects")));
        return s;
    }

    // One section, or a list of them.
    Area area(const QJsonObject& parent, const char* key) const {
        const QJsonValue v = parent.value(QLatin1String(key));
        Area a;
        if (v.isUndefined())
            return a;
        if (v.isObject()) {
            a.push_back(section(v.toObject()));
        } else if (v.isArray()) {
            for (const QJsonValue& e : v.toArray())
                a.push_back(section(element(e, key)));
        } else {
            fail(QStringLiteral("\"%1\" must be a section or a list of sections").arg(QLatin1String(key)));
        }
        return a;
    }

    ReportDefinition definition(const QJsonObject& root) const {
        ReportDefinition d;
        onlyKeys(root,
                 {"title", "page", "tables", "recordSelection", "groupSelection", "formulas", "sort", "groups",
                  "sections"},
                 QStringLiteral("the report"));
        d.title = string(root, "title");
        const QJsonObject page = object(root, "page");
        onlyKeys(page, {"size", "orientation", "marginLeft", "marginTop", "marginRight", "marginBottom"},
                 QStringLiteral("the page"));
        // An absent or empty size keeps the default name. The resulting name, default or given,
        // must then be Letter, Legal or A4, the three that pointSize knows.
        const QString size = string(page, "size");
        if (!size.isEmpty())
            d.page.size = size;
        if (d.page.size != QLatin1String("Letter") && d.page.size != QLatin1String("Legal") &&
            d.page.size != QLatin1String("A4"))
            fail(QStringLiteral("the paper size \"%1\" is not known").arg(d.page.size));
        d.page.landscape = pick(page, "orientation", kOrientations, false);
        // Margins default to 36 pt (half an inch) and may be from 0 to 300 pt.
        d.page.marginLeft = number(page, "marginLeft", 36, 0, 300);
        d.page.marginTop = number(page, "marginTop", 36, 0, 300);
        d.page.marginRight = number(page, "marginRight", 36, 0, 300);
        d.page.marginBottom = number(page, "marginBottom", 36, 0, 300);
        for (const QJsonValue& v : array(root, "tables")) {
            const QJsonObject t = element(v, "tables");
            onlyKeys(t, {"alias", "file", "linkFrom", "linkField"}, QStringLiteral("a table"));
            TableRef ref{string(t, "alias"), string(t, "file"), string(t, "linkFrom"),
                         string(t, "linkField")};
            if (ref.alias.isEmpty() || ref.file.isEmpty())
                fail(QStringLiteral("a table needs an alias and a file"));
            // A table names a bare file with no slash or backslash, so it can never give a path.
            if (ref.file.contains(QLatin1Char('/')) || ref.file.contains(QLatin1Char('\\')))
                fail(QStringLiteral("the table file \"%1\" must be a plain file name").arg(ref.file));
            // The first table has neither linkFrom nor linkField; every later table has both. A
            // second table with linkFrom but no linkField fails the second test.
            if (d.tables.empty() != ref.linkFrom.isEmpty() ||
                ref.linkFrom.isEmpty() != ref.linkField.isEmpty())
                fail(QStringLiteral("every table after the first needs a link, the first none"));
            d.tables.push_back(ref);
        }
        // At least one table is required.
        if (d.tables.empty())
            fail(QStringLiteral("it names no table"));
        d.recordSelection = string(root, "recordSelection");
        d.groupSelection = string(root, "groupSelection");
        for (const QJsonValue& v : array(root, "formulas")) {
            const QJsonObject f = element(v, "formulas");
            onlyKeys(f, {"name", "text"}, QStringLiteral("a formula"));
            d.formulas.push_back({string(f, "name"), string(f, "text")});
            // Each formula needs a name; duplicate names are accepted here.
            if (d.formulas.back().name.isEmpty())
                fail(QStringLiteral("a formula has no name"));
        }
        for (const QJsonValue& v : array(root, "sort")) {
            const QJsonObject s = element(v, "sort");
            onlyKeys(s, {"formula", "descending"}, QStringLiteral("a sort key"));
            // Sort keys are kept in file order, and their formula text is not checked here.
            d.sort.push_back({string(s, "formula"), boolean(s, "descending")});
        }
        for (const QJsonValue& v : array(root, "groups")) {
            const QJsonObject g = element(v, "groups");
            onlyKeys(g, {"formula", "header", "footer"}, QStringLiteral("a group"));
            // A group's header and footer are areas, so each may be one section or a list.
            d.groups.push_back({string(g, "formula"), area(g, "header"), area(g, "footer")});
            if (d.groups.back().formula.trimmed().isEmpty())
                fail(QStringLiteral("a group has no formula"));
        }
        // A missing "sections" reads as an empty object, which gives empty areas.
        const QJsonObject sections = object(root, "sections");
        onlyKeys(sections, {"reportHeader", "pageHeader", "details", "reportFooter", "pageFooter"},
                 QStringLiteral("\"sections\""));
        d.reportHeader = area(sections, "reportHeader");
        d.pageHeader = area(sections, "pageHeader");
        d.details = area(sections, "details");
        d.reportFooter = area(sections, "reportFooter");
        d.pageFooter = area(sections, "pageFooter");
        return d;
    }

private:
    QString fileName_;
};

// The reverse of pick: the first name whose value matches, or an empty string when none does.
template <typename E, size_t N>
QString nameOf(E value, const Names<E> (&names)[N]) {
    for (const auto& n : names)
        if (n.value == value)
            return QLatin1String(n.name);
    return {};
}

// Family and the two flags are written only when they differ from the defaults; size is always
// written.
QJsonObject toJson(const FontSpec& f) {
    QJsonObject o;
    const FontSpec defaults;
    if (f.family != defaults.family)
        o[QStringLiteral("family")] = f.family;
    o[QStringLiteral("size")] = f.size;
    if (f.bold)
        o[QStringLiteral("bold")] = true;
    if (f.italic)
        o[QStringLiteral("italic")] = true;
    return o;
}

// Writes just the keys that reportObject accepts for each kind, so a serialized object passes
// onlyKeys when read back.
QJsonObject toJson(const ReportObject& r) {
    QJsonObject o;
    o[QStringLiteral("type")] = nameOf(r.kind, kKinds);
    o[QStringLiteral("x")] = r.rect.x();
    o[QStringLiteral("y")] = r.rect.y();
    o[QStringLiteral("w")] = r.rect.width();
    o[QStringLiteral("h")] = r.rect.height();
    switch (r.kind) {
        // Lines and boxes return early, since they take no format, align or font.
        case ObjectKind::Line:
        case ObjectKind::Box:
            o[QStringLiteral("width")] = r.lineWidth;
            return o;
        case ObjectKind::Text:
            o[QStringLiteral("text")] = r.text;
            break;
        case ObjectKind::Special:
            o[QStringLiteral("field")] = nameOf(r.special, kSpecials);
            break;
        case ObjectKind::Summary:
            o[QStringLiteral("op")] = nameOf(r.op, kOps);
            // Only the report scope is written; group is what reading assumes when "scope" is
            // absent.
            if (r.overReport)
                o[QStringLiteral("scope")] = QStringLiteral("report");
            // Summaries then get their formula too, like field and memo objects.
            [[fallthrough]];
        default:
            o[QStringLiteral("formula")] = r.formula;
            break;
    }
    if (!r.format.isEmpty())
        o[QStringLiteral("format")] = r.format;
    // Left is the reading default, so it is left out.
    if (r.align != Align::Left)
        o[QStringLiteral("align")] = nameOf(r.align, kAligns);
    o[QStringLiteral("font")] = toJson(r.font);
    return o;
}

// Height and objects are always written, even a height of 0 or an empty list.
QJsonObject toJson(const Section& s) {
    QJsonObject o;
    o[QStringLiteral("height")] = s.height;
    if (s.newPageAfter)
        o[QStringLiteral("newPageAfter")] = true;
    if (s.suppress)
        o[QStringLiteral("suppress")] = true;
    QJsonArray objects;
    for (const auto& r : s.objects)
        objects.append(toJson(r));
    o[QStringLiteral("objects")] = objects;
    return o;
}

// Areas are always written as lists, even with one section; area() reads both forms.
QJsonArray toJson(const Area& area) {
    QJsonArray list;
    for (const Section& s : area)
        list.append(toJson(s));
    return list;
}

}  // namespace

// Suppressed sections take no room: heights 20, 30 (suppressed) and 10 give 30.
double areaHeight(const Area& area) {
    double h = 0;
    for (const Section& s : area)
        h += s.suppress ? 0 : s.height;
    return h;
}

QSizeF PageSetup::pointSize() const {
    QSizeF s(612, 792);
    if (size == QLatin1String("Legal"))
        s = QSizeF(612, 1008);
    if (size == QLatin1String("A4"))
        s = QSizeF(595.276, 841.89);
    return landscape ? s.transposed() : s;
}

ReportDefinition parseReportDefinition(const QByteArray& bytes, const QString& fileName) {
    const QByteArray signature(kReportSignature);
    // The signature is the first line with its surrounding whitespace trimmed, so a \r\n ending
    // passes. A file with no newline is all first line.
    const qsizetype eol = bytes.indexOf('\n');
    const QByteArray first = bytes.left(eol < 0 ? bytes.size() : eol).trimmed();
    if (first != signature)
        throw Error(
            QStringLiteral("%1 is not a report file of this program (it may come from an older version "
                           "or another program).")
                .arg(fileName));
    QJsonParseError error;
    // The JSON is everything after the first newline.
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.mid(eol + 1), &error);
    Reader reader(fileName);
    if (doc.isNull())
        reader.fail(error.errorString() + QStringLiteral(" at offset %1").arg(error.offset));
    if (!doc.isObject())
        reader.fail(QStringLiteral("it holds no report"));
    return reader.definition(doc.object());
}

// The open error shows the full path; later messages show only the file name.
ReportDefinition readReportDefinition(const QString& path) {
    QFile file(path);
    const QString name = QFileInfo(path).fileName();
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("File %1 could not be opened: %2").arg(path, file.errorString()));
    // The size is checked before reading, so an oversized file is never loaded.
    if (file.size() > kMaxFileSize)
        throw Error(QStringLiteral("%1 is too large to be a report file.").arg(name));
    return parseReportDefinition(file.readAll(), name);
}

QByteArray serializeReportDefinition(const ReportDefinition& d) {
    QJsonObject root;
    root[QStringLiteral("title")] = d.title;
    QJsonObject page;
    page[QStringLiteral("size")] = d.page.size;
    page[QStringLiteral("orientation")] =
        d.page.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
    page[QStringLiteral("marginLeft")] = d.page.marginLeft;
    page[QStringLiteral("marginTop")] = d.page.marginTop;
    page[QStringLiteral("marginRight")] = d.page.marginRight;
    page[QStringLiteral("marginBottom")] = d.page.marginBottom;
    root[QStringLiteral("page")] = page;
    QJsonArray tables;
    for (const auto& t : d.tables) {
        QJsonObject o;
        o[QStringLiteral("alias")] = t.alias;
        o[QStringLiteral("file")] = t.file;
        if (!t.linkFrom.isEmpty()) {
            o[QStringLiteral("linkFrom")] = t.linkFrom;
            o[QStringLiteral("linkField")] = t.linkField;
        }
        tables.append(o);
    }
    root[QStringLiteral("tables")] = tables;
    // Selections and lists are written even when empty; the reader treats empty and absent alike.
    root[QStringLiteral("recordSelection")] = d.recordSelection;
    root[QStringLiteral("groupSelection")] = d.groupSelection;
    QJsonArray formulas;
    for (const auto& f : d.formulas)
        formulas.append(QJsonObject{{QStringLiteral("name"), f.name}, {QStringLiteral("text"), f.text}});
    root[QStringLiteral("formulas")] = formulas;
    QJsonArray sort;
    for (const auto& s : d.sort)
        sort.append(QJsonObject{{QStringLiteral("formula"), s.formula},
                                {QStringLiteral("descending"), s.descending}});
    root[QStringLiteral("sort")] = sort;
    QJsonArray groups;
    for (const auto& g : d.groups)
        groups.append(QJsonObject{{QStringLiteral("formula"), g.formula},
                                  {QStringLiteral("header"), toJson(g.header)},
                                  {QStringLiteral("footer"), toJson(g.footer)}});
    root[QStringLiteral("groups")] = groups;
    QJsonObject sections;
    sections[QStringLiteral("reportHeader")] = toJson(d.reportHeader);
    sections[QStringLiteral("pageHeader")] = toJson(d.pageHeader);
    sections[QStringLiteral("details")] = toJson(d.details);
    sections[QStringLiteral("reportFooter")] = toJson(d.reportFooter);
    sections[QStringLiteral("pageFooter")] = toJson(d.pageFooter);
    root[QStringLiteral("sections")] = sections;
    // A signature line, a newline, then indented JSON: the shape that parseReportDefinition
    // expects.
    return QByteArray(kReportSignature) + '\n' + QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void writeReportDefinition(const ReportDefinition& definition, const QString& path) {
    const QByteArray bytes = serializeReportDefinition(definition);
    // A file that could not be read again is never written: the old one stays.
    try {
        // The bytes are parsed back under the same rules as a load. If the definition breaks one,
        // such as a group with a blank formula, the error is rethrown naming path and nothing is
        // written.
        parseReportDefinition(bytes, QFileInfo(path).fileName());
    } catch (const Error& e) {
        throw Error(QStringLiteral("File %1 was not written: %2").arg(path, e.message()));
    }
    QSaveFile file(path);
    // QSaveFile writes a scratch file and moves it over path only on commit, so a failure at any
    // step leaves the existing file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0 || !file.commit())
        throw Error(QStringLiteral("File %1 could not be written: %2").arg(path, file.errorString()));
}

}  // namespace report
