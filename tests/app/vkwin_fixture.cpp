/*
 * Builds, for each test, a demonstration data directory in a temporary directory, makes it the
 * current directory and opens the real main window on it, logged in as ADMIN. TearDown undoes both
 * and fails the test on any caught warning that isOffscreenNoise does not pass over. Between the
 * two, the helpers let a test trigger menu commands, read the Window menu, list and close the
 * windows it opened, and read one stored field straight from a table file.
 */
#include "tests/app/vkwin_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>

#include "app/vkwin/vkwin_main_window.h"
#include "core/new_data_directory.h"
#include "core/startup.h"
#include "platform/data/field.h"

namespace {

// What only the offscreen platform says; a real display never does.
bool isOffscreenNoise(const QString& warning) {
    // "This plugin does not support propagateSizeHints()", "raise()", "grabbing the keyboard" (a menu).
    return warning.startsWith(QStringLiteral("This plugin does not support"));
}

}  // namespace

// Each step needs the one before: the directory is written before prepareToStart reads it, and the
// window is exposed before FormActivate. previous_ is saved before the current directory changes
// so TearDown can restore it. A failed ASSERT ends SetUp at that step.
void VkwinFixture::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    previous_ = QDir::currentPath();
    core::NewDataDirectoryOptions options;
    options.administrator.login = QStringLiteral("ADMIN");
    options.administrator.password = QStringLiteral("secret");
    options.demo = true;
    core::createDataDirectory(dir_.path().toStdString(), options);
    QDir::setCurrent(dir_.path());
    ASSERT_TRUE(vkwin::prepareToStart(core::withTrailingSeparator(dir_.path())));
    main_ = vkwin::makeMainWindow(tblStaf_, {QStringLiteral("ADMIN"), QStringLiteral("secret")});
    main_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
    main_->FormActivate();
    ASSERT_NE(main_->accessControl(), nullptr);
    settle();
}

void VkwinFixture::TearDown() {
    if (main_) {
        main_->close();
        settle();
        // The window is closed and its deferred deletes are run before its data modules are freed.
        vkwin::freeDataModules(*main_);
        main_.reset();
    }
    QDir::setCurrent(previous_);
    QStringList seen;
    for (const QString& w : warnings_.warnings())
        if (!isOffscreenNoise(w))
            seen << w;
    EXPECT_TRUE(seen.isEmpty()) << seen.join(QLatin1Char('\n')).toStdString();
}

// The first wait runs queued events and timers. Deferred deletes are then sent by hand, and the
// second wait handles whatever those deletions posted.
void VkwinFixture::settle() {
    QTest::qWait(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(1);
}

void VkwinFixture::command(const char* name) {
    QAction* item = main_->action(QString::fromLatin1(name));
    // A failed ASSERT returns from command, so a missing or disabled command is never triggered.
    ASSERT_NE(item, nullptr) << name;
    ASSERT_TRUE(item->isEnabled()) << name;
    item->trigger();
    settle();
}

QStringList VkwinFixture::windowList() {
    QMenu* window = main_->findChild<QMenu*>(QStringLiteral("WindowMenu"));
    // Emitting aboutToShow runs whatever opening the menu would run before its entries are read.
    // Only checkable entries are kept, and "&2 Orders" becomes "Orders".
    emit window->aboutToShow();
    QStringList entries;
    for (QAction* a : window->actions())
        if (a->isCheckable())
            entries << a->text().section(QLatin1Char(' '), 1);
    return entries;
}

QVariant VkwinFixture::stored(const char* table, const char* key, const QString& value, const char* field) {
    data::TTable t;
    t.setDatabaseName(dir_.path());
    t.setTableName(QString::fromLatin1(table));
    t.setReadOnly(true);
    t.open();
    // Scans from the first record, and the first record whose trimmed key equals value wins. When
    // no record matches, the returned text names the value so that a failed comparison shows it.
    for (t.first(); !t.eof(); t.next())
        if (t.fieldByName(QString::fromLatin1(key))->asString().trimmed() == value)
            return t.fieldByName(QString::fromLatin1(field))->value();
    return QStringLiteral("<no record %1>").arg(value);
}

QSet<QWidget*> VkwinFixture::visibleWindows() {
    QSet<QWidget*> windows;
    for (QMdiSubWindow* sub : main_->mdiArea()->subWindowList())
        if (sub->widget())
            windows << sub->widget();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != main_.get() && !w->inherits("QMenu"))
            windows << w;
    return windows;
}

void VkwinFixture::closeAllBut(const QSet<QWidget*>& before,
                               const std::function<void(const QPointer<QWidget>&)>& afterEach) {
    const QSet<QWidget*> left = visibleWindows() - before;
    QList<QPointer<QWidget>> opened;
    // Child windows are prepended in creation order, so the newest comes first; windows of their
    // own follow. A QPointer becomes null when closing an earlier window deletes this one, and
    // that window is skipped.
    for (QMdiSubWindow* sub : main_->mdiArea()->subWindowList(QMdiArea::CreationOrder))
        if (left.contains(sub->widget()))
            opened.prepend(sub->widget());
    for (QWidget* w : left)
        if (!qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            opened << w;
    for (const QPointer<QWidget>& window : opened) {
        if (!window)
            continue;
        // A child window is closed through its QMdiSubWindow frame, as that frame's close box
        // would close it.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
            sub->close();
        else
            window->close();
        settle();
        if (afterEach)
            afterEach(window);
    }
}
