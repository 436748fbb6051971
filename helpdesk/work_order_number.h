#pragma once
// The next work-order number, issued from the one record of Last.Dbf under its record lock, so that
// two users never receive the same number. A number once issued is never given back.

class QWidget;

namespace data {
class TField;
class TTable;
}  // namespace data

namespace helpdesk {

inline const char* const kNumberLockMessage = "Cannot retrieve next Work Order # do to record lock";

// Re-reads Last.Dbf, locks its record, stores LAST + 1 both in `woNum` and in LAST, and writes and
// unlocks. When that fails (another user holds the lock, or the write fails) the lock is let go,
// `woNum` is set to 0 and the user is asked to Retry or Ignore; Ignore returns 0.
int NextWorkOrderNumber(data::TTable& lastWO, data::TField& woNum, QWidget* parent = nullptr);

}  // namespace helpdesk
