#pragma once
// The tie between one data-aware control and one field of a data source. It tells the control when to
// show the field again, puts the data set into edit when the user starts changing the value (reporting a
// refused record lock), and asks the control for its value when the record is about to be posted.

#include <QObject>
#include <QPointer>
#include <functional>

#include "platform/data/data_source.h"

class QWidget;

namespace ui {

class FieldDataLink : public QObject {
    Q_OBJECT
public:
    explicit FieldDataLink(QWidget* control);

    data::TDataSource* dataSource() const { return source_; }
    void setDataSource(data::TDataSource* source);
    QString dataField() const { return fieldName_; }
    void setDataField(const QString& name);

    // The bound field, or nullptr while the data set is closed or the name unknown.
    data::TField* field() const;
    data::TTable* dataSet() const { return source_ ? source_->dataSet() : nullptr; }
    bool editing() const;
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool on) { readOnly_ = on; }

    // The user is about to change the value: puts the data set into edit (when the source allows it).
    // False when it cannot be edited; a refused lock has been reported and the control shown again.
    // A control bound to no field may always change.
    bool beginChange();
    // The control holds a value the field does not have yet.
    void markModified() { modified_ = true; }
    bool isModified() const { return modified_; }
    // The control's value is not to be written (the user declined it).
    void clearModified() { modified_ = false; }
    // Writes the control's value now (focus leaves, or the record is being posted). A value the field
    // refuses is reported and the control keeps focus; returns false then.
    bool commit();

    std::function<void()> showValue;   // the control shows field()'s value
    std::function<void()> writeValue;  // the control writes its value into field()

private:
    void refresh(data::TField* changed);

    QWidget* control_;
    QPointer<data::TDataSource> source_;
    QString fieldName_;
    bool modified_ = false;
    bool writing_ = false;
    bool readOnly_ = false;
};

}  // namespace ui
