#pragma once
// An inventory data directory with a disk beside it, a folder of stand-in audit programs, and a
// vkwin.ini of the test's own; helpers that read and write the tables of either place.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "inventory/audit_disk.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "tests/inventory/inv_fixture.h"

namespace auditdiskfixture {

using Row = std::vector<std::pair<const char*, QString>>;

class DiskPlaces {
public:
    DiskPlaces() : env_(data::TApolloEnv::Settings{true, true, false}) {
        previousWindir_ = qgetenv("VKWIN_WINDIR");
        qputenv("VKWIN_WINDIR", windir_.path().toLocal8Bit());
        for (const char* program : {"vka.exe", "nw.exe", "hw.exe"})
            writeFile(dir.file(QLatin1String(program)), "program",
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        places.dataDirectory = dir.path();
    }
    ~DiskPlaces() { qputenv("VKWIN_WINDIR", previousWindir_); }

    QString disk() const { return disk_.path(); }
    QString onDisk(const QString& name) const { return disk() + QLatin1Char('/') + name; }
    QString inData(const QString& name) const { return dir.path() + QStringLiteral("/data/") + name; }
    QString iniText() const {
        QFile f(windir_.path() + QStringLiteral("/vkwin.ini"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    static void writeFile(const QString& path, const QByteArray& bytes,
                          QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner) {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        f.close();
        f.setPermissions(permissions);
    }

    static std::unique_ptr<data::TTable> table(const QString& directory, const QString& name) {
        auto t = std::make_unique<data::TTable>();
        t->setDatabaseName(directory);
        t->setTableName(name);
        t->open();
        return t;
    }
    static void add(const QString& directory, const QString& name, const std::vector<Row>& rows) {
        auto t = table(directory, name);
        for (const Row& row : rows) {
            t->append();
            for (const auto& [field, value] : row)
                t->fieldByName(QString::fromLatin1(field))->setAsString(value);
            t->post();
        }
    }
    static std::set<int> numbers(const QString& directory, const QString& name) {
        std::set<int> out;
        auto t = table(directory, name);
        for (t->first(); !t->eof(); t->next())
            out.insert(t->fieldByName(QStringLiteral("WS_NUM"))->asInteger());
        return out;
    }
    // The entries of a directory, letter case kept, scratch files included.
    static QStringList entries(const QString& directory) {
        return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    invfixture::InventoryDirectory dir;
    inventory::AuditDiskPlaces places;

private:
    data::TApolloEnv env_;
    QTemporaryDir disk_;
    QTemporaryDir windir_;
    QByteArray previousWindir_;
};

}  // namespace auditdiskfixture
