#pragma once
// How the purchase-order list opens the order window. The order window registers its opener here;
// until one is registered the list's Add, Edit and Find open nothing (and lock or append nothing).
//
// The opener is called with the list's table in edit (Edit, Find: the order is locked) or in insert
// (Add: a blank record appended). It shows the window, which posts or cancels the record when it
// closes. When the opener throws, the list cancels the record, releasing its lock.

#include <functional>

class TfrmPOBrowse;

namespace purchasing {

using PODetailOpener = std::function<void(TfrmPOBrowse* list)>;

// Returns the previous opener.
PODetailOpener setPODetailOpener(PODetailOpener opener);
const PODetailOpener& poDetailOpener();

}  // namespace purchasing
