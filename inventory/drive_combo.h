#pragma once
// The drive box of the audit-disk dialogs. It offers the machine's drives by letter (the root file
// system is C:, other local mounts and drives follow, VK_DRIVES pins the map), the removable media the
// desktop mounts under /run/media, which have no letter, and a last entry that lets the user choose any
// folder. A drive is remembered by its letter ("A"), a folder by its absolute path.

#include <QComboBox>
#include <QString>
#include <functional>
#include <vector>

namespace inventory {

struct DriveChoice {
    QString key;   // the letter, or the folder's absolute path
    QString path;  // the directory the drive stands for; empty when it holds no medium
    QString label;
};

// The drives and mounted removable media of this machine.
std::vector<DriveChoice> machineDriveChoices();

// The drive a stored AUDITDRIVE value names: an absolute path is a folder; anything else is a letter,
// the first character of the trimmed value, upper-cased. Empty for an empty value.
QString driveKeyOf(const QString& stored);

class TDriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDriveComboBox(QWidget* parent = nullptr,
                            const std::vector<DriveChoice>& choices = machineDriveChoices());

    // Selects the drive with that key (a letter or a folder); a folder not offered yet is added. An
    // unknown letter or an empty key leaves the selection as it is.
    void setDrive(const QString& key);
    // The chosen drive's key, and the directory it stands for (empty when nothing is chosen or the
    // drive holds no medium).
    QString drive() const;
    QString rootPath() const;

    // Asks for a folder when the last entry is chosen; tests put their own in place.
    std::function<QString(QWidget* parent)> chooseFolder;

private:
    void addChoice(const DriveChoice& choice);
    void chosen(int index);
    int folderEntry() const { return count() - 1; }

    int previous_ = -1;
};

}  // namespace inventory
