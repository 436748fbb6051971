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

std::optional<WindowPlacement> SettingsFile::mainWindowPlacement() const {
    const auto file = ini::IniFile::load(path_);
    int values[4];
    const char* keys[] = {"LEFT", "TOP", "WIDTH", "HEIGHT"};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = QString::fromStdString(file.value("MAINWINDOW", keys[i], "")).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return WindowPlacement{QRect(values[0], values[1], values[2], values[3]),
                           file.value("MAINWINDOW", "MAXIMIZED", "0") == "1"};
}

bool SettingsFile::setMainWindowPlacement(const WindowPlacement& placement) {
    // Read again just before writing, so keys another program wrote meanwhile are kept.
    auto file = ini::IniFile::load(path_);
    const QRect& g = placement.geometry;
    file.setValue("MAINWINDOW", "LEFT", std::to_string(g.x()));
    file.setValue("MAINWINDOW", "TOP", std::to_string(g.y()));
    file.setValue("MAINWINDOW", "WIDTH", std::to_string(g.width()));
    file.setValue("MAINWINDOW", "HEIGHT", std::to_string(g.height()));
    file.setValue("MAINWINDOW", "MAXIMIZED", placement.maximized ? "1" : "0");
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    return file.save(path_);
}

}  // namespace core
