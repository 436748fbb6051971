#include "platform/data/tag_support.h"

#include <QDate>
#include <mutex>

#include "platform/data/errors.h"
#include "platform/data/short_date.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/table.h"

namespace data {
namespace {

// Record order only: a table without a structural index.
class NoTags : public TagSupport {
public:
    QStringList names() override { return {}; }
    void select(const QString& tag) override {
        if (!tag.isEmpty())
            throw DataError(QStringLiteral("Index tag '%1' not found").arg(tag));
    }
    QString selected() const override { return {}; }
    bool seek(const QVariantList&, bool) override {
        throw DataError(QStringLiteral("No index tag is active"));
    }
    void setRange(const QVariantList&, const QVariantList&) override {
        throw DataError(QStringLiteral("No index tag is active"));
    }
    void clearRange() override {}
    bool hasRange() const override { return false; }
};

// The tags of the table's .CDX.
class CdxTags : public TagSupport {
public:
    CdxTags(xbase::Table& table, xbase::CdxIndexSet& index, CodePage page)
        : table_(table), index_(index), page_(page) {}

    QStringList names() override {
        QStringList out;
        for (const auto& n : index_.tagNames())
            out << QString::fromStdString(n);
        return out;
    }

    void select(const QString& tag) override {
        if (!tag.isEmpty() && !index_.hasTag(tag.toStdString()))
            throw DataError(QStringLiteral("Index tag '%1' not found").arg(tag));
        index_.setOrder(tag.toStdString());
        range_ = false;
        keyType_ = xbase::Type::Character;
        for (const auto& spec : index_.tagSpecs())
            if (QString::fromStdString(spec.name).compare(tag, Qt::CaseInsensitive) == 0)
                keyType_ = table_.compile(spec.key).type();
    }

    QString selected() const override { return QString::fromStdString(index_.orderName()); }

    bool seek(const QVariantList& values, bool nearest) override {
        requireOrder();
        const uint32_t recno = index_.seek(keyValue(values), nearest);
        if (recno == 0) {
            table_.goTo(table_.physicalCount() + 1);  // past the end
            return false;
        }
        table_.goTo(recno);
        return true;
    }

    void setRange(const QVariantList& low, const QVariantList& high) override {
        requireOrder();
        index_.setRange(keyValue(low), keyValue(high));
        range_ = true;
    }

    void clearRange() override {
        if (!index_.orderName().empty())
            index_.clearRange();
        range_ = false;
    }

    bool hasRange() const override { return range_; }

private:
    void requireOrder() const {
        if (index_.orderName().empty())
            throw DataError(QStringLiteral("No index tag is active"));
    }

    xbase::Value keyValue(const QVariantList& values) const {
        if (values.size() == 1)
            return single(values.front());
        // Several values make one compound key, as key expressions join them: texts as they are, dates
        // as DTOS.
        std::string joined;
        for (const QVariant& v : values) {
            if (v.typeId() == QMetaType::QDate)
                joined += v.toDate().toString(QStringLiteral("yyyyMMdd")).toStdString();
            else
                joined += encodeText(v.toString(), page_).toStdString();
        }
        return xbase::Value::string(joined);
    }

    xbase::Value single(const QVariant& v) const {
        switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Double:
                return xbase::Value::number(v.toDouble());
            case QMetaType::Bool:
                return xbase::Value::logical(v.toBool());
            case QMetaType::QDate: {
                const QDate d = v.toDate();
                const auto date =
                    d.isValid() ? xbase::Date::fromYmd(d.year(), d.month(), d.day()) : std::nullopt;
                return xbase::Value::date(date.value_or(xbase::Date()));
            }
            default:
                break;
        }
        // Text typed for a numeric or date key (a number searched for, incremental search) is read as
        // the key's type.
        const QString text = v.toString().trimmed();
        if (keyType_ == xbase::Type::Numeric)
            return xbase::Value::number(text.toDouble());
        if (keyType_ == xbase::Type::Date) {
            const QDate d = parseShortDate(text);
            const auto date = d.isValid() ? xbase::Date::fromYmd(d.year(), d.month(), d.day()) : std::nullopt;
            return xbase::Value::date(date.value_or(xbase::Date()));
        }
        return xbase::Value::string(encodeText(v.toString(), page_).toStdString());
    }

    xbase::Table& table_;
    xbase::CdxIndexSet& index_;
    CodePage page_;
    bool range_ = false;
    xbase::Type keyType_ = xbase::Type::Character;
};

}  // namespace

void registerIndexFactory() {
    static std::once_flag once;
    std::call_once(once, [] { xbase::CdxIndexSet::registerFactory(); });
}

std::unique_ptr<TagSupport> makeTagSupport(xbase::Table& table, CodePage page) {
    if (auto* cdx = dynamic_cast<xbase::CdxIndexSet*>(table.indexSet()))
        return std::make_unique<CdxTags>(table, *cdx, page);
    return std::make_unique<NoTags>();
}

}  // namespace data
