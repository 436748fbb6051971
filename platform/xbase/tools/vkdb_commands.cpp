#include "platform/xbase/tools/vkdb_commands.h"

#include <cstdio>

#include "platform/xbase/bulk.h"
#include "platform/xbase/error.h"
#include "platform/xbase/memo_file.h"
#include "platform/xbase/settings.h"

namespace xbase::vkdb {
namespace {

std::string hexByte(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
    return buf;
}

std::string escapeText(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\r') {
            out += "\\n";
            if (i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out;
}

int info(const CommandSet& set, const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() != 1)
        throw UsageError(args.empty() ? "no table given" : "one table only");
    auto t = Table::open(args[0], OpenOptions{.readOnly = true});
    const DbfHeader& h = t->header();
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", h.updateYear, h.updateMonth, h.updateDay);
    out << "File: " << t->path().string() << "\n";
    out << "Version: " << hexByte(h.version) << "\n";
    out << "Last update: " << date << "\n";
    out << "Records: " << h.recordCount << "\n";
    out << "Header length: " << h.headerLength << "\n";
    out << "Record length: " << h.recordLength << "\n";
    out << "Code page: " << hexByte(h.codePage) << "\n";
    out << "Structural index: " << (h.hasStructuralIndex() ? "yes" : "no") << "\n";
    if (MemoFile* m = t->memoFile())
        out << "Memo file: " << t->memoPath().filename().string() << " (block size " << m->blockSize()
            << ")\n";
    out << "Fields: " << h.fields.size() << "\n";
    for (const auto& f : h.fields)
        out << f.name << "\t" << f.type << "\t" << f.width << "\t" << f.decimals << "\n";
    for (const auto& section : set.infoSections())
        section(*t, out);
    return 0;
}

int dump(const CommandSet& set, const std::vector<std::string>& args, std::ostream& out) {
    std::string table, filter;
    bool withDeleted = false;
    std::vector<std::pair<const DumpOption*, std::string>> extra;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--filter") {
            if (++i >= args.size())
                throw UsageError("--filter needs an expression");
            filter = args[i];
        } else if (a == "--deleted") {
            withDeleted = true;
        } else if (a.rfind("--", 0) == 0) {
            const DumpOption* found = nullptr;
            for (const auto& o : set.dumpOptions())
                if (o.name == a)
                    found = &o;
            if (!found)
                throw UsageError("unknown option " + a);
            std::string value;
            if (found->takesValue) {
                if (++i >= args.size())
                    throw UsageError(a + " needs a value");
                value = args[i];
            }
            extra.emplace_back(found, value);
        } else if (table.empty()) {
            table = a;
        } else {
            throw UsageError("one table only (\"" + a + "\" is extra)");
        }
    }
    if (table.empty())
        throw UsageError("no table given");
    if (withDeleted)
        setDeleted(false);
    auto t = Table::open(table, OpenOptions{.readOnly = true});
    for (const auto& [option, value] : extra)
        option->apply(*t, value);
    if (!filter.empty())
        t->setFilter(filter);
    out << "RECNO";
    for (const auto& f : t->fields())
        out << "\t" << f.name;
    out << "\n";
    const int n = int(t->fields().size());
    for (t->top(); !t->eof(); t->skip()) {
        out << t->recno();
        for (int i = 0; i < n; ++i)
            out << "\t" << dumpValue(*t, i);
        out << "\n";
    }
    return 0;
}

int packCommand(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() != 1)
        throw UsageError(args.empty() ? "no table given" : "one table only");
    auto t = Table::open(args[0], OpenOptions{.exclusive = true});
    uint32_t before = t->physicalCount();
    BulkResult r = pack(*t);
    t->close();
    out << "Packed " << args[0] << ": " << r.records << " records kept, " << (before - r.records)
        << " removed\n";
    return 0;
}

}  // namespace

std::string dumpValue(Table& table, int field) {
    const auto& f = table.fields()[size_t(field)];
    if (f.type == 'M')
        return escapeText(table.getMemo(field));
    if (f.type == 'L')
        return table.getString(field);
    std::string_view raw = table.raw(field);
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\0'))
        raw.remove_suffix(1);
    if (f.type == 'N')
        while (!raw.empty() && raw.front() == ' ')
            raw.remove_prefix(1);
    return escapeText(std::string(raw));
}

void CommandSet::add(Command command) {
    commands_.push_back(std::move(command));
}
void CommandSet::addInfoSection(InfoSection section) {
    infoSections_.push_back(std::move(section));
}
void CommandSet::addDumpOption(DumpOption option) {
    dumpOptions_.push_back(std::move(option));
}

std::string CommandSet::usageOf(const Command& command) const {
    std::string line = command.usage;
    if (command.name == "dump")
        for (const auto& o : dumpOptions_)
            line += " [" + o.name + (o.takesValue ? " " + o.valueName : std::string()) + "]";
    return line;
}

void CommandSet::printUsage(std::ostream& to) const {
    to << "usage:\n";
    for (const auto& c : commands_)
        to << "  vkdb " << usageOf(c) << "\n";
}

int CommandSet::run(int argc, char** argv, std::ostream& out, std::ostream& err) const {
    if (argc < 2) {
        printUsage(err);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(out);
        return 0;
    }
    for (const auto& c : commands_) {
        if (c.name != name)
            continue;
        std::vector<std::string> args(argv + 2, argv + argc);
        try {
            return c.run(args, out, err);
        } catch (const UsageError& e) {
            err << "vkdb " << name << ": " << e.what() << "\nusage: vkdb " << usageOf(c) << "\n";
            return 2;
        } catch (const std::exception& e) {
            err << "vkdb " << name << ": " << e.what() << "\n";
            return 1;
        }
    }
    err << "vkdb: unknown command \"" << name << "\"\n";
    printUsage(err);
    return 2;
}

void addTableCommands(CommandSet& set) {
    const CommandSet* s = &set;
    set.add({"info", "info TABLE", [s](const std::vector<std::string>& a, std::ostream& out, std::ostream&) {
                 return info(*s, a, out);
             }});
    set.add({"dump", "dump TABLE [--filter EXPR] [--deleted]",
             [s](const std::vector<std::string>& a, std::ostream& out, std::ostream&) {
                 return dump(*s, a, out);
             }});
    set.add({"pack", "pack TABLE", [](const std::vector<std::string>& a, std::ostream& out, std::ostream&) {
                 return packCommand(a, out);
             }});
}

}  // namespace xbase::vkdb
