#include "platform/designer/designer_document.h"

#include <QDir>
#include <QFileInfo>

#include "platform/report/dbf_row_source.h"
#include "platform/report/report_stem.h"
#include "platform/report/value.h"

namespace designer {
namespace {

constexpr char kDictionaryName[] = "CRW.CRR";
const char* const kKinds[] = {"text", "field", "memo", "summary", "special field", "line", "box"};

// The staff table without its PASSWORD field: the hash is nobody's business on paper.
class HiddenPasswordReader : public report::TableReader {
public:
    explicit HiddenPasswordReader(std::unique_ptr<report::TableReader> inner) : inner_(std::move(inner)) {
        const auto& all = inner_->fields();
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].name.compare(QStringLiteral("PASSWORD"), Qt::CaseInsensitive) == 0)
                continue;
            fields_.push_back(all[i]);
            map_.push_back(int(i));
        }
    }
    const std::vector<report::FieldInfo>& fields() const override { return fields_; }
    bool next() override { return inner_->next(); }
    report::Value value(int fieldIndex) override { return inner_->value(map_[size_t(fieldIndex)]); }

private:
    std::unique_ptr<report::TableReader> inner_;
    std::vector<report::FieldInfo> fields_;
    std::vector<int> map_;
};

class DesignerRowSource : public report::RowSource {
public:
    explicit DesignerRowSource(const QString& directory) : tables_(directory) {}
    std::unique_ptr<report::TableReader> openTable(const QString& fileName) override {
        auto reader = tables_.openTable(fileName);
        if (QFileInfo(fileName).fileName().compare(QStringLiteral("STAF.DBF"), Qt::CaseInsensitive) == 0)
            return std::make_unique<HiddenPasswordReader>(std::move(reader));
        return reader;
    }

private:
    report::DbfRowSource tables_;
};

report::Section section(double height) {
    report::Section s;
    s.height = height;
    return s;
}

}  // namespace

std::optional<SaveProblem> saveProblem(const report::ReportDefinition& d) {
    if (d.tables.empty())
        return SaveProblem{QStringLiteral("The report names no table: add one on the Tables page first."), {}};
    for (size_t t = 1; t < d.tables.size(); ++t)
        if (d.tables[t].linkFrom.trimmed().isEmpty() || d.tables[t].linkField.trimmed().isEmpty())
            return SaveProblem{QStringLiteral("The table %1 is linked to nothing: fill in \"Linked to\" and "
                                              "\"By field\" on the Tables page, or remove the table.")
                                   .arg(d.tables[t].alias),
                               {}};
    for (const report::FormulaField& f : d.formulas)
        if (f.name.trimmed().isEmpty())
            return SaveProblem{QStringLiteral("A formula has no name: name it or remove it under Formulas."), {}};
    for (size_t k = 0; k < d.sort.size(); ++k)
        if (d.sort[k].formula.trimmed().isEmpty())
            return SaveProblem{QStringLiteral("Sort key #%1 has nothing to sort by: give it a formula on the Sort "
                                              "page, or remove the key.")
                                   .arg(k + 1),
                               {}};
    for (size_t g = 0; g < d.groups.size(); ++g)
        if (d.groups[g].formula.trimmed().isEmpty()) {
            const AreaRef header{AreaRef::GroupHeader, int(g)};
            return SaveProblem{QStringLiteral("Group #%1 has nothing to group by: give it a formula on the "
                                              "Groups page, or remove the group.")
                                   .arg(g + 1),
                               ObjectRef{header, d.groups[g].header.empty() ? -1 : 0, -1}};
        }
    for (const AreaRef& area : areasInOrder(d)) {
        const report::Area& sections = areaOf(d, area);
        for (size_t s = 0; s < sections.size(); ++s)
            for (size_t o = 0; o < sections[s].objects.size(); ++o) {
                const report::ReportObject& object = sections[s].objects[o];
                const bool needsFormula = object.kind == report::ObjectKind::Field ||
                                          object.kind == report::ObjectKind::Memo ||
                                          object.kind == report::ObjectKind::Summary;
                if (needsFormula && object.formula.trimmed().isEmpty())
                    return SaveProblem{QStringLiteral("The %1 selected in %2 shows nothing yet: give it a formula "
                                                      "under Properties, or delete it.")
                                           .arg(QLatin1String(kKinds[int(object.kind)]), areaName(area)),
                                       ObjectRef{area, int(s), int(o)}};
            }
    }
    return std::nullopt;
}

namespace {

double printableWidth(const report::PageSetup& page) {
    return page.pointSize().width() - page.marginLeft - page.marginRight;
}

// Every object of the report with where it lies, in the order the layout shows them.
template <typename F>
void forEachObject(const report::ReportDefinition& d, F f) {
    for (const AreaRef& area : areasInOrder(d)) {
        const report::Area& sections = areaOf(d, area);
        for (size_t s = 0; s < sections.size(); ++s)
            for (size_t o = 0; o < sections[s].objects.size(); ++o)
                f(sections[s].objects[o], ObjectRef{area, int(s), int(o)});
    }
}

}  // namespace

std::vector<ObjectRef> objectsBeyondPage(const report::ReportDefinition& d) {
    // Half a point of slack: positions are whole points, widths typed with decimals.
    const double width = printableWidth(d.page) + 0.5;
    std::vector<ObjectRef> beyond;
    forEachObject(d, [&](const report::ReportObject& o, const ObjectRef& ref) {
        if (std::max(o.rect.left(), o.rect.right()) > width)
            beyond.push_back(ref);
    });
    return beyond;
}

QString beyondPageMessage(const report::ReportDefinition& d, const std::vector<ObjectRef>& objects) {
    QStringList names;
    for (const ObjectRef& ref : objects) {
        const report::ReportObject& o = areaOf(d, ref.area).at(size_t(ref.section)).objects.at(size_t(ref.object));
        QString caption = o.kind == report::ObjectKind::Text ? o.text : o.formula;
        names << QStringLiteral("the %1 %2 in %3")
                     .arg(QLatin1String(kKinds[int(o.kind)]), caption.isEmpty() ? QString() : caption,
                          areaName(ref.area))
                     .simplified();
    }
    return QStringLiteral("%1 beyond the printable width of the page (%2 points between the margins) and "
                          "%3 printed only as far as the page allows: %4. Move %5 to the left or make %5 "
                          "narrower.")
        .arg(objects.size() == 1 ? QStringLiteral("One object lies")
                                 : QStringLiteral("%1 objects lie").arg(objects.size()))
        .arg(printableWidth(d.page), 0, 'f', 0)
        .arg(objects.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"), names.join(QStringLiteral("; ")),
             objects.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

QString reportNameProblem(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!name.endsWith(QStringLiteral(".rpt"), Qt::CaseInsensitive))
        return QStringLiteral("A report is saved as a file ending in .rpt.");
    const QString stem = name.left(name.size() - 4);
    if (!report::isCatalogueStem(stem))
        return QStringLiteral(
                   "The report catalogue cannot list %1: the name before .rpt takes at most 10 "
                   "letters, digits, blanks or _ - $ ~.")
            .arg(name);
    return {};
}

report::ReportDictionary loadDictionary(const QString& designerDirectory, const QString& dataDirectory) {
    for (const QString& dir : {designerDirectory, dataDirectory}) {
        if (dir.isEmpty())
            continue;
        const QDir d(dir);
        for (const QString& entry : d.entryList(QDir::Files))
            if (entry.compare(QString::fromLatin1(kDictionaryName), Qt::CaseInsensitive) == 0) {
                try {
                    return report::readReportDictionary(d.filePath(entry));
                } catch (const report::Error&) {
                    break;  // a damaged copy: try the next place
                }
            }
    }
    return {};
}

std::unique_ptr<report::RowSource> designerRowSource(const QString& dataDirectory) {
    return std::make_unique<DesignerRowSource>(dataDirectory);
}

DesignerDocument::DesignerDocument(QString dataDirectory, report::ReportDictionary dictionary)
    : dataDirectory_(std::move(dataDirectory)), dictionary_(std::move(dictionary)) {
    newReport();
}

void DesignerDocument::newReport() {
    definition_ = report::ReportDefinition{};
    definition_.pageHeader.push_back(section(24));
    definition_.details.push_back(section(16));
    definition_.pageFooter.push_back(section(20));
    path_.clear();
    resetHistory();
}

// Far more steps than anyone takes back; keeps a long session's memory bounded.
constexpr size_t kUndoSteps = 500;

void DesignerDocument::resetHistory() {
    undo_.clear();
    redo_.clear();
    recordedDefinition_ = definition_;
    recorded_ = report::serializeReportDefinition(definition_);
    saved_ = recorded_;
}

void DesignerDocument::markSaved() {
    setModified();
    saved_ = recorded_;
}

bool DesignerDocument::isModified() const {
    return report::serializeReportDefinition(definition_) != saved_;
}

void DesignerDocument::setModified() {
    QByteArray now = report::serializeReportDefinition(definition_);
    if (now == recorded_)
        return;
    undo_.push_back(std::move(recordedDefinition_));
    if (undo_.size() > kUndoSteps)
        undo_.erase(undo_.begin());
    redo_.clear();
    recordedDefinition_ = definition_;
    recorded_ = std::move(now);
}

bool DesignerDocument::undo() {
    setModified();  // a change not recorded yet is the first to go
    if (undo_.empty())
        return false;
    redo_.push_back(std::move(recordedDefinition_));
    recordedDefinition_ = std::move(undo_.back());
    undo_.pop_back();
    definition_ = recordedDefinition_;
    recorded_ = report::serializeReportDefinition(definition_);
    return true;
}

bool DesignerDocument::redo() {
    if (redo_.empty())
        return false;
    undo_.push_back(std::move(recordedDefinition_));
    recordedDefinition_ = std::move(redo_.back());
    redo_.pop_back();
    definition_ = recordedDefinition_;
    recorded_ = report::serializeReportDefinition(definition_);
    return true;
}

QString DesignerDocument::absolute(const QString& path) const {
    return QDir(dataDirectory_).absoluteFilePath(path);
}

void DesignerDocument::open(const QString& path) {
    const QString file = absolute(path);
    definition_ = report::readReportDefinition(file);  // throws before anything changes
    path_ = file;
    resetHistory();
}

void DesignerDocument::save() {
    if (const auto problem = saveProblem(definition_))
        throw report::Error(problem->message);
    report::writeReportDefinition(definition_, path_);
    markSaved();
}

void DesignerDocument::saveAs(const QString& path) {
    const QString problem = reportNameProblem(path);
    if (!problem.isEmpty())
        throw report::Error(problem);
    if (const auto unsaveable = saveProblem(definition_))
        throw report::Error(unsaveable->message);
    const QString file = absolute(path);
    report::writeReportDefinition(definition_, file);
    path_ = file;
    markSaved();
}

std::vector<report::FieldInfo> DesignerDocument::fieldsOf(const QString& file) const {
    try {
        return designerRowSource(dataDirectory_)->openTable(file)->fields();
    } catch (const std::exception&) {
        return {};
    }
}

bool DesignerDocument::addTable(const QString& alias) {
    const report::DictionaryTable* table = dictionary_.table(alias);
    if (!table)
        return false;
    for (const report::TableRef& t : definition_.tables)
        if (t.alias.compare(alias, Qt::CaseInsensitive) == 0)
            return false;
    report::TableRef ref{table->alias, table->file, {}, {}};
    if (!definition_.tables.empty()) {
        // The first dictionary link between the new table and one the report already has.
        auto aliasOf = [](const QString& aliasDotField) {
            return aliasDotField.section(QLatin1Char('.'), 0, 0);
        };
        auto fieldOf = [](const QString& aliasDotField) {
            return aliasDotField.section(QLatin1Char('.'), 1);
        };
        for (const report::DictionaryLink& link : dictionary_.links) {
            for (const auto& [mine, theirs] :
                 {std::pair{link.from, link.to}, std::pair{link.to, link.from}}) {
                if (aliasOf(mine).compare(table->alias, Qt::CaseInsensitive) != 0)
                    continue;
                for (const report::TableRef& t : definition_.tables)
                    if (t.alias.compare(aliasOf(theirs), Qt::CaseInsensitive) == 0 &&
                        ref.linkFrom.isEmpty()) {
                        ref.linkFrom = t.alias + QLatin1Char('.') + fieldOf(theirs);
                        ref.linkField = fieldOf(mine);
                    }
            }
        }
    }
    definition_.tables.push_back(ref);
    setModified();
    return true;
}

std::optional<FormulaProblem> DesignerDocument::check(const QString& text, report::FormulaUse use) const {
    try {
        auto source = designerRowSource(dataDirectory_);
        report::checkFormula(definition_, *source, text, use);
        return std::nullopt;
    } catch (const report::Error& e) {
        return FormulaProblem{e.message(), e.position()};
    }
}

std::optional<SaveProblem> DesignerDocument::formulaProblem() const {
    using Use = report::FormulaUse;
    const report::ReportDefinition& d = definition_;
    // A table that cannot be read here (not copied in yet, another site's) says nothing of the formulas:
    // the report is kept, and the preview names the table.
    for (const report::TableRef& t : d.tables)
        try {
            designerRowSource(dataDirectory_)->openTable(t.file);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    auto failed = [&](const QString& text, Use use) { return text.trimmed().isEmpty() ? std::nullopt : check(text, use); };
    auto problem = [](const QString& what, const FormulaProblem& p, std::optional<ObjectRef> where = {}) {
        return SaveProblem{QStringLiteral("The formula of %1 does not work: %2").arg(what, p.message), where};
    };
    for (const report::FormulaField& f : d.formulas)
        if (const auto p = failed(f.text, Use::Value))
            return problem(QStringLiteral("{@%1}").arg(f.name), *p);
    if (const auto p = failed(d.recordSelection, Use::Selection))
        return problem(QStringLiteral("the record selection"), *p);
    if (const auto p = failed(d.groupSelection, Use::GroupSelection))
        return problem(QStringLiteral("the group selection"), *p);
    for (size_t k = 0; k < d.sort.size(); ++k)
        if (const auto p = failed(d.sort[k].formula, Use::Value))
            return problem(QStringLiteral("sort key #%1").arg(k + 1), *p);
    for (size_t g = 0; g < d.groups.size(); ++g)
        if (const auto p = failed(d.groups[g].formula, Use::Value)) {
            const AreaRef header{AreaRef::GroupHeader, int(g)};
            return problem(QStringLiteral("group #%1").arg(g + 1), *p,
                           ObjectRef{header, d.groups[g].header.empty() ? -1 : 0, -1});
        }
    std::optional<SaveProblem> first;
    forEachObject(d, [&](const report::ReportObject& o, const ObjectRef& ref) {
        const bool hasFormula = o.kind == report::ObjectKind::Field || o.kind == report::ObjectKind::Memo ||
                                o.kind == report::ObjectKind::Summary;
        if (first || !hasFormula)
            return;
        if (const auto p = failed(o.formula, Use::Value))
            first = problem(QStringLiteral("the %1 %2 selected in %3")
                                .arg(QLatin1String(kKinds[int(o.kind)]), o.formula, areaName(ref.area)),
                            *p, ref);
    });
    return first;
}

report::PageModel DesignerDocument::run() const {
    auto source = designerRowSource(dataDirectory_);
    return report::runReport(definition_, *source);
}

std::unique_ptr<report::ReportPages> DesignerDocument::openPages(const report::RunOptions& options) const {
    return report::openReportUnread(definition_, designerRowSource(dataDirectory_), options);
}

}  // namespace designer
