#include "platform/report/dbf_row_source.h"

#include <QDir>

#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

namespace report {
namespace {

// 0x80..0x9F of Windows-1252; the rest of the code page is Latin-1. Unused positions stay as they are.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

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
                    return Value::ofString(decodeWindows1252(table_->getMemo(index)));
                default:
                    return Value::ofString(decodeWindows1252(table_->getString(index)));
            }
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

QString decodeWindows1252(std::string_view bytes) {
    QString out;
    out.reserve(qsizetype(bytes.size()));
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
    }
    return out;
}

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
