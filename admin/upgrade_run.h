#pragma once
// The upgrade from the previous version's tables, without a window: the caller is told what happens
// through callbacks. Every table of the data directory the upgrade changes is rebuilt in a scratch
// directory (upgrade_staging.h) from a copy of the current files, and the new files replace the old
// ones only when every step is over: a failure, a crash or a table another user has open leaves the
// data directory as it was. The previous version's directory is only read.
//
// What cannot be converted keeps its contents: a table whose old file is damaged or holds a value the
// new layout cannot take stays as it was in the data directory, and the report names it. Running the
// upgrade again from the same directory gives the same tables.

#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>

namespace admin {

struct UpgradeCallbacks {
    std::function<void(const QString& text)> show;    // the current step
    std::function<void(int maximum)> gaugeRange;      // the step's gauge, from 0 to maximum, at 0
    std::function<void(int position)> gauge;          // its position (engine reports: percent)
    std::function<void()> processEvents;              // lets the window repaint
    std::function<void(const QString& table)> inUse;  // "<table> is currently in use"
};

struct UpgradeReport {
    bool committed = false;  // the data directory holds the upgraded tables
    QStringList inUse;       // tables another user has open; nothing was changed then
    QStringList problems;    // what was not converted and kept its contents, with the reason
    QString stopped;         // why nothing was changed, or why the new files are not all in place
    // Where the files the upgrade replaced were kept (a dated folder in the data directory); empty when
    // it replaced none.
    QString backupFolder;
    // Characters of the old tables' text that the new tables' code page cannot hold, stored as "?".
    uint32_t unconvertible = 0;
};

// Empty when `chosen` may be upgraded from; else the message that refuses it. The data directory
// itself is refused in any letter case, with or without a trailing separator, and through any link.
QString checkOldDirectory(const std::filesystem::path& dataDirectory, const std::filesystem::path& chosen);

// Converts the previous version's tables in `oldDirectory` into the tables of `dataDirectory`.
UpgradeReport upgradeDataDirectory(const std::filesystem::path& dataDirectory,
                                   const std::filesystem::path& oldDirectory,
                                   const UpgradeCallbacks& callbacks = {});

}  // namespace admin
