#include "platform/ui/db_controls.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/data/table.h"

namespace ui {

bool changesText(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut))
        return true;
    return !event->text().isEmpty() && event->text().at(0).isPrint() &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// ---------------------------------------------------------------- edit

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent), DataAware(this) {
    link_->showValue = [this] {
        data::TField* f = link_->field();
        const int limit =
            f && f->dataType() == data::TFieldType::ftString && f->size() > 0 ? f->size() : 32767;
        if (maxLength() != limit)
            setMaxLength(limit);  // setting it re-sets the text
        // Only a different value replaces the text, so the user's selection survives a re-read.
        const QString shown = f ? f->asString() : QString();
        if (text() != shown)
            setText(shown);
        setReadOnly(f && (f->readOnly() || f->dataSet()->readOnly()));
    };
    link_->writeValue = [this] { link_->field()->setAsString(text()); };
    connect(this, &QLineEdit::textEdited, this, [this] { link_->markModified(); });
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
    // Escape puts back the stored value when the text differs from it; a text typed back to what is
    // stored has nothing to put back, and the key goes on to the window (its Cancel).
    if (event->key() == Qt::Key_Escape && link_->isModified()) {
        link_->clearModified();
        const data::TField* f = link_->field();
        if (f && text() != f->asString()) {
            if (link_->showValue)
                link_->showValue();
            return;
        }
    }
    if (changesText(event) && !link_->beginChange())
        return;
    QLineEdit::keyPressEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    link_->commit();
}

// ---------------------------------------------------------------- text

TDBText::TDBText(QWidget* parent) : QLabel(parent), DataAware(this) {
    link_->showValue = [this] {
        data::TField* f = link_->field();
        setText(f ? f->asString() : QString());
    };
}

// ---------------------------------------------------------------- memo

TDBMemo::TDBMemo(QWidget* parent) : TMemo(parent), DataAware(this) {
    link_->showValue = [this] {
        data::TField* f = link_->field();
        const QString stored = f ? f->asString() : QString();
        if (toDisplay(stored) == toPlainText())
            return;
        loading_ = true;
        setMemoText(stored);
        loading_ = false;
    };
    link_->writeValue = [this] { link_->field()->setAsString(memoText()); };
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!loading_)
            link_->markModified();
    });
}

void TDBMemo::keyPressEvent(QKeyEvent* event) {
    const bool newline = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if ((changesText(event) || newline) && !link_->beginChange())
        return;
    TMemo::keyPressEvent(event);
}

void TDBMemo::insertFromMimeData(const QMimeData* source) {
    if (!link_->beginChange())
        return;
    TMemo::insertFromMimeData(source);
}

void TDBMemo::focusOutEvent(QFocusEvent* event) {
    TMemo::focusOutEvent(event);
    link_->commit();
}

// ---------------------------------------------------------------- check box

TDBCheckBox::TDBCheckBox(QWidget* parent) : QCheckBox(parent), DataAware(this) {
    link_->showValue = [this] {
        data::TField* f = link_->field();
        setChecked(f && f->asBoolean());
    };
    link_->writeValue = [this] { link_->field()->setAsBoolean(isChecked()); };
}

void TDBCheckBox::nextCheckState() {
    if (!link_->beginChange())
        return;
    QCheckBox::nextCheckState();
    link_->markModified();
    link_->commit();
}

// ---------------------------------------------------------------- combo box

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent), DataAware(this) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    link_->showValue = [this] {
        data::TField* f = link_->field();
        const QString shown = f ? f->asString() : QString();
        if (currentText() != shown)
            setCurrentText(shown);
    };
    link_->writeValue = [this] { link_->field()->setAsString(currentText()); };
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { link_->markModified(); });
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] {
        if (!link_->beginChange()) {
            if (link_->showValue)
                link_->showValue();
            return;
        }
        link_->markModified();
        link_->commit();
    });
}

bool TDBComboBox::eventFilter(QObject* watched, QEvent* event) {
    // The data set goes into edit before the key changes the text, as in an edit.
    if (watched == lineEdit() && event->type() == QEvent::KeyPress &&
        changesText(static_cast<QKeyEvent*>(event)) && !link_->beginChange())
        return true;
    return QComboBox::eventFilter(watched, event);
}

void TDBComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    link_->commit();
}

// ---------------------------------------------------------------- date edit

TDBDateEdit::TDBDateEdit(QWidget* parent) : TDateEdit(parent), DataAware(this) {
    link_->showValue = [this] {
        data::TField* f = link_->field();
        setDate(f ? f->asDate() : QDate());
    };
    link_->writeValue = [this] { link_->field()->setAsDate(date()); };
    connect(this, &TDateEdit::userChangedDate, this, [this] {
        if (!link_->beginChange()) {
            if (link_->showValue)
                link_->showValue();
            return;
        }
        link_->markModified();
        link_->commit();
    });
}

}  // namespace ui
