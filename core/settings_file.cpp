#include "core/settings_file.h"

#include "platform/ini/ini_file.h"

namespace core {

SettingsFile::SettingsFile() : path_(ini::vkwinIniPath()) {}

SettingsFile::SettingsFile(std::filesystem::path path) : path_(std::move(path)) {}

QString SettingsFile::read(const char* section, const char* key, const char* fallback) const {
    return QString::fromStdString(ini::IniFile::load(path_).value(section, key, fallback));
}

bool SettingsFile::write(const char* section, const char* key, const QString& value) {
    // A line break would start a key or section of its own.
    if (value.contains('\n') || value.contains('\r'))
        return false;
    // Read again just before writing, so keys another program wrote meanwhile are kept.
    auto file = ini::IniFile::load(path_);
    file.setValue(section, key, value.toStdString());
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    return file.save(path_);
}

QString SettingsFile::auditDrive() const {
    return read("AUDIT", "AUDITDRIVE", "A");
}
bool SettingsFile::setAuditDrive(const QString& drive) {
    return write("AUDIT", "AUDITDRIVE", drive);
}

QString SettingsFile::reportDesignerDirectory() const {
    return read("REPORTS", "CRWDIR", "");
}
bool SettingsFile::setReportDesignerDirectory(const QString& directory) {
    return write("REPORTS", "CRWDIR", directory);
}

QString SettingsFile::setupCode() const {
    return read("LOGIN", "SETUPCODE", "QZJ");
}

}  // namespace core
