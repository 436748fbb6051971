// The rebuild of the unidentified software list from the workstations' program lists.

#include <QDir>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>
#include <memory>

#include "core/busy_cursor.h"
#include "core/main_form_commands.h"
#include "inventory/software_list.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/gauge.h"
#include "platform/ui/message_box.h"
#include "platform/xbase/error.h"
#include "platform/xbase/file_names.h"

namespace inventory {
namespace {

std::unique_ptr<data::TTable> open(const QString& dir, const char* name, bool exclusive) {
    auto t = std::make_unique<data::TTable>();
    t->setDatabaseName(dir);
    t->setTableName(QString::fromLatin1(name));
    t->setExclusive(exclusive);
    t->open();
    return t;
}

QSet<QString> upperFiles(const QString& dir, const char* name) {
    QSet<QString> files;
    auto t = open(dir, name, false);
    for (t->first(); !t->eof(); t->next())
        files.insert(t->fieldByName(QStringLiteral("FILE"))->asString().trimmed().toUpper());
    return files;
}

// The workstation number in a program list's name: "fi17.dbf" gives 17; nothing for a name without a
// workstation number (fi.dbf, fi0.dbf, fiX.dbf), whose programs would belong to no workstation.
std::optional<int> workstationOf(const QString& fileName) {
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    bool ok = false;
    const int n = fileName.mid(2, dot < 0 ? -1 : dot - 2).toInt(&ok);
    if (!ok || n < 1)
        return std::nullopt;
    return n;
}

struct ListedProgram {
    QString file;
    QString path;
};

// The programs of one program table, read whole before anything is added (an unreadable table adds
// nothing). A file name longer than the name column was listed over two lines, and older merges kept
// them as two rows: the name (cut to the column) and a row without a name holding the size and the
// directory. The two make one program; a row without a name is never a program of its own.
std::vector<ListedProgram> readProgramTable(const QString& directory, const QString& name) {
    data::TTable table;
    table.setDatabaseName(directory);
    table.setTableName(name);
    table.setReadOnly(true);
    table.open();
    const data::TField* file = table.fieldByName(QStringLiteral("FILE"));
    const data::TField* path = table.findField(QStringLiteral("PATH"));
    std::vector<ListedProgram> programs;
    bool continuable = false;  // the row before was a program whose directory may follow
    for (table.first(); !table.eof(); table.next()) {
        const QString fileName = file->asString().trimmed();
        const QString directoryName = path ? path->asString().trimmed() : QString();
        if (fileName.isEmpty()) {
            if (continuable)
                programs.back().path = directoryName;
            continuable = false;
            continue;
        }
        programs.push_back({fileName, directoryName});
        continuable = true;
    }
    return programs;
}

}  // namespace

QStringList BuildUnidentifiedList(const QString& dataDirectory,
                                  const std::function<void(const QString&, int, int)>& step) {
    auto report = [&](const QString& caption, int position, int maximum) {
        if (step)
            step(caption, position, maximum);
    };
    QString base = dataDirectory;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (base.isEmpty())
        base = QStringLiteral(".");
    const QString audits =
        QString::fromStdString(xbase::resolvePath((base + QStringLiteral("/data")).toStdString()).string());
    const QStringList lists =
        QDir(audits).entryList({QStringLiteral("fi*.dbf")}, QDir::Files, QDir::Name | QDir::IgnoreCase);

    // Taken exclusively before anything changes: an open list window or another user stops the rebuild.
    auto unident = open(dataDirectory, "UNIDENT.DBF", true);
    // Read before the zap too, so that an unreadable list of programs leaves the old list in place.
    const QSet<QString> programs = upperFiles(dataDirectory, "PROGRAM.DBF");
    const QSet<QString> excluded = upperFiles(dataDirectory, "EXCLUDE.DBF");

    data::TApollo engine(unident.get());
    report(QStringLiteral("Building Program List..."), 0, int(lists.size()));
    engine.zap();
    engine.pack();
    QStringList unreadable;
    int position = 0;
    for (const QString& name : lists) {
        report(QStringLiteral("Building Program List..."), ++position, int(lists.size()));
        const std::optional<int> ws = workstationOf(name);
        if (!ws) {
            // Its records could not be told from those of the next list.
            unreadable << name;
            continue;
        }
        std::vector<ListedProgram> listed;
        try {
            listed = readProgramTable(audits, name);
        } catch (const std::exception&) {
            unreadable << name;
            continue;
        }
        for (const ListedProgram& program : listed) {
            unident->append();
            unident->fieldByName(QStringLiteral("WS_NUM"))->setAsInteger(*ws);
            unident->fieldByName(QStringLiteral("FILE"))->setAsString(program.file);
            unident->fieldByName(QStringLiteral("PATH"))->setAsString(program.path);
            unident->post();
        }
    }

    const int count = unident->recordCount();
    position = 0;
    report(QStringLiteral("Removing Identified Programs..."), 0, count);
    unident->first();
    while (!unident->eof()) {
        report(QStringLiteral("Removing Identified Programs..."), ++position, count);
        const QString file = unident->fieldByName(QStringLiteral("FILE"))->asString().trimmed().toUpper();
        if (excluded.contains(file) || programs.contains(file))
            unident->deleteRecord();  // the next record becomes current
        else
            unident->next();
    }
    engine.pack();
    return unreadable;
}

void registerSoftwareLists(core::MainFormCommands& commands, const QString& dataDirectory) {
    setSoftwareDataDirectory(dataDirectory);
    commands.procedures[QStringLiteral("ShowSoftwareList")] = &ShowSoftwareList;
    commands.procedures[QStringLiteral("CreateUnidentifiedList")] = &CreateUnidentifiedList;
}

void CreateUnidentifiedList(QWidget* owner) {
    QDialog form(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    form.setWindowTitle(QStringLiteral("Creating Unidentified Software List"));
    form.setFixedSize(315, 100);
    auto* caption = new QLabel(&form);
    auto* gauge = new ui::TGauge(&form);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(gauge);
    layout->addWidget(caption);
    form.show();
    QStringList unreadable;
    try {
        BusyCursor busy;
        unreadable = BuildUnidentifiedList(
            softwareDataDirectory(), [&](const QString& text, int position, int maximum) {
                caption->setText(text);
                gauge->setMaximum(std::max(maximum, 1));
                gauge->setProgress(position);
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            });
    } catch (const xbase::LockError& e) {
        form.close();
        ui::showError(QStringLiteral("The unidentified software list cannot be rebuilt while it is open "
                                     "elsewhere (close every software list window and try again).\n\n%1")
                          .arg(QString::fromLocal8Bit(e.what())),
                      {}, owner);
        return;
    } catch (const std::exception& e) {
        form.close();
        ui::showError(QString::fromLocal8Bit(e.what()), {}, owner);
        return;
    }
    form.close();
    if (!unreadable.isEmpty())
        ui::showWarning(
            QStringLiteral("These program lists were left out (no workstation number in the name, or "
                           "they cannot be read):\n%1")
                .arg(unreadable.join(QLatin1Char('\n'))),
            {}, owner);
    ui::showInformation(QStringLiteral("Done, Select \"Audited Software List\" to view"), {}, owner);
}

}  // namespace inventory
