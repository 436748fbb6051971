#include "platform/report/memory_row_source.h"

namespace report {
namespace {

Value blankOf(const FieldInfo& f) {
    switch (valueTypeOf(f.type)) {
        case ValueType::Number:
            return Value::ofNumber(0);
        case ValueType::Date:
            return Value::ofDate({});
        case ValueType::Boolean:
            return Value::ofBoolean(false);
        default:
            return Value::ofString({});
    }
}

Value convert(const FieldInfo& f, const QVariant& v) {
    switch (valueTypeOf(f.type)) {
        case ValueType::Number:
            return Value::ofNumber(v.toDouble());
        case ValueType::Date:
            return Value::ofDate(v.toDate());
        case ValueType::Boolean:
            return Value::ofBoolean(v.toBool());
        default:
            return Value::ofString(v.toString());
    }
}

class MemoryReader : public TableReader {
public:
    MemoryReader(const MemoryRowSource::Table& table, std::shared_ptr<int> openCount)
        : table_(table), openCount_(std::move(openCount)) {
        ++*openCount_;
    }
    ~MemoryReader() override { --*openCount_; }
    const std::vector<FieldInfo>& fields() const override { return table_.fields; }
    bool next() override {
        while (++pos_ < table_.records.size())
            if (!table_.records[pos_].first)
                return true;
        return false;
    }
    Value value(int fieldIndex) override { return table_.records.at(pos_).second.at(size_t(fieldIndex)); }
    std::int64_t position() const override { return pos_ < table_.records.size() ? std::int64_t(pos_) : -1; }
    void seek(std::int64_t place) override { pos_ = size_t(place); }

private:
    const MemoryRowSource::Table& table_;
    std::shared_ptr<int> openCount_;
    size_t pos_ = size_t(-1);
};

}  // namespace

MemoryRowSource::Table& MemoryRowSource::table(const QString& fileName) {
    auto it = tables_.find(fileName.toUpper());
    if (it == tables_.end())
        throw Error(QStringLiteral("Table %1 not found").arg(fileName));
    return it->second;
}

void MemoryRowSource::addTable(const QString& fileName, std::vector<FieldInfo> fields) {
    tables_[fileName.toUpper()] = Table{std::move(fields), {}};
}

void MemoryRowSource::addRecord(const QString& fileName, const QVariantMap& values, bool deleted) {
    Table& t = table(fileName);
    std::vector<Value> row;
    for (const auto& f : t.fields)
        row.push_back(blankOf(f));
    for (auto it = values.begin(); it != values.end(); ++it) {
        size_t i = 0;
        while (i < t.fields.size() && t.fields[i].name.compare(it.key(), Qt::CaseInsensitive) != 0)
            ++i;
        if (i == t.fields.size())
            throw Error(QStringLiteral("No field %1 in %2").arg(it.key(), fileName));
        row[i] = convert(t.fields[i], it.value());
    }
    t.records.emplace_back(deleted, std::move(row));
}

std::unique_ptr<TableReader> MemoryRowSource::openTable(const QString& fileName) {
    return std::make_unique<MemoryReader>(table(fileName), openCount_);
}

}  // namespace report
