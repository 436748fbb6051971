/*
 * Checks the round trip of report definitions through their text form and through files, and the
 * refusal of foreign, damaged or unknown input with an Error that names the file and the offending
 * part. `withSignature` builds input the parser will look at, and `expectError` asserts on the
 * message of a refused parse. Writing is checked to leave an existing file untouched when the new
 * definition would not read back. The shipped reports are checked as readable, stable under
 * re-serialization, and copied byte for byte into a directory.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>
#include <QTemporaryDir>

#include "platform/report/report_definition.h"
#include "platform/report/shipped_reports.h"
#include "platform/report/value.h"

using namespace report;

namespace {

QByteArray withSignature(const QByteArray& json) {
    return QByteArray(kReportSignature) + "\n" + json;
}

// Passes only when parsing throws `Error` and its message holds both `part` and the name given to
// the parser, "X.RPT". If the bytes are accepted, the failure shows their first 80 bytes so the
// case can be found.
void expectError(const QByteArray& bytes, const QString& part) {
    try {
        parseReportDefinition(bytes, "X.RPT");
        ADD_FAILURE() << "accepted: " << bytes.left(80).toStdString();
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(part)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("X.RPT")) << e.message().toStdString();
    }
}

}  // namespace

// Each shipped report is parsed, serialized, parsed again and serialized again. The two
// serializations must match, so the written form is stable after one round trip, while the shipped
// bytes themselves may be laid out differently.
TEST(ReportDefinition, ShippedReportsReadAndWriteBackUnchanged) {
    for (const QString& name : shippedReportNames()) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = shippedReport(name);
        ASSERT_FALSE(bytes.isEmpty());
        const ReportDefinition d = parseReportDefinition(bytes, name);
        EXPECT_FALSE(d.tables.empty());
        const QByteArray again = serializeReportDefinition(d);
        EXPECT_EQ(serializeReportDefinition(parseReportDefinition(again, name)), again);
    }
    // Table 1 of PO.RPT is the linked one; its link source is stored as "alias.field".
    EXPECT_EQ(parseReportDefinition(shippedReport("PO.RPT"), "PO.RPT").tables.at(1).linkFrom,
              "Purchase.PONUM");
    // An unknown name yields empty bytes rather than an error.
    EXPECT_TRUE(shippedReport("NOSUCH.RPT").isEmpty());
}

// Sets only fields that differ from their defaults, so a reader that dropped any of them would
// fail one of the checks below.
TEST(ReportDefinition, WrittenFileReadsBack) {
    QTemporaryDir dir;
    ReportDefinition d;
    d.title = "Staff list";
    d.tables.push_back({"Staf", "STAF.DBF", {}, {}});
    d.recordSelection = "{Staf.NAME} <> \"\"";
    ReportObject o;
    o.kind = ObjectKind::Summary;
    o.op = SummaryOp::Maximum;
    o.overReport = true;
    o.formula = "{Staf.RATE}";
    o.align = Align::Right;
    o.font.bold = true;
    // The test expects `newPageAfter` to come back true, and the first of the two flags here is
    // the only one set.
    d.reportFooter.push_back(Section{20, {o}, true, false});
    writeReportDefinition(d, dir.filePath("R500.rpt"));
    const ReportDefinition back = readReportDefinition(dir.filePath("R500.rpt"));
    EXPECT_EQ(back.title, "Staff list");
    EXPECT_EQ(back.recordSelection, d.recordSelection);
    ASSERT_EQ(back.reportFooter.size(), 1u);
    const ReportObject& r = back.reportFooter[0].objects.at(0);
    EXPECT_EQ(r.op, SummaryOp::Maximum);
    EXPECT_TRUE(r.overReport);
    EXPECT_EQ(r.align, Align::Right);
    EXPECT_TRUE(r.font.bold);
    EXPECT_TRUE(back.reportFooter[0].newPageAfter);
}

TEST(ReportDefinition, ForeignOrDamagedFilesAreRefusedWithAClearMessage) {
    const QByteArray table = R"("tables": [{"alias": "T", "file": "T.DBF"}])";
    // The length is given explicitly because the literal starts with zero bytes, which a plain C
    // string would end at.
    expectError(QByteArray("\x00\x01\x02\x03 binary report", 19), "not a report file");
    expectError("{\"title\": \"no signature\"}", "not a report file");
    expectError("", "not a report file");
    // A truncated JSON object is "damaged", while valid JSON that is an array rather than an
    // object "holds no report".
    expectError(withSignature("{\"title\": "), "damaged");
    expectError(withSignature("[1, 2]"), "holds no report");
    expectError(withSignature("{}"), "names no table");
    // A table file must be a bare name; a path that climbs out of the report's directory is
    // refused.
    expectError(withSignature("{\"tables\": [{\"alias\": \"T\", \"file\": \"../../etc/passwd\"}]}"),
                "plain file name");
    // Every table after the first must say how it is linked; two tables with no link are refused.
    expectError(
        withSignature("{\"tables\": [{\"alias\": \"T\", \"file\": \"T.DBF\"}, {\"alias\": \"U\", \"file\": "
                      "\"U.DBF\"}]}"),
        "needs a link");
    expectError(
        withSignature("{" + table + ", \"sections\": {\"details\": {\"objects\": [{\"type\": \"chart\"}]}}}"),
        "unknown value");
    expectError(
        withSignature("{" + table + ", \"sections\": {\"details\": {\"objects\": [{\"type\": \"field\"}]}}}"),
        "no \"formula\"");
    // A height too large to use and a height given as text are both refused with the key named.
    expectError(withSignature("{" + table + ", \"sections\": {\"details\": {\"height\": 1e300}}}"),
                "\"height\"");
    expectError(withSignature("{" + table + ", \"sections\": {\"details\": {\"height\": \"tall\"}}}"),
                "\"height\"");
    expectError(withSignature("{" + table + ", \"page\": {\"size\": \"Tabloid\"}}"), "paper size");
    // A section entry must be an object or a list of sections; a bare number is refused.
    expectError(withSignature("{" + table + ", \"sections\": {\"details\": 5}}"), "list of sections");
}

// Every misspelled key or value, at any depth (object, font, page, section, table, sort, group,
// formula), must raise an Error that quotes it rather than fall back to a default.
TEST(ReportDefinition, AKeyOrValueThisProgramDoesNotKnowIsRefusedByName) {
    const QByteArray table = R"("tables": [{"alias": "T", "file": "T.DBF"}])";
    // Wraps one object into the report-footer section of a one-table report, so each case differs
    // from a valid file only in that object.
    const auto withObject = [&](const QByteArray& object) {
        return withSignature("{" + table + R"(, "sections": {"reportFooter": {"objects": [)" + object + "]}}}");
    };
    const struct {
        QByteArray bytes;
        const char* named;
    } cases[] = {
        // Read with its default, this would print a Sum where the file asks for a Count.
        {withObject(R"({"type": "summary", "formula": "{T.N}", "Op": "count"})"), "\"Op\""},
        {withObject(R"({"type": "summary", "formula": "{T.N}", "op": "cnt"})"), "\"cnt\""},
        {withObject(R"({"type": "summary", "formula": "{T.N}", "scope": "page"})"), "\"page\""},
        {withObject(R"({"type": "text", "text": "x", "op": "count"})"), "\"op\""},
        {withObject(R"({"type": "field", "formula": "{T.N}", "font": {"weight": 700}})"), "\"weight\""},
        {withObject(R"({"type": "line", "colour": "red"})"), "\"colour\""},
        {withSignature("{" + table + R"(, "titel": "x"})"), "\"titel\""},
        {withSignature("{" + table + R"(, "page": {"orientation": "sideways"}})"), "\"sideways\""},
        {withSignature("{" + table + R"(, "page": {"margin": 10}})"), "\"margin\""},
        {withSignature("{" + table + R"(, "sections": {"detail": {}}})"), "\"detail\""},
        {withSignature("{" + table + R"(, "sections": {"details": {"hieght": 10}}})"), "\"hieght\""},
        {withSignature(R"({"tables": [{"alias": "T", "file": "T.DBF", "index": "X"}]})"), "\"index\""},
        {withSignature("{" + table + R"(, "sort": [{"formula": "{T.N}", "desc": true}]})"), "\"desc\""},
        {withSignature("{" + table + R"(, "groups": [{"formula": "{T.N}", "heading": {}}]})"), "\"heading\""},
        {withSignature("{" + table + R"(, "formulas": [{"name": "A", "text": "1", "type": "n"}]})"), "\"type\""},
    };
    // `SCOPED_TRACE` prints the offending input when a case fails, since the cases share one
    // assertion.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        expectError(c.bytes, QString::fromLatin1(c.named));
    }
    // The first release wrote "overReport": true for a summary over the whole report.
    const ReportDefinition old = parseReportDefinition(
        withObject(R"({"type": "summary", "formula": "{T.N}", "op": "count", "overReport": true})"), "X.RPT");
    // "overReport" is still accepted next to "op" and sets the flag, unlike the unknown keys
    // refused above.
    EXPECT_TRUE(old.reportFooter.at(0).objects.at(0).overReport);
    EXPECT_EQ(old.reportFooter.at(0).objects.at(0).op, SummaryOp::Count);
}

// A write must first make sure the definition would read back; when it would not, it throws and
// the file already on disk keeps its old content.
TEST(ReportDefinition, ADefinitionThatWouldNotReadBackIsNotWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("R500.rpt");
    ReportDefinition good;
    good.title = "Kept";
    good.tables.push_back({"Staf", "STAF.DBF", {}, {}});
    writeReportDefinition(good, path);
    // The three damages are no tables, a group with no formula, and a memo object with no formula.
    const std::function<void(ReportDefinition&)> damages[] = {
        [](ReportDefinition& d) { d.tables.clear(); },
        [](ReportDefinition& d) { d.groups.push_back({}); },
        [](ReportDefinition& d) {
            ReportObject o;
            o.kind = ObjectKind::Memo;
            d.details.push_back(Section{14, {o}});
        },
    };
    for (const auto& damage : damages) {
        // Each damage starts from a fresh copy of `good`, so exactly one fault is present per
        // attempt.
        ReportDefinition d = good;
        d.title = "Damaged";
        damage(d);
        EXPECT_THROW(writeReportDefinition(d, path), Error);
        // The title still being "Kept" shows the refused write changed nothing on disk.
        EXPECT_EQ(readReportDefinition(path).title, "Kept");
    }
    // Only R500.rpt may remain in the directory, so a refused write leaves no partial or scratch
    // file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"R500.rpt"});
}

TEST(ShippedReports, AreWrittenIntoADirectory) {
    QTemporaryDir dir;
    // Every shipped report must land under its own name with exactly the bytes `shippedReport`
    // returns.
    writeShippedReports(dir.path());
    for (const QString& name : shippedReportNames()) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(f.readAll(), shippedReport(name));
    }
    // A directory that does not exist is not created; the call throws instead.
    EXPECT_THROW(writeShippedReports(dir.filePath("no/such/dir")), Error);
}
