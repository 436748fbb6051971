#include "platform/ui/lookup_combo.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>

#include "platform/data/errors.h"
#include "platform/data/short_date.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/message_box.h"

namespace ui {

TDBLookupComboPlus::TDBLookupComboPlus(QWidget* parent)
    : QComboBox(parent), link_(new FieldDataLink(this)), model_(new QStandardItemModel(this)) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);  // positioning is ours
    setModel(model_);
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
        takeValue(model_->item(row, std::max(0, int(display_.indexOf(lookupField_))))->text());
    });
}

void TDBLookupComboPlus::setLookupSource(data::TDataSource* source) {
    if (lookup_)
        disconnect(lookup_, nullptr, this, nullptr);
    lookup_ = source;
    if (lookup_)
        connect(lookup_, &data::TDataSource::layoutChange, this, &TDBLookupComboPlus::reloadList);
    reloadList();
}

void TDBLookupComboPlus::setLookupField(const QString& name) {
    lookupField_ = name.toUpper();
    if (display_.isEmpty() || !display_.contains(lookupField_))
        display_ = QStringList{lookupField_};
    reloadList();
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
    reloadList();
}

void TDBLookupComboPlus::reloadList() {
    const QString kept = currentText();
    loading_ = true;
    model_->clear();
    data::TTable* table = lookup_ ? lookup_->dataSet() : nullptr;
    if (table && table->active() && !lookupField_.isEmpty()) {
        QList<int> columns;
        for (const QString& name : display_) {
            const data::TField* f = table->findField(name);
            columns << (f ? f->index() : -1);
        }
        for (const quint32 recno : table->recordNumbers()) {
            const QVector<QVariant> values = table->recordValues(recno);
            QList<QStandardItem*> row;
            for (int c : columns) {
                QString text;
                if (c >= 0) {
                    const data::TField* f = table->field(c);
                    text = f->dataType() == data::TFieldType::ftDate
                               ? data::formatShortDate(values[c].toDate())
                               : values[c].toString();
                }
                auto* item = new QStandardItem(text);
                item->setData(recno, Qt::UserRole);
                row << item;
            }
            model_->appendRow(row);
        }
    }
    setModelColumn(std::max(0, int(display_.indexOf(lookupField_))));
    setCurrentIndex(-1);
    setEditText(kept);
    loading_ = false;
}

int TDBLookupComboPlus::rowOf(const QString& value, bool prefix) const {
    const int column = std::max(0, int(display_.indexOf(lookupField_)));
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QString item = model_->item(row, column)->text();
        if (prefix ? item.startsWith(value, Qt::CaseInsensitive)
                   : item.compare(value, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

bool TDBLookupComboPlus::inList(const QString& value) const {
    return rowOf(value, false) >= 0;
}

void TDBLookupComboPlus::setText(const QString& text) {
    loading_ = true;
    const int row = rowOf(text, false);
    setCurrentIndex(row);
    setEditText(text);
    accepted_ = text;
    loading_ = false;
}

void TDBLookupComboPlus::positionOn(const QString& typed) {
    if (typed.isEmpty())
        return;
    const int row = rowOf(typed, true);
    if (row < 0)
        return;
    // Show where the typed text leads without replacing what was typed.
    if (view())
        view()->setCurrentIndex(model_->index(row, modelColumn()));
    data::TTable* table = lookup_ ? lookup_->dataSet() : nullptr;
    const quint32 recno = model_->item(row, 0)->data(Qt::UserRole).toUInt();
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
    const int row = rowOf(typed, false);
    if (row >= 0) {
        // Take the list's spelling of the value.
        takeValue(model_->item(row, modelColumn())->text());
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
            takeValue(model_->item(current.row(), modelColumn())->text());
        return;
    }
    QComboBox::keyPressEvent(event);
}

}  // namespace ui
