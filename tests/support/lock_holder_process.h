#pragma once
// Starts vk_lock_holder on a table and waits until it holds the lock; the lock goes with the object.

#include <QProcess>
#include <QString>

class LockHolderProcess {
public:
    // recno 0: the file lock. Fails the test (ADD_FAILURE) when the helper does not report the lock.
    LockHolderProcess(const QString& table, quint32 recno);
    ~LockHolderProcess();
    bool holding() const { return holding_; }
    void release();

private:
    QProcess process_;
    bool holding_ = false;
};
