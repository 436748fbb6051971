#include "core/new_data_directory.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <random>
#include <set>
#include <system_error>

#include "core/data_dictionary.h"
#include "core/demo_records.h"
#include "core/password.h"
#include "core/report_dictionary_file.h"
#include "core/windows1252.h"
#include "platform/fts/fts.h"
#include "platform/report/shipped_reports.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

namespace fs = std::filesystem;

namespace core {

namespace {

// The work orders' full-text index, which every save of a work order updates.
constexpr const char* kTaskIndexName = "tasks.ia";

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string stemOf(const std::string& fileName) {
    return fileName.substr(0, fileName.rfind('.'));
}

// The names (lower case) of what a directory holds.
std::set<std::string> entriesOf(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(lower(entry.path().filename().string()));
    return names;
}

void checkAdministrator(const Administrator& admin) {
    const QString login = admin.login.trimmed();
    if (login.isEmpty())
        throw NewDataDirectoryError("The administrator's login ID is empty.");
    if (login != admin.login)
        throw NewDataDirectoryError("The administrator's login ID has blanks around it.");
    const auto width = [](const char* field) { return findField("STAF.DBF", field)->width; };
    if (toWindows1252(login).size() > static_cast<size_t>(width("LOGIN")))
        throw NewDataDirectoryError("The administrator's login ID is longer than " +
                                    std::to_string(width("LOGIN")) + " characters.");
    if (fromWindows1252(toWindows1252(login)) != login)
        throw NewDataDirectoryError("The administrator's login ID holds characters the tables cannot store.");
    if (admin.password.isEmpty())
        throw NewDataDirectoryError("The administrator's password is empty.");
    if (toWindows1252(admin.name).size() > static_cast<size_t>(width("NAME")))
        throw NewDataDirectoryError("The administrator's name is longer than " +
                                    std::to_string(width("NAME")) + " characters.");
}

// Refuses an existing data directory, and any file of the same name as one this would write.
void checkTarget(const fs::path& directory) {
    std::error_code ec;
    if (fs::exists(directory, ec) && !fs::is_directory(directory, ec))
        throw NewDataDirectoryError(directory.string() + " is not a directory.");
    if (!fs::exists(directory, ec))
        return;
    const auto present = entriesOf(directory);
    if (present.count("workstat.dbf"))
        throw NewDataDirectoryError(directory.string() +
                                    " already holds a data directory (workstat.dbf); nothing was written.");
    for (const auto& table : dataDictionary())
        for (const char* extension : {".dbf", ".fpt", ".cdx"}) {
            const auto name = lower(stemOf(table.fileName)) + extension;
            if (present.count(name))
                throw NewDataDirectoryError(directory.string() + " already holds " + name +
                                            "; nothing was written.");
        }
    for (const QString& report : report::shippedReportNames())
        if (present.count(lower(report.toStdString())))
            throw NewDataDirectoryError(directory.string() + " already holds " + report.toStdString() +
                                        "; nothing was written.");
    if (present.count(lower(kReportDictionaryName)))
        throw NewDataDirectoryError(directory.string() + " already holds " + kReportDictionaryName +
                                    "; nothing was written.");
    if (present.count(kTaskIndexName))
        throw NewDataDirectoryError(directory.string() + " already holds " + kTaskIndexName +
                                    "; nothing was written.");
    if (present.count("data") && !fs::is_directory(directory / "data"))
        throw NewDataDirectoryError(directory.string() + " holds a file named data; nothing was written.");
}

void addAdministrator(const fs::path& directory, const Administrator& admin) {
    auto staff = xbase::Table::open((directory / "STAF.DBF").string());
    std::vector<std::pair<std::string, std::string>> values{
        {"NAME", toWindows1252(admin.name)},
        {"LOGIN", toWindows1252(admin.login)},
        {"PASSWORD", hashPassword(admin.password).toStdString()},
    };
    for (const char* right : {"INVENTORY", "AUDITING", "PURCHASING", "HELPDESK", "TRAINING", "LIBRARY",
                              "REPORTING", "ADMINISTRA"})
        values.emplace_back(right, "1");
    appendRecord(*staff, values);
}

std::string rightTrimmed(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The full-text index of the work orders, so that the first save finds one to update: entry k holds
// the words of work order k (the sample orders of a demonstration directory), in the key text the
// help desk writes: TASK, a blank, NOTE when there is one, then a blank and DESCRIPT when there is one.
void createTaskIndex(const fs::path& directory) {
    const std::string path = (directory / kTaskIndexName).string();
    const int handle = fts::FtsCreate(path.c_str(), 128, 3, 1, 1);
    if (handle < 0)
        throw NewDataDirectoryError("The full-text index " + path + " could not be made (error " +
                                    std::to_string(handle) + ").");
    auto tasks = xbase::Table::open((directory / "TASKS.DBF").string());
    const int task = tasks->requireField("TASK");
    const int note = tasks->requireField("NOTE");
    const int descript = tasks->requireField("DESCRIPT");
    for (uint32_t recno = 1; tasks->goTo(recno) && !tasks->eof(); ++recno) {
        std::string key = rightTrimmed(tasks->getString(task)) + " " + tasks->getMemo(note);
        const std::string description = tasks->getMemo(descript);
        if (!description.empty())
            key += " " + description;
        if (fts::FtsAdd(handle, fromWindows1252(key).toUtf8().constData()) < 0) {
            fts::FtsClose(handle);
            throw NewDataDirectoryError("The full-text index " + path + " could not be written.");
        }
    }
    tasks.reset();
    const int closed = fts::FtsClose(handle);
    if (closed < 0)
        throw NewDataDirectoryError("The full-text index " + path + " could not be written (error " +
                                    std::to_string(closed) + ").");
}

fs::path scratchDirectory(const fs::path& directory) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto path = directory / (".vkinit-" + std::to_string(random() % 1000000000u));
        if (fs::create_directory(path))
            return path;
    }
    throw NewDataDirectoryError("No scratch directory could be made in " + directory.string() + ".");
}

// Moves every file of the scratch directory into place, the workstation table last: a directory is
// taken for a data directory once it holds workstat.dbf.
void moveIntoPlace(const fs::path& scratch, const fs::path& directory) {
    std::vector<fs::path> files, last;
    for (const auto& entry : fs::directory_iterator(scratch))
        (lower(stemOf(entry.path().filename().string())) == "workstat" ? last : files)
            .push_back(entry.path());
    files.insert(files.end(), last.begin(), last.end());
    std::vector<fs::path> moved;
    try {
        for (const auto& file : files) {
            fs::rename(file, directory / file.filename());
            moved.push_back(directory / file.filename());
        }
    } catch (...) {
        std::error_code ignored;
        for (const auto& file : moved)
            fs::remove(file, ignored);
        throw;
    }
}

}  // namespace

void appendRecord(xbase::Table& table, const std::vector<std::pair<std::string, std::string>>& values) {
    table.appendBlank();
    for (const auto& [name, value] : values) {
        const int field = table.requireField(name);
        if (table.fields()[field].type == 'M')
            table.putMemo(field, value);
        else
            table.putString(field, value);
    }
    table.flush();
}

void createTable(const fs::path& directory, const xbase::TableSpec& spec) {
    auto table = xbase::Table::create((directory / spec.fileName).string(), spec, {}, {.overwrite = true});
    if (!spec.tags.empty())
        xbase::CdxIndexSet::createIndex(*table, spec.tags);
}

void createDataDirectory(const fs::path& directory, const NewDataDirectoryOptions& options) {
    checkAdministrator(options.administrator);
    checkTarget(directory);
    std::error_code ec;
    const bool madeHere = fs::create_directories(directory, ec);
    if (ec)
        throw NewDataDirectoryError("Cannot make " + directory.string() + ": " + ec.message());

    const fs::path scratch = scratchDirectory(directory);
    bool madeData = false;
    try {
        for (const auto& spec : dataDictionary())
            createTable(scratch, spec);
        for (const auto& record : initialRecords()) {
            auto table = xbase::Table::open((scratch / tableSpec(record.table).fileName).string());
            appendRecord(*table, record.values);
        }
        addAdministrator(scratch, options.administrator);
        if (options.demo)
            addDemoRecords(scratch);
        createTaskIndex(scratch);
        report::writeShippedReports(QString::fromStdString(scratch.string()));
        writeShippedReportDictionary(QString::fromStdString(scratch.string()));
        madeData = fs::create_directory(directory / "data");
        moveIntoPlace(scratch, directory);
        fs::remove_all(scratch, ec);  // empty by now
    } catch (const std::exception& e) {
        fs::remove_all(scratch, ec);
        if (madeData)
            fs::remove(directory / "data", ec);
        if (madeHere)
            fs::remove(directory, ec);  // only when empty
        if (dynamic_cast<const NewDataDirectoryError*>(&e))
            throw;
        throw NewDataDirectoryError(std::string("The data directory could not be written: ") + e.what());
    }
}

}  // namespace core
