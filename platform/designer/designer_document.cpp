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
    modified_ = false;
}

QString DesignerDocument::absolute(const QString& path) const {
    return QDir(dataDirectory_).absoluteFilePath(path);
}

void DesignerDocument::open(const QString& path) {
    const QString file = absolute(path);
    definition_ = report::readReportDefinition(file);  // throws before anything changes
    path_ = file;
    modified_ = false;
}

void DesignerDocument::save() {
    report::writeReportDefinition(definition_, path_);
    modified_ = false;
}

void DesignerDocument::saveAs(const QString& path) {
    const QString problem = reportNameProblem(path);
    if (!problem.isEmpty())
        throw report::Error(problem);
    const QString file = absolute(path);
    report::writeReportDefinition(definition_, file);
    path_ = file;
    modified_ = false;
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
    modified_ = true;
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

}  // namespace designer
