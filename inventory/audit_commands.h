#pragma once
// The main window's Auditing commands this module answers: the merge of audit data.

#include <QString>

namespace core {
struct MainFormCommands;
}  // namespace core

namespace inventory {

// Registers MergeAuditData as the main window's procedure of that name, working on `dataDirectory`.
void registerAuditCommands(core::MainFormCommands& commands,
                           const QString& dataDirectory = QStringLiteral(".\\"));

}  // namespace inventory
