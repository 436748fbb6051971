#include "tests/support/lock_holder_process.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

LockHolderProcess::LockHolderProcess(const QString& table, quint32 recno) {
    const QString helper = QStringLiteral(VK_LOCK_HOLDER_PATH);
    process_.start(helper, {table, QString::number(recno)});
    if (!process_.waitForStarted(5000) || !process_.waitForReadyRead(10000)) {
        ADD_FAILURE() << "lock helper did not start: " << helper.toStdString();
        return;
    }
    const QByteArray line = process_.readLine().trimmed();
    holding_ = line == "locked";
    if (!holding_)
        ADD_FAILURE() << "lock helper answered: " << line.toStdString();
}

LockHolderProcess::~LockHolderProcess() {
    release();
}

void LockHolderProcess::release() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(1000);
    }
    holding_ = false;
}
