#pragma once
// Closing the main window asks every window first and closes none until all have agreed, so a window
// that refuses leaves every window open. A window that may refuse (it holds unsaved changes, or work
// that must not stop halfway) declares `Q_INVOKABLE bool closeQuery()`, which asks its own question
// and says whether it may close. Each child window is brought to the front before it is asked, so the
// user sees which window the question is about.
// Once all have agreed each window is marked as answered, and its own closing, which follows at once,
// does not ask again; when one refuses, nothing is marked and the answers given before are forgotten.

#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "platform/ui/message_box.h"

namespace core {

inline constexpr char kCloseAnswered[] = "vkCloseAnswered";

// Whether `form` may close: its closeQuery's answer, or true for a window that never refuses.
inline bool mayClose(QWidget* form) {
    if (!form || form->metaObject()->indexOfMethod("closeQuery()") < 0)
        return true;
    if (auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        if (QMdiArea* area = frame->mdiArea())
            area->setActiveSubWindow(frame);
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

// The closeQuery of a window holding unsaved changes: "Save the changes to <what>?" Yes runs `save`
// (true when it stored everything; it told the user why not otherwise), No lets the changes go with
// the close, Cancel keeps the window open.
inline bool askToSaveChanges(QWidget* window, const QString& what, const std::function<bool()>& save) {
    switch (ui::askConfirmation(QStringLiteral("Save the changes to %1?").arg(what),
                                ui::mbYes | ui::mbNo | ui::mbCancel, {}, window, ui::mbYes)) {
        case ui::mbYes:
            return save();
        case ui::mbNo:
            return true;
        default:
            return false;
    }
}

}  // namespace core
