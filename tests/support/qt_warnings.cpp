#include "tests/support/qt_warnings.h"

namespace {
QtWarningCatcher* current = nullptr;
}

QtWarningCatcher::QtWarningCatcher() : outer_(current) {
    current = this;
    previous_ = qInstallMessageHandler(&QtWarningCatcher::handle);
}

QtWarningCatcher::~QtWarningCatcher() {
    qInstallMessageHandler(previous_);
    current = outer_;
}

void QtWarningCatcher::handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (current && type != QtDebugMsg && type != QtInfoMsg)
        current->warnings_.append(message);
    if (current && current->previous_)
        current->previous_(type, context, message);
}
