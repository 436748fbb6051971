#pragma once
// TDataSource: what data-aware controls attach to. It passes the data set's notifications on while it
// is enabled, so a form can switch a whole group of controls off at once.

#include <QObject>
#include <QPointer>

#include "platform/data/table.h"

namespace data {

class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr) : QObject(parent) {}
    TDataSource(TTable* table, QObject* parent) : QObject(parent) { setDataSet(table); }

    TTable* dataSet() const { return table_; }
    void setDataSet(TTable* table) {
        if (table_)
            disconnect(table_, nullptr, this, nullptr);
        table_ = table;
        if (table_) {
            connect(table_, &TTable::dataChanged, this, [this](TField* f) {
                if (enabled_)
                    emit dataChange(f);
            });
            connect(table_, &TTable::stateChanged, this, [this] {
                if (enabled_)
                    emit stateChange();
            });
            connect(table_, &TTable::layoutChanged, this, [this] {
                if (enabled_)
                    emit layoutChange();
            });
            connect(table_, &TTable::updateRecordRequested, this, [this] {
                if (enabled_)
                    emit updateData();
            });
        }
        emit layoutChange();
    }
    bool enabled() const { return enabled_; }
    void setEnabled(bool on) {
        enabled_ = on;
        if (on) {
            emit layoutChange();
            emit dataChange(nullptr);
        }
    }
    // Controls put the data set into edit when the user starts typing.
    bool autoEdit() const { return autoEdit_; }
    void setAutoEdit(bool on) { autoEdit_ = on; }

    TDataSetState state() const { return table_ ? table_->state() : TDataSetState::dsInactive; }

signals:
    void dataChange(data::TField* field);
    void stateChange();
    void layoutChange();
    void updateData();

private:
    QPointer<TTable> table_;
    bool enabled_ = true;
    bool autoEdit_ = true;
};

}  // namespace data
