#pragma once
// The commands of `vkdb`, the administrators' command-line tool. Each command is registered in a
// CommandSet; the index code adds its own (reindex, check, seek, ...) and extends `info` and `dump`
// through the hooks below, so this file needs no change for them.

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/xbase/table.h"

namespace xbase::vkdb {

// Arguments a command cannot use (missing, extra, unknown option): run() prints the problem and the
// command's usage, status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Command {
    std::string name;
    std::string usage;  // e.g. "dump TABLE [--filter EXPR] [--deleted]"
    // Arguments after the command name. Returns the exit status; throw UsageError for bad arguments and
    // xbase::Error for failures.
    std::function<int(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)> run;
};

// Lines that `info` prints after the fields (the index code prints one line per tag).
using InfoSection = std::function<void(Table& table, std::ostream& out)>;

// A `dump` option the index code adds (e.g. "--tag NAME"): `takesValue` options read the next argument.
// apply() runs on the opened table before the records are listed (e.g. to select an order).
struct DumpOption {
    std::string name;
    bool takesValue = false;
    std::function<void(Table& table, const std::string& value)> apply;
    std::string valueName = "NAME";  // how the usage text names the value
};

class CommandSet {
public:
    void add(Command command);
    void addInfoSection(InfoSection section);
    void addDumpOption(DumpOption option);
    const std::vector<InfoSection>& infoSections() const { return infoSections_; }
    const std::vector<DumpOption>& dumpOptions() const { return dumpOptions_; }

    // Runs argv[1] with the rest. No command, an unknown one or bad arguments print the usage to `err`
    // (status 2); "--help", "-h" and "help" print it to `out` (status 0). Errors of the engine are
    // printed to `err` (status 1).
    int run(int argc, char** argv, std::ostream& out, std::ostream& err) const;
    // A command's usage line, with the options others added ("dump TABLE ... [--tag NAME]").
    std::string usageOf(const Command& command) const;
    void printUsage(std::ostream& to) const;

private:
    std::vector<Command> commands_;
    std::vector<InfoSection> infoSections_;
    std::vector<DumpOption> dumpOptions_;
};

// info, dump, pack.
void addTableCommands(CommandSet& set);

// A field's value as dump shows it: as stored, trailing blanks removed, dates YYYYMMDD, memo text with
// line breaks as \n (and tabs as \t, so columns stay intact).
std::string dumpValue(Table& table, int field);

}  // namespace xbase::vkdb
