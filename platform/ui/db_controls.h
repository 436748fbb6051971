#pragma once
// Data-aware controls: each shows one field of a data source's current record and writes the user's
// change back into it (putting the data set into edit first, which locks the record).

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

class QKeyEvent;

#include "platform/ui/date_edit.h"
#include "platform/ui/field_link.h"
#include "platform/ui/memo.h"

namespace ui {

// True for a key press that would change a text control's text.
bool changesText(QKeyEvent* event);

// The binding calls every data-aware control offers (a second base beside its widget class).
class DataAware {
public:
    explicit DataAware(QWidget* control) : link_(new FieldDataLink(control)) {}
    void setDataSource(data::TDataSource* source) { link_->setDataSource(source); }
    data::TDataSource* dataSource() const { return link_->dataSource(); }
    void setDataField(const QString& name) { link_->setDataField(name); }
    QString dataField() const { return link_->dataField(); }
    data::TField* field() const { return link_->field(); }
    FieldDataLink* dataLink() const { return link_; }

protected:
    FieldDataLink* link_;  // owned by the control
};

class TDBEdit : public QLineEdit, public DataAware {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Read-only text of a field.
class TDBText : public QLabel, public DataAware {
    Q_OBJECT
public:
    explicit TDBText(QWidget* parent = nullptr);
};

class TDBMemo : public TMemo, public DataAware {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget* parent = nullptr);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    bool loading_ = false;
};

class TDBCheckBox : public QCheckBox, public DataAware {
    Q_OBJECT
public:
    explicit TDBCheckBox(QWidget* parent = nullptr);

protected:
    void nextCheckState() override;
};

// A combo box whose text is the field's value; the list offers fixed choices.
class TDBComboBox : public QComboBox, public DataAware {
    Q_OBJECT
public:
    explicit TDBComboBox(QWidget* parent = nullptr);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TDBDateEdit : public TDateEdit, public DataAware {
    Q_OBJECT
public:
    explicit TDBDateEdit(QWidget* parent = nullptr);
};

}  // namespace ui
