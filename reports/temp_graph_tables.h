#pragma once
// The selector's two temporary graph tables: numbered copies of the templates graph1.dbf and
// graph2.dbf in the current (data) directory, made when the selector opens and deleted when it goes.
// Where the data directory cannot be written here (a read-only copy), they are made in a folder of the
// selector's own instead: a graph only reads the data.

#include <QString>

namespace reports {

// "n.dbf" for the first n = 1, 2, 3 ... for which no file of that name exists (in any letter case), in
// the current directory, or as a path in `directory` when one is given.
QString NewTempTableName(const QString& directory = {});

// Copies `templateName` (in the current directory) to a new temporary name in the current directory,
// or in `directory` when one is given; the copy never replaces an existing file. The name made, or
// empty when the template cannot be copied (missing, unreadable, directory not writable).
QString copyGraphTemplate(const QString& templateName, const QString& directory = {});

// False when this user cannot make files in the current (data) directory: a file system mounted
// read-only, or a directory without write permission for this user.
bool currentDirectoryWritable();

// Deletes a temporary table; a failed delete leaves the file.
void removeTempTable(const QString& name);

}  // namespace reports
