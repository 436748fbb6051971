#pragma once
// The text a work order is found by in the full-text index: its short description, its resolution
// notes and its description. The index rebuild uses the same text, so both stay in step.

#include <QString>

namespace helpdesk {

// TASK, one blank, then NOTE when there is one, then one blank and DESCRIPT when there is one.
// An empty memo counts as none and adds nothing, not even its blank.
QString taskKeyText(const QString& task, const QString& note, const QString& descript);

}  // namespace helpdesk
