#pragma once
// vkwin.ini, the settings file of this machine, in the directory that stands in for the Windows
// directory (VKWIN_WINDIR, else ~/.config/velkor). Every value is read and written as a string; a
// missing file or key gives the default.

#include <QString>
#include <filesystem>
#include <optional>

#include "core/window_placement.h"

namespace core {

class SettingsFile {
public:
    // vkwin.ini in the Windows directory.
    SettingsFile();
    // Another file, for tests.
    explicit SettingsFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // [AUDIT] AUDITDRIVE, default "A": the drive the audit-disk dialogs offer.
    QString auditDrive() const;
    bool setAuditDrive(const QString& drive);

    // [REPORTS] CRWDIR, default empty: the report designer's directory.
    QString reportDesignerDirectory() const;
    bool setReportDesignerDirectory(const QString& directory);

    // [LOGIN] SETUPCODE, default "QZJ": the set-up login code, accepted only while CONFIG.DBF's
    // NEWLOGIN is set. A key present with an empty value means no set-up code.
    QString setupCode() const;

    // [MAINWINDOW] LEFT, TOP, WIDTH, HEIGHT, MAXIMIZED: where the user last left the main window;
    // nothing when no whole placement is stored.
    std::optional<WindowPlacement> mainWindowPlacement() const;
    bool setMainWindowPlacement(const WindowPlacement& placement);

private:
    QString read(const char* section, const char* key, const char* fallback) const;
    // Writes the one key back, keeping everything else of the file; false when the file cannot be written.
    bool write(const char* section, const char* key, const QString& value);
    std::filesystem::path path_;
};

}  // namespace core
