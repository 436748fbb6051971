#pragma once
// The main window's Auditing commands this module answers: the merge of audit data and the audit
// history.

#include <QString>

namespace core {
struct MainFormCommands;
}  // namespace core

namespace inventory {

// Registers MergeAuditData and ExamineAuditHistory as the main window's procedures of those names,
// working on `dataDirectory`.
void registerAuditCommands(core::MainFormCommands& commands,
                           const QString& dataDirectory = QStringLiteral(".\\"));

}  // namespace inventory
