#include "platform/report/dbf_row_source.h"

#include <QDir>
#include <map>

#include "platform/data/code_page.h"
#include "platform/report/text_memo.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

namespace report {
namespace {

class DbfReader : public TableReader {
public:
    explicit DbfReader(std::unique_ptr<xbase::Table> table) : table_(std::move(table)) {
        for (const auto& f : table_->fields())
            fields_.push_back(
                {QString::fromStdString(f.name), f.type == 'F' ? 'N' : f.type, f.width, f.decimals});
        texts_.resize(fields_.size());
    }
    const std::vector<FieldInfo>& fields() const override { return fields_; }

    bool next() override {
        try {
            // Backwards, the table stops on the first record with bof set rather than past it.
            const auto past = [&] { return table_->eof() || (backward_ && table_->bof()); };
            const int step = backward_ ? -1 : 1;
            if (!started_) {
                backward_ ? table_->bottom() : table_->top();
                started_ = true;
            } else if (!past()) {
                table_->skip(step);
            }
            while (!past() && table_->isDeleted())
                table_->skip(step);
            return !past();
        } catch (const xbase::Error& e) {
            throw Error(QStringLiteral("Table %1 could not be read: %2")
                            .arg(QString::fromStdString(table_->path().filename().string()),
                                 QString::fromStdString(e.what())));
        }
    }

    std::int64_t recordCount() override {
        try {
            return std::int64_t(table_->physicalCount());
        } catch (const xbase::Error&) {
            return -1;
        }
    }

    // Only number and date keys order as the report orders values; a text key orders by the bytes of
    // the table's code page.
    bool restart(int fieldIndex, bool descending, const KeyRange& range) override {
        auto* set = dynamic_cast<xbase::CdxIndexSet*>(table_->indexSet());
        std::string tag;
        bool backward = false;
        if (fieldIndex >= 0) {
            if (!set || size_t(fieldIndex) >= fields_.size() ||
                (fields_[size_t(fieldIndex)].type != 'N' && fields_[size_t(fieldIndex)].type != 'D'))
                return false;
            const QString field = fields_[size_t(fieldIndex)].name;
            for (const xbase::TagSpec& spec : set->tagSpecs()) {
                if (spec.forExpr.empty() &&
                    QString::fromStdString(spec.key).trimmed().compare(field, Qt::CaseInsensitive) == 0) {
                    tag = spec.name;
                    backward = spec.descending != descending;
                    break;
                }
            }
            if (tag.empty())
                return false;
        }
        try {
            if (set)
                set->setOrder(tag);
            if (!tag.empty())
                set->setRange(keyOf(range.low), keyOf(range.high));
        } catch (const xbase::Error&) {
            return false;
        }
        backward_ = backward;
        started_ = false;
        return true;
    }

    std::optional<std::vector<std::int64_t>> findByKey(int fieldIndex, const QString& key) override {
        if (fieldIndex < 0 || size_t(fieldIndex) >= fields_.size() || fields_[size_t(fieldIndex)].type != 'C')
            return std::nullopt;
        // Other characters may be upper-cased otherwise by the index than by the report.
        for (const QChar ch : key)
            if (ch.unicode() < 0x20 || ch.unicode() > 0x7E)
                return std::nullopt;
        try {
            const std::string tag = upperTag(fieldIndex);
            if (tag.empty())
                return std::nullopt;
            std::vector<std::int64_t> found;
            // A key longer than the field is no record's.
            if (key.size() > fields_[size_t(fieldIndex)].width)
                return found;
            auto* set = static_cast<xbase::CdxIndexSet*>(table_->indexSet());
            const std::string sought = set->seekKey(tag, xbase::Value::string(key.toLatin1().toStdString()));
            for (const std::uint32_t record : set->recordsWithKeysBetween(tag, sought, sought)) {
                table_->goTo(record);
                started_ = true;
                if (!table_->isDeleted())
                    found.push_back(std::int64_t(record));
            }
            return found;
        } catch (const xbase::Error&) {
            return std::nullopt;  // the report reads the table whole, and says what fails there
        }
    }

    Value value(int index) override {
        try {
            const FieldInfo& f = fields_.at(size_t(index));
            switch (f.type) {
                case 'N':
                    return Value::ofNumber(table_->getNumber(index));
                case 'D': {
                    const xbase::Date d = table_->getDate(index);
                    return Value::ofDate(d.empty() ? QDate() : QDate(d.year(), d.month(), d.day()));
                }
                case 'L':
                    return Value::ofBoolean(table_->getLogical(index));
                case 'M':
                    return Value::ofString(
                        data::decodeText(table_->getMemo(index), data::CodePage::Windows1252));
                default:
                    return Value::ofString(
                        texts_[size_t(index)].text(table_->getString(index), data::CodePage::Windows1252));
            }
        } catch (const xbase::Error& e) {
            throw Error(QStringLiteral("Table %1 could not be read: %2")
                            .arg(QString::fromStdString(table_->path().filename().string()),
                                 QString::fromStdString(e.what())));
        }
    }

    std::int64_t position() const override {
        return started_ && !table_->eof() && !(backward_ && table_->bof()) ? std::int64_t(table_->recno())
                                                                           : -1;
    }

    void seek(std::int64_t place) override {
        try {
            table_->goTo(std::uint32_t(place));
            started_ = true;
        } catch (const xbase::Error& e) {
            throw Error(QStringLiteral("Table %1 could not be read: %2")
                            .arg(QString::fromStdString(table_->path().filename().string()),
                                 QString::fromStdString(e.what())));
        }
    }

private:
    // A bound as the engine builds seek keys from it; none for a value that cannot bound a number or
    // date key.
    static std::optional<xbase::Value> keyOf(const std::optional<Value>& bound) {
        if (bound && bound->type == ValueType::Number)
            return xbase::Value::number(bound->number);
        if (bound && bound->type == ValueType::Date && bound->date.isValid())
            if (const auto d =
                    xbase::Date::fromYmd(bound->date.year(), bound->date.month(), bound->date.day()))
                return xbase::Value::date(*d);
        return std::nullopt;
    }

    // The tag on UPPER(field) of text field `fieldIndex`, found once; empty when there is none, or when
    // a key in it begins with a blank or a control character (other than a blank field's): the report
    // links such a record by its text without them, which a look-up in the tag would not find.
    std::string upperTag(int fieldIndex) {
        const auto known = upperTags_.find(fieldIndex);
        if (known != upperTags_.end())
            return known->second;
        std::string& tag = upperTags_[fieldIndex];
        auto* set = dynamic_cast<xbase::CdxIndexSet*>(table_->indexSet());
        if (!set)
            return tag;
        const std::string wanted = "UPPER(" + fields_[size_t(fieldIndex)].name.toUpper().toStdString() + ")";
        std::string candidate;
        for (const xbase::TagSpec& spec : set->tagSpecs()) {
            std::string expression;
            for (const char ch : spec.key)
                if (ch != ' ')
                    expression.push_back(ch >= 'a' && ch <= 'z' ? char(ch - 32) : ch);
            if (spec.forExpr.empty() && !spec.descending && expression == wanted) {
                candidate = spec.name;
                break;
            }
        }
        if (candidate.empty())
            return tag;
        const std::string blank = set->seekKey(candidate, xbase::Value::string(""));
        const size_t leadingBlankOrControl = set->recordsWithKeysBetween(candidate, "", " ").size();
        if (leadingBlankOrControl == set->recordsWithKeysBetween(candidate, blank, blank).size())
            tag = candidate;
        return tag;
    }

    std::unique_ptr<xbase::Table> table_;
    std::vector<FieldInfo> fields_;
    std::vector<TextMemo> texts_;  // by field
    std::map<int, std::string> upperTags_;
    bool started_ = false;
    bool backward_ = false;
};

}  // namespace

std::unique_ptr<TableReader> DbfRowSource::openTable(const QString& fileName) {
    const QString path = QDir(directory_).filePath(fileName);
    try {
        xbase::OpenOptions options;
        options.readOnly = true;
        return std::make_unique<DbfReader>(xbase::Table::open(path.toStdString(), options));
    } catch (const xbase::Error& e) {
        throw Error(QStringLiteral("Table %1 could not be opened: %2")
                        .arg(fileName, QString::fromStdString(e.what())));
    }
}

}  // namespace report
