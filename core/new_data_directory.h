#pragma once
// Writes a new data directory from the data dictionary: every table with its index and memo files, the
// records a new installation needs, the `data` subdirectory and one administrator. vkinit runs it, and
// tests build their fixture directories with it.

#include <QString>
#include <filesystem>
#include <stdexcept>

#include <string>
#include <utility>
#include <vector>

#include "platform/xbase/schema.h"

namespace xbase {
class Table;
}

namespace core {

struct Administrator {
    QString login;                   // at most 15 characters, not blank
    QString password;                // stored in its one-way form; not empty
    QString name = "Administrator";  // at most 30 characters
};

struct NewDataDirectoryOptions {
    Administrator administrator;
    bool demo = false;  // add a few sample workstations, staff, code values and work orders
};

// A directory that cannot be made a new data directory, or input that cannot be stored; the message
// says which and why. Nothing has been written when it is raised.
class NewDataDirectoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes everything into `directory` (made when missing). Refuses, before writing anything, a directory
// that holds workstat.dbf in any letter case, or any other file it would write. The files are written
// into a scratch directory first and moved into place only when all are complete, WORKSTAT.DBF last, so
// a failure leaves the directory as it was. Engine errors other than the refusals pass through as
// NewDataDirectoryError with the engine's message.
void createDataDirectory(const std::filesystem::path& directory, const NewDataDirectoryOptions& options);

// Writes one empty table of the dictionary (with its memo file, and its index file when it has tags)
// into `directory`, replacing files of the same name. For fixtures.
void createTable(const std::filesystem::path& directory, const xbase::TableSpec& spec);

// Appends a record to `table` holding the values given as text, as in InitialRecord (numbers in
// decimal, logicals "T"/"F", dates "YYYYMMDD", character and memo values in Windows-1252); fields not
// named stay blank. For fixtures and sample data.
void appendRecord(xbase::Table& table, const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace core
