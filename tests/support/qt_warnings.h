#pragma once
// Collects the warnings Qt raises while it lives (a frame activated that is no longer in the area, a
// layout that cannot fit, a connection to nothing), so a test can fail on what a user's terminal would
// show. Every message still reaches the handler that was there before.

#include <QStringList>
#include <QtMessageHandler>

class QtWarningCatcher {
public:
    QtWarningCatcher();
    ~QtWarningCatcher();
    QtWarningCatcher(const QtWarningCatcher&) = delete;
    QtWarningCatcher& operator=(const QtWarningCatcher&) = delete;

    // Warnings, criticals and fatals seen so far, oldest first.
    const QStringList& warnings() const { return warnings_; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QStringList warnings_;
    QtMessageHandler previous_ = nullptr;
    QtWarningCatcher* outer_ = nullptr;
};
