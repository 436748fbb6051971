#include "platform/ui/lookup_combo.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

#include "platform/data/errors.h"
#include "platform/data/record_membership.h"
#include "platform/data/table.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/grid.h"
#include "platform/ui/message_box.h"

namespace ui {

TDBLookupComboPlus::TDBLookupComboPlus(QWidget* parent)
    : QComboBox(parent), link_(new FieldDataLink(this)), model_(new TableModel(this)) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);  // positioning is ours
    setModel(model_);
    // The list is reset whenever its window is laid anew (a seek far down the list) or the lookup table
    // changes, and a reset empties the box: what the user typed, and where, must survive it.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        kept_.text = currentText();
        kept_.cursor = lineEdit()->cursorPosition();
        kept_.current = model_->recnoAt(currentIndex());
        kept_.loading = loading_;
        loading_ = true;
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        setCurrentIndex(kept_.current ? model_->rowOf(kept_.current) : -1);
        setEditText(kept_.text);
        lineEdit()->setCursorPosition(kept_.cursor);
        loading_ = kept_.loading;
    });
    link_->showValue = [this] {
        const auto* f = link_->field();
        const QString shown = f ? f->asString() : QString();
        if (currentText() != shown)
            setText(shown);
        else
            accepted_ = shown;
    };
    link_->writeValue = [this] { link_->field()->setAsString(currentText()); };
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& typed) {
        refused_.clear();
        if (link_->field())
            link_->markModified();
        positionOn(typed);
    });
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int row) {
        if (loading_ || row < 0)
            return;
        if (link_->field()) {
            if (!link_->beginChange()) {
                if (link_->showValue)
                    link_->showValue();
                return;
            }
            link_->markModified();
        }
        takeValue(textAt(row));
    });
}

void TDBLookupComboPlus::setLookupSource(data::TDataSource* source) {
    lookup_ = source;
    relist();
}

void TDBLookupComboPlus::setLookupField(const QString& name) {
    lookupField_ = name.toUpper();
    if (display_.isEmpty() || !display_.contains(lookupField_))
        display_ = QStringList{lookupField_};
    relist();
}

void TDBLookupComboPlus::setLookupDisplay(const QString& fieldList) {
    display_.clear();
    for (const QString& part : fieldList.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        display_ << part.trimmed().toUpper();
    if (!lookupField_.isEmpty() && !display_.contains(lookupField_))
        display_.prepend(lookupField_);
    if (display_.size() > 1) {
        auto* view = new QTableView(this);
        view->horizontalHeader()->hide();
        view->verticalHeader()->hide();
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setShowGrid(false);
        setView(view);
    }
    relist();
}

void TDBLookupComboPlus::relist() {
    // The model follows the lookup table's changes itself; it is given the table only once it knows
    // the columns, so that setting the box up reads the first page once.
    model_->setDataSource(nullptr);
    model_->setColumns(display_);
    if (lookup_ && !lookupField_.isEmpty())
        model_->setDataSource(lookup_);
    // A new column makes the box show the current row's text in it: the text shown stays.
    const QString shown = currentText();
    const bool was = loading_;
    loading_ = true;
    setModelColumn(lookupColumn());
    setEditText(shown);
    loading_ = was;
}

void TDBLookupComboPlus::reloadList() {
    model_->reload();
}

int TDBLookupComboPlus::lookupColumn() const {
    return std::max(0, int(model_->columns().indexOf(lookupField_)));
}

QString TDBLookupComboPlus::textAt(int row) const {
    return model_->index(row, lookupColumn()).data().toString();
}

QString TDBLookupComboPlus::listedText(quint32 recno) const {
    data::TTable* table = lookup_ ? lookup_->dataSet() : nullptr;
    const data::TField* f = table ? table->findField(lookupField_) : nullptr;
    if (!f)
        return {};
    try {
        return displayText(*f, table->recordValues(recno).value(f->index()));
    } catch (const xbase::Error&) {
        return {};  // removed by another user meanwhile
    }
}

quint32 TDBLookupComboPlus::recordOf(const QString& value, bool prefix) const {
    data::TTable* table = lookup_ ? lookup_->dataSet() : nullptr;
    const data::TField* f = table && table->active() ? table->findField(lookupField_) : nullptr;
    if (!f || value.isEmpty())
        return 0;
    const auto matches = [&](quint32 recno) {
        const QString item = listedText(recno);
        return prefix ? item.startsWith(value, Qt::CaseInsensitive)
                      : item.compare(value, Qt::CaseInsensitive) == 0;
    };
    try {
        const bool number =
            f->dataType() == data::TFieldType::ftFloat || f->dataType() == data::TFieldType::ftSmallint;
        const QString tag = f->dataType() == data::TFieldType::ftString || number
                                ? data::tagOver(*table, lookupField_)
                                : QString();
        if (!tag.isEmpty()) {
            QVariant key = value;
            if (number) {
                bool ok = false;
                key = value.trimmed().toDouble(&ok);
                if (!ok)
                    return 0;
            }
            // The nearest key at or after the typed text is the first that can start with it.
            const quint32 recno = data::keyRecord(*table, tag, key, prefix);
            return recno && matches(recno) ? recno : 0;
        }
        // No tag on the field: the list is walked in its order (code tables of a few rows).
        quint32 after = 0;
        for (;;) {
            const QVector<quint32> page = data::listedAfter(*table, after, TableModel::kPageRows);
            for (const quint32 recno : page)
                if (matches(recno))
                    return recno;
            if (page.size() < TableModel::kPageRows)
                return 0;
            after = page.last();
        }
    } catch (const xbase::Error&) {
        return 0;
    }
}

bool TDBLookupComboPlus::inList(const QString& value) const {
    return recordOf(value, false) != 0;
}

quint32 TDBLookupComboPlus::recordOfValue(const QString& value) const {
    const int row = currentIndex();
    if (row >= 0 && textAt(row).compare(value, Qt::CaseInsensitive) == 0)
        return model_->recnoAt(row);
    return value.trimmed().isEmpty() ? 0 : recordOf(value.trimmed(), false);
}

void TDBLookupComboPlus::setText(const QString& text) {
    loading_ = true;
    // Only a row already read is made current: showing a value must not read the list. The popup lays
    // the list around the value when it opens.
    const quint32 recno = recordOf(text, false);
    setCurrentIndex(recno ? model_->rowOf(recno) : -1);
    setEditText(text);
    accepted_ = text;
    loading_ = false;
}

void TDBLookupComboPlus::showPopup() {
    const QString shown = currentText();
    quint32 recno = recordOf(shown, false);
    if (!recno)
        recno = recordOf(shown, true);
    if (recno) {
        const int row = model_->rowFor(recno);
        loading_ = true;
        setCurrentIndex(row);
        setEditText(shown);
        loading_ = false;
    }
    QComboBox::showPopup();
    // Opening the list does not take its spelling over what was typed.
    if (currentText() != shown) {
        loading_ = true;
        setEditText(shown);
        loading_ = false;
    }
}

void TDBLookupComboPlus::positionOn(const QString& typed) {
    if (typed.isEmpty())
        return;
    const quint32 recno = recordOf(typed, true);
    if (!recno)
        return;
    // Show where the typed text leads without replacing what was typed; a closed list is laid around
    // the value when it opens.
    if (view() && view()->isVisible()) {
        const int row = model_->rowFor(recno);
        if (row >= 0)
            view()->setCurrentIndex(model_->index(row, modelColumn()));
    }
    data::TTable* table = lookup_ ? lookup_->dataSet() : nullptr;
    if (table && table->active() && table->state() == data::TDataSetState::dsBrowse &&
        table->recNo() != recno)
        table->gotoRecord(recno);
}

void TDBLookupComboPlus::takeValue(const QString& value) {
    loading_ = true;
    setEditText(value);
    loading_ = false;
    accepted_ = value;
    positionOn(value);
    if (link_->field()) {
        link_->markModified();
        link_->commit();
    }
    emit valueChosen(value);
}

bool TDBLookupComboPlus::addToList(const QString& value) {
    if (addValue)
        return addValue(value);
    data::TTable* table = lookup_ ? lookup_->dataSet() : nullptr;
    if (!table || !table->active())
        return false;
    try {
        table->append();
        table->fieldByName(lookupField_)->setAsString(value);
        table->post();
    } catch (const data::Abort&) {
        if (table->state() != data::TDataSetState::dsBrowse)
            table->cancel();
        return false;
    } catch (const xbase::Error& e) {
        if (table->state() != data::TDataSetState::dsBrowse)
            table->cancel();
        showError(QString::fromStdString(e.what()), {}, this);
        return false;
    }
    return true;
}

bool TDBLookupComboPlus::validate() {
    if (validating_)
        return true;
    const QString typed = currentText().trimmed();
    if (typed == accepted_.trimmed())
        return true;
    if (typed.isEmpty() || !checkNotInList_) {
        takeValue(currentText());
        return true;
    }
    if (keepRefusedText_ && typed == refused_)
        return false;  // already answered: leaving the box again does not ask twice
    if (const quint32 recno = recordOf(typed, false)) {
        // Take the list's spelling of the value.
        takeValue(listedText(recno));
        return true;
    }
    validating_ = true;
    const MsgButton answer = askConfirmation(prompt_, mbYes | mbNo, {}, this);
    bool added = false;
    if (answer == mbYes) {
        added = addToList(typed);
        if (added)
            reloadList();
    }
    validating_ = false;
    if (added) {
        takeValue(typed);
        return true;
    }
    if (keepRefusedText_) {
        // The text stays for the user to correct; the field keeps its value, and a post must not
        // write the refused text either.
        refused_ = typed;
        link_->clearModified();
        return false;
    }
    // Refused: the previous value comes back.
    loading_ = true;
    setEditText(accepted_);
    loading_ = false;
    if (link_->field() && link_->showValue)
        link_->showValue();
    return false;
}

bool TDBLookupComboPlus::eventFilter(QObject* watched, QEvent* event) {
    // A bound box puts the data set into edit before the key changes the text.
    if (watched == lineEdit() && event->type() == QEvent::KeyPress && link_->field() &&
        changesText(static_cast<QKeyEvent*>(event)) && !link_->beginChange())
        return true;
    return QComboBox::eventFilter(watched, event);
}

void TDBLookupComboPlus::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        refused_.clear();  // entering the box again: leaving it asks again
}

void TDBLookupComboPlus::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    // A popup of our own takes the focus for a moment; that is not leaving the box.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    validate();
}

void TDBLookupComboPlus::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && view() && view()->isVisible()) {
        const QModelIndex current = view()->currentIndex();
        hidePopup();
        if (current.isValid())
            takeValue(textAt(current.row()));
        return;
    }
    QComboBox::keyPressEvent(event);
}

}  // namespace ui
