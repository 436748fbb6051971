#pragma once
// Order numbers: the next free automatic number from LASTPO.DBF, and whether a typed number is free.

#include <QString>

class QWidget;

namespace purchasing {

class TdmPO;

// Locks the LASTPO.DBF record, reads the last number issued, skips every number an order already
// has, stores the one found and releases the lock. 0, after "LastPO.DBF is currently in use, try
// later...", when the counter could not be locked, read or written (the counter is then unchanged).
int NextFreePONumber(TdmPO& module, QWidget* parent = nullptr);

// True when no order has `number` (any letter case) or the only one that has it is the order being
// edited in tblPurch.
bool PONumberAvailable(TdmPO& module, const QString& number);

// The LASTPO.DBF record lock that numbering takes, held for a scope. An order number tested and
// stored under it cannot meet another user's number drawn or stored meanwhile. held() is false when
// another user keeps the lock.
class NumberingLock {
public:
    explicit NumberingLock(TdmPO& module);
    ~NumberingLock();
    NumberingLock(const NumberingLock&) = delete;
    NumberingLock& operator=(const NumberingLock&) = delete;
    bool held() const { return held_; }

private:
    TdmPO& module_;
    bool held_ = false;
};

// "LastPO.DBF is currently in use, try later...".
extern const char* const kCounterInUse;

}  // namespace purchasing
