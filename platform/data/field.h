#pragma once
// One field of a data set: its stored shape, how it is read, and its value in the current record.
// Values live in the data set's record buffer; a TField reads and writes them there.

#include <QDate>
#include <QString>
#include <QVariant>

namespace data {

class TTable;

// How the table layer reads each stored type: C a string; N without decimals and at most 4 digits a
// small integer; other N a floating-point number; D a date that may be empty; L a logical; M memo text.
enum class TFieldType { ftString, ftSmallint, ftFloat, ftDate, ftBoolean, ftMemo };
enum class TFieldKind { fkData, fkCalculated };

QString fieldTypeName(TFieldType type);

class TField {
public:
    TField(TTable* table, int index, QString name, TFieldType type, int size, int decimals, TFieldKind kind);

    TTable* dataSet() const { return table_; }
    const QString& fieldName() const { return name_; }
    TFieldType dataType() const { return type_; }
    TFieldKind fieldKind() const { return kind_; }
    bool calculated() const { return kind_ == TFieldKind::fkCalculated; }
    int index() const { return index_; }  // position among the data set's fields
    int size() const { return size_; }    // stored width (characters for a string)
    int decimals() const { return decimals_; }

    bool required() const { return required_; }
    void setRequired(bool on) { required_ = on; }
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool on) { readOnly_ = on; }
    bool visible() const { return visible_; }
    void setVisible(bool on) { visible_ = on; }
    QString displayLabel() const { return label_.isEmpty() ? name_ : label_; }
    void setDisplayLabel(const QString& label) { label_ = label; }
    int displayWidth() const;
    void setDisplayWidth(int chars) { displayWidth_ = chars; }

    // Null: blank number, empty date, unset logical, and (for strings and memos) the empty text.
    QVariant value() const;
    bool isNull() const;
    QString asString() const;  // dates in the short date format; logicals "True"/"False"
    int asInteger() const;     // 0 when null or not a number
    double asFloat() const;
    QDate asDate() const;  // null when empty
    bool asBoolean() const;

    // Setters need the data set in edit or insert state (calculated fields: any state).
    void setValue(const QVariant& value);
    void setAsString(const QString& text);  // parsed for numbers, dates and logicals
    void setAsInteger(int v) { setValue(v); }
    void setAsFloat(double v) { setValue(v); }
    void setAsDate(const QDate& d) { setValue(d); }
    void setAsBoolean(bool b) { setValue(b); }
    void clear() { setValue(QVariant()); }

    // The value as it should be held for this field's type; throws DataError when it does not convert.
    QVariant coerce(const QVariant& value) const;

private:
    TTable* table_;
    int index_;
    QString name_;
    TFieldType type_;
    int size_;
    int decimals_;
    TFieldKind kind_;
    bool required_ = false;
    bool readOnly_ = false;
    bool visible_ = true;
    QString label_;
    int displayWidth_ = 0;
};

}  // namespace data
