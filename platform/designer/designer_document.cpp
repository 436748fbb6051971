#include "platform/designer/designer_document.h"

#include <QDir>
#include <QFileInfo>

#include "platform/report/dbf_row_source.h"
#include "platform/report/report_stem.h"
#include "platform/report/value.h"

namespace designer {
namespace {

constexpr char kDictionaryName[] = "CRW.CRR";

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
    for (size_t g = 0; g < d.groups.size(); ++g)
        if (d.groups[g].formula.trimmed().isEmpty()) {
            const AreaRef header{AreaRef::GroupHeader, int(g)};
            return SaveProblem{QStringLiteral("Group #%1 has nothing to group by: give it a formula on the "
                                              "Groups page, or remove the group.")
                                   .arg(g + 1),
                               ObjectRef{header, d.groups[g].header.empty() ? -1 : 0, -1}};
        }
    static const char* const kinds[] = {"text", "field", "memo", "summary", "special field", "line", "box"};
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
                                           .arg(QLatin1String(kinds[int(object.kind)]), areaName(area)),
                                       ObjectRef{area, int(s), int(o)}};
            }
    }
    return std::nullopt;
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

report::PageModel DesignerDocument::run() const {
    auto source = designerRowSource(dataDirectory_);
    return report::runReport(definition_, *source);
}

std::unique_ptr<report::ReportPages> DesignerDocument::openPages(const report::RunOptions& options) const {
    return report::openReportUnread(definition_, designerRowSource(dataDirectory_), options);
}

}  // namespace designer
