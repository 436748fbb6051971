#pragma once
// Closing the main window asks every child window first and closes none until all have agreed, so a
// child that refuses leaves every window open. A window that may refuse (it holds unsaved changes)
// declares `Q_INVOKABLE bool closeQuery()`, which asks its own question and says whether it may close.
// Once all have agreed each window is marked as answered, and its own closing, which follows at once,
// does not ask again; when one refuses, nothing is marked and the answers given before are forgotten.

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace core {

inline constexpr char kCloseAnswered[] = "vkCloseAnswered";

// Whether `form` may close: its closeQuery's answer, or true for a window that never refuses.
inline bool mayClose(QWidget* form) {
    if (!form || form->metaObject()->indexOfMethod("closeQuery()") < 0)
        return true;
    bool agreed = true;
    QMetaObject::invokeMethod(form, "closeQuery", Qt::DirectConnection, Q_RETURN_ARG(bool, agreed));
    return agreed;
}

// Asks each form in turn, first to last; true when all agreed, each then marked as answered.
inline bool askAllMayClose(const QList<QPointer<QWidget>>& forms) {
    for (const QPointer<QWidget>& form : forms)
        if (form && !mayClose(form))
            return false;
    for (const QPointer<QWidget>& form : forms)
        if (form)
            form->setProperty(kCloseAnswered, true);
    return true;
}

// A window that stays open after all (its closing failed later) asks again next time.
inline void forgetCloseAnswer(QWidget* form) {
    if (form)
        form->setProperty(kCloseAnswered, false);
}

// True while the window's closing has been agreed by askAllMayClose.
inline bool closeAnswered(const QWidget* form) {
    return form && form->property(kCloseAnswered).toBool();
}

}  // namespace core
