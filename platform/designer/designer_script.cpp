/*
 * Carries out a command file against a live designer window. runDesignerScript reads the file line
 * by line and runLine splits each line into words and dispatches on the first. Each command goes
 * through the same window, setup panel and canvas calls that a menu choice would. A fault is
 * thrown through fail and caught by the loop, which names the file and line and stops. While the
 * run lasts, message boxes go to a responder that prints their text and picks an answer, and the
 * previous responder is put back at the end.
 */
#include "platform/designer/designer_script.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>
#include <stdexcept>

#include "platform/designer/designer_window.h"
#include "platform/designer/layout_canvas.h"
#include "platform/designer/report_areas.h"
#include "platform/designer/setup_panel.h"
#include "platform/ui/message_box.h"

namespace designer {
namespace {

// A type of its own for the script's faults; the loop catches any std::exception, so errors thrown
// by the window or document end the run the same way.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Control never returns from here, so a check that fails needs no else branch after it.
[[noreturn]] void fail(const QString& what) {
    throw ScriptError(what.toStdString());
}

// Turns an area's script name into an AreaRef. A group header or footer whose group index is at or
// past the number of groups in the definition is refused here, before areaOf could be asked for
// it.
AreaRef area(const report::ReportDefinition& d, const QString& name) {
    bool ok = false;
    const AreaRef ref = areaFromScriptName(name, &ok);
    if (!ok || ((ref.kind == AreaRef::GroupHeader || ref.kind == AreaRef::GroupFooter) &&
                ref.group >= int(d.groups.size())))
        fail(QStringLiteral("no area %1").arg(name));
    return ref;
}

// Places one object in three steps: select the area's first section so insertObject targets it,
// let the window make the object with its defaults and the given text, then overwrite its
// rectangle, summary operation, special field and report-wide flag from the script's words.
void placeObject(DesignerWindow& window, const QStringList& words, const QString& rest) {
    if (words.size() < 7)
        fail(QStringLiteral("object needs an area, a kind and four numbers"));
    report::ReportDefinition& d = window.document().definition();
    const AreaRef where = area(d, words[1]);
    QString kind = words[2].toLower();
    using K = report::ObjectKind;
    report::ObjectKind k = K::Field;
    std::optional<report::SummaryOp> op;
    std::optional<report::SpecialField> special;
    bool overReport = false;
    // "-report" is 7 characters: "sum-report" becomes "sum" with overReport set. The flag is kept
    // for whatever kind follows, not only summaries.
    if (kind.endsWith(QStringLiteral("-report"))) {
        overReport = true;
        kind.chop(7);
    }
    const std::pair<const char*, report::SummaryOp> ops[] = {{"sum", report::SummaryOp::Sum},
                                                             {"count", report::SummaryOp::Count},
                                                             {"average", report::SummaryOp::Average},
                                                             {"minimum", report::SummaryOp::Minimum},
                                                             {"maximum", report::SummaryOp::Maximum}};
    const std::pair<const char*, report::SpecialField> specials[] = {
        {"special-title", report::SpecialField::Title},
        {"special-date", report::SpecialField::PrintDate},
        {"special-page", report::SpecialField::PageNumber},
        {"special-pages", report::SpecialField::PageNofM}};
    const std::pair<const char*, K> kinds[] = {
        {"text", K::Text}, {"field", K::Field}, {"memo", K::Memo}, {"line", K::Line}, {"box", K::Box}};
    // The three tables share no name, so at most one of them sets k; a word found in none leaves
    // known false.
    bool known = false;
    for (const auto& [name, value] : ops)
        if (kind == QLatin1String(name))
            k = K::Summary, op = value, known = true;
    for (const auto& [name, value] : specials)
        if (kind == QLatin1String(name))
            k = K::Special, special = value, known = true;
    for (const auto& [name, value] : kinds)
        if (kind == QLatin1String(name))
            k = value, known = true;
    if (!known)
        fail(QStringLiteral("no object kind %1").arg(words[2]));
    // Words 3 to 6 are X, Y, W and H; the size check above guarantees all four exist.
    double box[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        box[i] = words[3 + i].toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("%1 is not a number").arg(words[3 + i]));
    }
    // Section -1 addresses an empty area, for which insertObject makes a first section, so the
    // object always lands in section 0.
    window.canvas()->select(ObjectRef{where, areaOf(d, where).empty() ? -1 : 0, -1});
    if (!window.insertObject(k, rest))
        fail(QStringLiteral("the object could not be placed"));
    // insertObject selects what it placed, so the new object's index is read back from the canvas
    // selection.
    const ObjectRef placed = *window.canvas()->selected();
    report::ReportObject& o = areaOf(d, where)[0].objects.at(size_t(placed.object));
    o.rect = QRectF(box[0], box[1], box[2], box[3]);
    if (op)
        o.op = *op;
    if (special)
        o.special = *special;
    o.overReport = overReport;
    // The rectangle was replaced after insertion, so the section is grown to the new bottom here
    // as insertObject would have done.
    report::Section& s = areaOf(d, where)[0];
    s.height = std::max(s.height, o.rect.bottom());
    window.canvas()->rebuild();
}

// The loop skips blank lines before calling this, so words always has a first element.
void runLine(DesignerWindow& window, const QString& line) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
    const QString command = words.front().toLower();
    // What follows the first word (or, for object, the first seven) as typed.
    auto after = [&](int count) {
        // Strips the first count words one at a time by finding each in what remains, so the rest
        // keeps its inner spacing: for "formula Tax  {A.B} * 2", after(2) removes "formula", then
        // "Tax", leaving "{A.B} * 2".
        QString rest = line.trimmed();
        for (int i = 0; i < count; ++i)
            rest = rest.mid(rest.indexOf(words[i]) + words[i].size()).trimmed();
        return rest;
    };
    report::ReportDefinition& d = window.document().definition();
    if (command == QStringLiteral("title")) {
        // setTitle records a change only when the title differs.
        window.setTitle(after(1));
    } else if (command == QStringLiteral("table")) {
        if (!window.setup()->addTable(after(1)))
            fail(QStringLiteral("no table %1 to add").arg(after(1)));
    } else if (command == QStringLiteral("selection")) {
        // Written straight into the definition, so it is recorded here with setModified.
        d.recordSelection = after(1);
        window.document().setModified();
    } else if (command == QStringLiteral("sort") || command == QStringLiteral("sort-descending")) {
        // The second argument is true only for sort-descending.
        window.setup()->addSortKey(after(1), command != QStringLiteral("sort"));
    } else if (command == QStringLiteral("group")) {
        window.setup()->addGroup(after(1));
    } else if (command == QStringLiteral("formula")) {
        if (words.size() < 3)
            fail(QStringLiteral("formula needs a name and a text"));
        // The formula's name is the second word and its text is everything after it.
        d.formulas.push_back({words[1], after(2)});
        window.document().setModified();
    } else if (command == QStringLiteral("section")) {
        if (words.size() != 3)
            fail(QStringLiteral("section needs an area and a height"));
        // Only the first section's height is set; an empty area is given a section first.
        report::Area& sections = areaOf(d, area(d, words[1]));
        if (sections.empty())
            sections.push_back({});
        sections.front().height = words[2].toDouble();
        window.document().setModified();
        window.canvas()->rebuild();
    } else if (command == QStringLiteral("object")) {
        // An object line of exactly seven words passes an empty text, for which newObject supplies
        // its defaults.
        placeObject(window, words, words.size() > 7 ? after(7) : QString());
    } else if (command == QStringLiteral("open")) {
        if (!window.openReport(after(1)))
            fail(QStringLiteral("cannot open %1").arg(after(1)));
    } else if (command == QStringLiteral("save")) {
        if (!window.save())
            fail(QStringLiteral("the report was not saved"));
    } else if (command == QStringLiteral("save-as")) {
        if (!window.saveAs(after(1)))
            fail(QStringLiteral("the report was not saved as %1").arg(after(1)));
    } else if (command == QStringLiteral("print")) {
        if (!window.print())
            fail(QStringLiteral("the report was not printed"));
    } else if (command == QStringLiteral("quit")) {
        // Closing still runs the window's close event, so an unsaved change goes through
        // mayDiscard and the message responder.
        window.close();
    } else {
        fail(QStringLiteral("unknown command %1").arg(words.front()));
    }
}

}  // namespace

int runDesignerScript(DesignerWindow& window, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "crw32: cannot read %s\n", qPrintable(path));
        // Returns before the responder is installed, so there is nothing to restore.
        return 2;
    }
    QString lastMessage;
    // Answers Cancel when it is offered, else No, else OK. A save-changes question is therefore
    // cancelled and a yes/no confirmation is refused, so the command that asked returns false and
    // fails.
    const auto previous = ui::setMessageResponder([&](const ui::MessageRequest& request) {
        lastMessage = request.text;
        std::fprintf(stderr, "crw32: %s\n", qPrintable(request.text));
        return (request.buttons & ui::mbCancel) ? ui::mbCancel
               : (request.buttons & ui::mbNo)   ? ui::mbNo
                                                : ui::mbOK;
    });
    int status = 0;
    QTextStream in(&file);
    // number counts every line read, skipped ones included, so a reported number matches the file.
    for (int number = 1; !in.atEnd(); ++number) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        // The first failing line ends the run; later lines are not carried out.
        try {
            runLine(window, line);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "crw32: %s line %d: %s\n", qPrintable(path), number, e.what());
            status = 2;
            break;
        }
    }
    // Reached both at the end of the file and after a failure, so the earlier responder is back
    // either way.
    ui::setMessageResponder(previous);
    return status;
}

}  // namespace designer
