#pragma once
// The selector's two temporary graph tables: numbered copies of the templates graph1.dbf and
// graph2.dbf in the current (data) directory, made when the selector opens and deleted when it goes.

#include <QString>

namespace reports {

// "n.dbf" for the first n = 1, 2, 3 ... for which no file of that name exists (in any letter case).
QString NewTempTableName();

// Copies `templateName` to a new temporary name; the copy never replaces an existing file. The name
// made, or empty when the template cannot be copied (missing, unreadable, directory not writable).
QString copyGraphTemplate(const QString& templateName);

// Deletes a temporary table; a failed delete leaves the file.
void removeTempTable(const QString& name);

}  // namespace reports
