#include "platform/data/field.h"

#include <cmath>

#include "platform/data/errors.h"
#include "platform/data/short_date.h"
#include "platform/data/table.h"

namespace data {

QString fieldTypeName(TFieldType type) {
    switch (type) {
        case TFieldType::ftString:
            return QStringLiteral("String");
        case TFieldType::ftSmallint:
            return QStringLiteral("SmallInt");
        case TFieldType::ftFloat:
            return QStringLiteral("Float");
        case TFieldType::ftDate:
            return QStringLiteral("Date");
        case TFieldType::ftBoolean:
            return QStringLiteral("Boolean");
        case TFieldType::ftMemo:
            return QStringLiteral("Memo");
    }
    return {};
}

TField::TField(TTable* table, int index, QString name, TFieldType type, int size, int decimals,
               TFieldKind kind)
    : table_(table),
      index_(index),
      name_(std::move(name)),
      type_(type),
      size_(size),
      decimals_(decimals),
      kind_(kind) {}

int TField::displayWidth() const {
    if (displayWidth_ > 0)
        return displayWidth_;
    switch (type_) {
        case TFieldType::ftDate:
            return 10;
        case TFieldType::ftBoolean:
            return 5;
        case TFieldType::ftMemo:
            return 10;
        default:
            return std::max<int>(size_, name_.size());
    }
}

QVariant TField::value() const {
    return table_->bufferValue(index_);
}

bool TField::isNull() const {
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return true;
    if (type_ == TFieldType::ftString || type_ == TFieldType::ftMemo)
        return v.toString().isEmpty();
    return false;
}

QString TField::asString() const {
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return {};
    switch (type_) {
        case TFieldType::ftString:
        case TFieldType::ftMemo:
            return v.toString();
        case TFieldType::ftSmallint:
            return QString::number(v.toInt());
        case TFieldType::ftFloat:
            return QString::number(v.toDouble(), 'g', 15);
        case TFieldType::ftDate:
            return formatShortDate(v.toDate());
        case TFieldType::ftBoolean:
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    }
    return {};
}

int TField::asInteger() const {
    const QVariant v = value();
    if (isNull())
        return 0;
    if (type_ == TFieldType::ftFloat)
        return int(std::lround(v.toDouble()));
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : 0;
}

double TField::asFloat() const {
    if (isNull())
        return 0;
    bool ok = false;
    const double n = value().toDouble(&ok);
    return ok ? n : 0;
}

QDate TField::asDate() const {
    if (type_ == TFieldType::ftDate)
        return value().toDate();
    return parseShortDate(asString());
}

bool TField::asBoolean() const {
    if (isNull())
        return false;
    if (type_ == TFieldType::ftBoolean)
        return value().toBool();
    const QString s = asString().trimmed().toUpper();
    return s == QStringLiteral("T") || s == QStringLiteral("TRUE") || s == QStringLiteral("Y");
}

QVariant TField::coerce(const QVariant& in) const {
    const bool blank = !in.isValid() || in.isNull() ||
                       (in.typeId() == QMetaType::QString && in.toString().trimmed().isEmpty() &&
                        type_ != TFieldType::ftString && type_ != TFieldType::ftMemo);
    auto bad = [&] {
        return DataError(
            QStringLiteral("'%1' is not a valid value for field '%2'").arg(in.toString(), name_));
    };
    switch (type_) {
        case TFieldType::ftString: {
            QString s = blank ? QString() : in.toString();
            if (size_ > 0 && s.size() > size_)
                s.truncate(size_);
            return s;
        }
        case TFieldType::ftMemo:
            return blank ? QString() : in.toString();
        case TFieldType::ftSmallint: {
            if (blank)
                return {};
            bool ok = false;
            const double d =
                in.typeId() == QMetaType::QString ? in.toString().trimmed().toDouble(&ok) : in.toDouble(&ok);
            if (!ok || d != std::floor(d))
                throw bad();
            return int(d);
        }
        case TFieldType::ftFloat: {
            if (blank)
                return {};
            bool ok = false;
            const double d =
                in.typeId() == QMetaType::QString ? in.toString().trimmed().toDouble(&ok) : in.toDouble(&ok);
            if (!ok || !std::isfinite(d))
                throw bad();
            return d;
        }
        case TFieldType::ftDate: {
            if (blank)
                return {};
            if (in.typeId() == QMetaType::QDate)
                return in.toDate().isValid() ? in : QVariant();
            const QDate d = parseShortDate(in.toString());
            if (!d.isValid())
                throw DataError(QStringLiteral("'%1' is not a valid date").arg(in.toString()));
            return d;
        }
        case TFieldType::ftBoolean: {
            if (blank)
                return {};
            if (in.typeId() == QMetaType::Bool)
                return in;
            const QString s = in.toString().trimmed().toUpper();
            if (s == "T" || s == "TRUE" || s == "Y" || s == "YES" || s == "1")
                return true;
            if (s == "F" || s == "FALSE" || s == "N" || s == "NO" || s == "0")
                return false;
            throw bad();
        }
    }
    return {};
}

void TField::setValue(const QVariant& v) {
    if (!calculated()) {
        const auto state = table_->state();
        if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert)
            throw DataError(QStringLiteral("Dataset not in edit or insert mode"));
        if (readOnly_)
            throw DataError(QStringLiteral("Field '%1' cannot be modified").arg(name_));
    }
    table_->setBufferValue(index_, coerce(v));
}

void TField::setAsString(const QString& text) {
    setValue(text);
}

}  // namespace data
