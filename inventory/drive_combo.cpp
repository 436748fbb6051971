#include "inventory/drive_combo.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <fstream>
#include <iterator>

#include "platform/win/linux_drives.h"
#include "platform/win/mount_table.h"

namespace inventory {
namespace {

constexpr int kKeyRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;

// Removable media the desktop mounts for its user (/run/media/<user>/<label>); the drive map leaves
// /run out as a place of the system's own mounts.
std::vector<QString> desktopMedia() {
    std::ifstream in("/proc/self/mountinfo", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<QString> media;
    for (const auto& mount : win::parseMountInfo(text))
        if (mount.mountPoint.rfind("/run/media/", 0) == 0)
            media.push_back(QString::fromStdString(mount.mountPoint));
    return media;
}

}  // namespace

std::vector<DriveChoice> machineDriveChoices() {
    std::vector<DriveChoice> choices;
    std::vector<win::MappedDrive> drives;
    std::uint32_t error = 0;
    if (win::LinuxDrives().currentMap(drives, error)) {
        for (const auto& drive : drives) {
            const QString letter = QString(QLatin1Char(drive.letter));
            const QString path = QString::fromStdString(drive.path);
            choices.push_back({letter, path,
                               letter.toLower() + QLatin1Char(':') +
                                   (path.isEmpty() ? QString() : QStringLiteral("  ") + path)});
        }
    }
    for (const QString& path : desktopMedia())
        choices.push_back({path, path, path});
    return choices;
}

QString driveKeyOf(const QString& stored) {
    const QString value = stored.trimmed();
    if (value.isEmpty())
        return {};
    if (value.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(value);
    return value.left(1).toUpper();
}

TDriveComboBox::TDriveComboBox(QWidget* parent, const std::vector<DriveChoice>& choices) : QComboBox(parent) {
    for (const auto& choice : choices)
        addChoice(choice);
    addItem(QStringLiteral("Other folder..."));
    setCurrentIndex(-1);
    chooseFolder = [](QWidget* owner) {
        return QFileDialog::getExistingDirectory(owner, QStringLiteral("Select a Drive:"));
    };
    connect(this, &QComboBox::activated, this, &TDriveComboBox::chosen);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index != folderEntry())
            previous_ = index;
    });
}

void TDriveComboBox::addChoice(const DriveChoice& choice) {
    const int at = count() > 0 && itemData(count() - 1, kKeyRole).isNull() ? count() - 1 : count();
    insertItem(at, choice.label);
    setItemData(at, choice.key, kKeyRole);
    setItemData(at, choice.path, kPathRole);
}

void TDriveComboBox::setDrive(const QString& key) {
    const QString wanted = driveKeyOf(key);
    if (wanted.isEmpty())
        return;
    for (int i = 0; i < folderEntry(); ++i) {
        if (itemData(i, kKeyRole).toString().compare(wanted, Qt::CaseInsensitive) == 0) {
            setCurrentIndex(i);
            return;
        }
    }
    if (wanted.startsWith(QLatin1Char('/'))) {
        addChoice({wanted, wanted, wanted});
        setCurrentIndex(folderEntry() - 1);
    }
}

QString TDriveComboBox::drive() const {
    return currentIndex() < 0 ? QString() : itemData(currentIndex(), kKeyRole).toString();
}

QString TDriveComboBox::rootPath() const {
    return currentIndex() < 0 ? QString() : itemData(currentIndex(), kPathRole).toString();
}

void TDriveComboBox::chosen(int index) {
    if (index != folderEntry())
        return;
    const QString folder = chooseFolder ? chooseFolder(this) : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        setCurrentIndex(previous_);
        return;
    }
    setDrive(QFileInfo(folder).absoluteFilePath());
}

}  // namespace inventory
