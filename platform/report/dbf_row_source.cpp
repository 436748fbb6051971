#include "platform/report/dbf_row_source.h"

#include <QDir>

#include "platform/data/code_page.h"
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
    }
    const std::vector<FieldInfo>& fields() const override { return fields_; }

    bool next() override {
        try {
            if (!started_) {
                table_->top();
                started_ = true;
            } else if (!table_->eof()) {
                table_->skip(1);
            }
            while (!table_->eof() && table_->isDeleted())
                table_->skip(1);
            return !table_->eof();
        } catch (const xbase::Error& e) {
            throw Error(QStringLiteral("Table %1 could not be read: %2")
                            .arg(QString::fromStdString(table_->path().filename().string()),
                                 QString::fromStdString(e.what())));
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
                        data::decodeText(table_->getString(index), data::CodePage::Windows1252));
            }
        } catch (const xbase::Error& e) {
            throw Error(QStringLiteral("Table %1 could not be read: %2")
                            .arg(QString::fromStdString(table_->path().filename().string()),
                                 QString::fromStdString(e.what())));
        }
    }

    std::int64_t position() const override {
        return started_ && !table_->eof() ? std::int64_t(table_->recno()) : -1;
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
    std::unique_ptr<xbase::Table> table_;
    std::vector<FieldInfo> fields_;
    bool started_ = false;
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
