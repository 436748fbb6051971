#include "core/currency_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <charconv>
#include <string>

#include "core/format_float.h"

namespace core {

TCurrencyEdit::TCurrencyEdit(QWidget* owner)
    : QLineEdit(owner), displayFormat_(QStringLiteral("$,0.00;($,0.00)")) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    resize(121, 25);
    formatText();
}

void TCurrencyEdit::setSuppressZero(bool on) {
    if (suppressZero_ == on)
        return;
    suppressZero_ = on;
    formatText();
}

void TCurrencyEdit::setDisplayFormat(const QString& format) {
    if (displayFormat_ == format)
        return;
    displayFormat_ = format;
    formatText();
}

void TCurrencyEdit::setValue(double value) {
    if (value_ == value)
        return;
    value_ = value;
    formatText();
}

void TCurrencyEdit::formatText() {
    setText(suppressZero_ && value_ == 0 ? QString() : FormatFloat(displayFormat_, value_));
}

QString TCurrencyEdit::editText(const QString& text, bool keepSign) {
    QString reduced;
    for (QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'.')
            reduced += c;
    }
    if (keepSign && !reduced.isEmpty())
        reduced.prepend(u'-');
    return reduced;
}

double TCurrencyEdit::readValue(const QString& text) {
    const std::string bytes = text.toStdString();
    if (bytes.empty())
        return 0;
    double value = 0;
    const auto [end, error] =
        std::from_chars(bytes.data(), bytes.data() + bytes.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != bytes.data() + bytes.size())
        return 0;
    return value;
}

void TCurrencyEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    setText(editText(text(), value_ < 0));
    selectAll();
}

void TCurrencyEdit::focusOutEvent(QFocusEvent* event) {
    // A minus typed in front of the number makes it negative; anywhere else it is dropped.
    const bool negative = text().trimmed().startsWith(u'-');
    const QString edited = editText(text(), false);
    double typed = readValue(edited);
    if (negative)
        typed = -typed;
    value_ = typed;
    formatText();
    QLineEdit::focusOutEvent(event);
    emit exited();
}

void TCurrencyEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    // Shortcuts (copy, paste, select all) and keys without a character (arrows, Delete, Enter)
    // pass; of the characters only digits, the decimal point, the minus sign, Backspace and DEL.
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (!shortcut && typed.size() == 1) {
        const QChar c = typed[0];
        const bool allowed = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'\b' ||
                             c == QChar(127) || c == u'\r' || c == u'\n' || c == u'\t' || c == QChar(27);
        if (!allowed) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace core
