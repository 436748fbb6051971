#include "platform/ui/memo.h"

#include <QKeyEvent>

namespace ui {

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
}

QString TMemo::toDisplay(const QString& stored) {
    QString shown = stored;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

QString TMemo::toStored(const QString& shown) {
    QString stored = shown;
    stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    stored.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    stored.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return stored;
}

void TMemo::setMemoText(const QString& stored) {
    setPlainText(toDisplay(stored));
}

QString TMemo::memoText() const {
    return toStored(toPlainText());
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        setOverwriteMode(!overwriteMode());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

}  // namespace ui
