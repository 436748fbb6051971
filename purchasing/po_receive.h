#pragma once
// Received goods become inventory items of the unassigned-equipment record (workstation 999999), one
// item per unit. A line's CREATED always counts the items actually stored for it: the line is locked
// before any item is written, and when an item cannot be stored the line records how many were, and
// the caller is told what stopped the receiving.

#include <QString>

namespace purchasing {

class TdmPO;

inline constexpr int kUnassignedWsNum = 999999;

// True for lines that never become inventory items (type "SUPPLIES" in any case).
bool isSuppliesType(const QString& type);

// Appends up to `count` items for the current line of tblPOItem (order fields from tblPurch's record).
// Returns how many were stored; on a failure `error` says why.
int appendReceivedItems(TdmPO& module, int count, QString& error);

struct ReceiveOutcome {
    int created = 0;
    QString error;  // empty: every line was received
};

// Receives every line of the order shown by tblPOItem: each non-supplies line gets QTY - CREATED new
// items, then CREATED := QTY and RECD := QTY. Lines already complete are left alone, so running it
// again after a failure receives only what is still missing.
ReceiveOutcome receiveOrderLines(TdmPO& module);

// "<n> Items have been received to unassigned equipment".
QString receivedItemsText(int count);

}  // namespace purchasing
