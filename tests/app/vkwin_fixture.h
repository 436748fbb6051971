#pragma once
// The whole program as a technician meets it: the real main window on a new demonstration data
// directory (what `vkinit --demo` writes), logged in as the administrator. A test drives it by its menu
// commands and its windows' own buttons, and fails on any warning Qt would print on the terminal.

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <functional>
#include <memory>

#include "core/main_form.h"
#include "platform/data/table.h"
#include "tests/support/qt_warnings.h"

class VkwinFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Lets posted events and deferred deletes run, as the event loop would between two clicks.
    static void settle();

    // Triggers the main window's menu command of that object name, which must be enabled.
    void command(const char* name);

    // The window list as the Window menu shows it, without the "&n " prefixes.
    QStringList windowList();

    // The first child window holding a Form.
    template <class Form>
    Form* child() {
        for (QMdiSubWindow* sub : main_->mdiArea()->subWindowList())
            if (auto* form = qobject_cast<Form*>(sub->widget()))
                return form;
        return nullptr;
    }

    // The forms on screen: the main window's children and every window of its own but the main window.
    QSet<QWidget*> visibleWindows();

    // Closes what a case left open beyond `before`, the last opened first (closing a list may take its
    // detail windows), letting events run after each; `afterEach` sees each window once it was closed.
    void closeAllBut(const QSet<QWidget*>& before,
                     const std::function<void(const QPointer<QWidget>&)>& afterEach = {});

    // One field of the record of `table` whose `key` field holds `value`, read from the file.
    QVariant stored(const char* table, const char* key, const QString& value, const char* field);

    QTemporaryDir dir_;
    QString previous_;
    QtWarningCatcher warnings_;
    data::TTable tblStaf_;
    std::unique_ptr<TfrmMainForm> main_;
};
