#pragma once
// TDBLookupComboPlus: a combo box whose list comes from a table (the lookup source). It positions the list
// and the lookup table on the first entry that starts with what the user types. A value that is not in
// the list is not taken silently: when the user leaves the box the user is asked whether to add it, and
// Yes appends a lookup record holding only that value; No puts the previous value back, or, where the
// window keeps refused text, leaves the typed text in the box (the field keeps its value).
//
// It may be bound to a field (DataSource/DataField) or used on its own, as filter dialogs do.
//
// The list is read as the grids read theirs (a TableModel): a page of the lookup table at a time as the
// list is scrolled, so a box over a table of twenty thousand workstations costs what it shows. A value
// typed or shown is found by a seek in the lookup table's tag on the lookup field (UPPER(field) for
// text), and the list is laid around the record found when it is shown; only a lookup field without
// such a tag (short code tables) is looked for by walking the list in its order.

#include <QComboBox>
#include <QPointer>
#include <functional>

#include "platform/data/data_source.h"
#include "platform/ui/field_link.h"

namespace ui {

class TableModel;

class TDBLookupComboPlus : public QComboBox {
    Q_OBJECT
public:
    explicit TDBLookupComboPlus(QWidget* parent = nullptr);

    void setDataSource(data::TDataSource* source) { link_->setDataSource(source); }
    data::TDataSource* dataSource() const { return link_->dataSource(); }
    void setDataField(const QString& name) { link_->setDataField(name); }
    QString dataField() const { return link_->dataField(); }
    FieldDataLink* dataLink() const { return link_; }

    // The table the list comes from, the field whose value is chosen, and the fields the list shows
    // ("DEPT_NUM;DEPT"); by default only the lookup field.
    void setLookupSource(data::TDataSource* source);
    data::TDataSource* lookupSource() const { return lookup_; }
    void setLookupField(const QString& name);
    QString lookupField() const { return lookupField_; }
    void setLookupDisplay(const QString& fieldList);

    // The question asked for a value that is not in the list.
    void setNotInListPrompt(const QString& text) { prompt_ = text; }
    QString notInListPrompt() const { return prompt_; }
    // Off: values not in the list are taken as typed, without a question.
    void setCheckNotInList(bool on) { checkNotInList_ = on; }
    // On: No leaves the typed text in the box for the user to correct; the field is not changed, and
    // the box does not ask again about the same text until it is entered again or edited.
    void setKeepRefusedText(bool on) { keepRefusedText_ = on; }
    // Replaces the standard adding of a new value (append, set the lookup field, post). Returns true
    // when the value was added.
    std::function<bool(const QString& value)> addValue;

    QString text() const { return currentText(); }
    void setText(const QString& text);
    // Reads the lookup table again (after it changed elsewhere).
    void reloadList();
    // True when `value` is in the list (compared without regard to case).
    bool inList(const QString& value) const;
    // The lookup record of a value settled on: the row chosen when it shows the value, else the first
    // record whose lookup field shows it (compared without regard to case); 0 when there is none.
    quint32 recordOfValue(const QString& value) const;
    // Settles the typed value: asks for values not in the list. False when the value was refused.
    bool validate();
    // Lays the list around the value shown before it opens.
    void showPopup() override;

signals:
    // The user settled on a value (chosen from the list, typed and accepted, or added).
    void valueChosen(const QString& value);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void positionOn(const QString& typed);
    void takeValue(const QString& value);
    bool addToList(const QString& value);
    // The lookup record whose lookup field shows `value` (prefix: starts with it), compared without
    // regard to case; the first in key order, or in list order where the field has no tag. 0 when none.
    quint32 recordOf(const QString& value, bool prefix) const;
    // The lookup field of a record as the list shows it.
    QString listedText(quint32 recno) const;
    QString textAt(int row) const;
    int lookupColumn() const;
    void relist();

    FieldDataLink* link_;
    QPointer<data::TDataSource> lookup_;
    QString lookupField_;
    QStringList display_;
    TableModel* model_;
    QString prompt_ = QStringLiteral("This Item is not part of your file\nDo you wish to add it?");
    QString accepted_;  // the last value settled on
    QString refused_;   // typed text the user declined to add, kept in the box
    bool checkNotInList_ = true;
    bool keepRefusedText_ = false;
    bool validating_ = false;
    bool loading_ = false;
    // What a reset of the list (a new page window, a reload) must not take from the box.
    struct Kept {
        QString text;
        int cursor = 0;
        quint32 current = 0;
        bool loading = false;
    } kept_;
};

}  // namespace ui
