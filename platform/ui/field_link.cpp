#include "platform/ui/field_link.h"

#include <QWidget>

#include "platform/data/errors.h"
#include "platform/ui/message_box.h"

namespace ui {

FieldDataLink::FieldDataLink(QWidget* control) : QObject(control), control_(control) {}

void FieldDataLink::setDataSource(data::TDataSource* source) {
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &data::TDataSource::dataChange, this, [this](data::TField* f) { refresh(f); });
        connect(source_, &data::TDataSource::layoutChange, this, [this] { refresh(nullptr); });
        connect(source_, &data::TDataSource::updateData, this, [this] {
            if (modified_ && !commit() && dataSet())
                dataSet()->refuseUpdate();
        });
    }
    refresh(nullptr);
}

void FieldDataLink::setDataField(const QString& name) {
    fieldName_ = name;
    refresh(nullptr);
}

data::TField* FieldDataLink::field() const {
    data::TTable* table = dataSet();
    if (!table || !table->active() || fieldName_.isEmpty())
        return nullptr;
    return table->findField(fieldName_);
}

bool FieldDataLink::editing() const {
    const auto state = source_ ? source_->state() : data::TDataSetState::dsInactive;
    return state == data::TDataSetState::dsEdit || state == data::TDataSetState::dsInsert;
}

void FieldDataLink::refresh(data::TField* changed) {
    if (writing_)
        return;
    data::TField* f = field();
    if (changed && changed != f)
        return;
    modified_ = false;
    if (showValue)
        showValue();
}

bool FieldDataLink::beginChange() {
    // A control bound to nothing works on its own.
    if (!source_ || fieldName_.isEmpty())
        return !readOnly_;
    data::TField* f = field();
    if (!f || readOnly_ || f->readOnly() || f->dataSet()->readOnly())
        return false;
    if (editing())
        return true;
    if (!source_->autoEdit())
        return false;
    try {
        if (!dataSet()->tryEdit()) {
            showWarning(QString::fromLatin1(data::kRecordInUse), {}, control_);
            refresh(nullptr);
            return false;
        }
    } catch (const xbase::Error& e) {
        showError(QString::fromStdString(e.what()), {}, control_);
        refresh(nullptr);
        return false;
    }
    return true;
}

bool FieldDataLink::commit() {
    if (!modified_)
        return true;
    data::TField* f = field();
    if (!f || !writeValue)
        return true;
    if (!editing() && !beginChange())
        return false;
    writing_ = true;
    try {
        writeValue();
    } catch (const xbase::Error& e) {
        writing_ = false;
        showError(QString::fromStdString(e.what()), {}, control_);
        control_->setFocus();
        return false;
    }
    writing_ = false;
    modified_ = false;
    return true;
}

}  // namespace ui
