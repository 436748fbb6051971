#pragma once
// The viewer's date presets and the limits a range edited after choosing one must keep.

#include <QDate>
#include <QString>
#include <utility>

namespace reports {

// From and To of a preset (0 All .. 5 Previous Month) on the given day; All gives two null dates.
std::pair<QDate, QDate> presetRange(int preset, const QDate& today);

// Empty when the range suits the preset, else the message that says why not. Under every preset but
// All a range needs both its dates.
QString dateRangeProblem(int preset, const QDate& from, const QDate& to);

}  // namespace reports
