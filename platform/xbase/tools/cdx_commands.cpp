#include "platform/xbase/tools/cdx_commands.h"

#include <filesystem>

#include "platform/xbase/bulk.h"
#include "platform/xbase/cdx_error.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/error.h"
#include "platform/xbase/tools/table_check.h"

namespace xbase::vkdb {
namespace {

namespace fs = std::filesystem;

CdxIndexSet& indexOf(Table& t) {
    auto* set = dynamic_cast<CdxIndexSet*>(t.indexSet());
    if (!set)
        throw Error(t.path().filename().string() + " has no structural index");
    return *set;
}

// Opens a table without its index: for rebuilding an index that cannot be read.
std::unique_ptr<Table> openWithoutIndex(const std::string& name) {
    IndexSetFactory saved = structuralIndexFactory();
    registerStructuralIndexFactory({});
    try {
        auto t = Table::open(name, OpenOptions{.exclusive = true});
        registerStructuralIndexFactory(saved);
        return t;
    } catch (...) {
        registerStructuralIndexFactory(saved);
        throw;
    }
}

int reindexCommand(const TagSource& source, const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err) {
    if (args.size() != 1)
        throw Error("usage: vkdb reindex TABLE");
    std::unique_ptr<Table> t;
    std::string openProblem;
    try {
        t = Table::open(args[0], OpenOptions{.exclusive = true});
    } catch (const IndexError& e) {
        openProblem = e.what();
        t = openWithoutIndex(args[0]);
    }
    const std::string tableName = t->path().filename().string();
    // Whole records after the count are records an append never counted, or a count cut back: counted
    // again before the rebuild, they get their keys with the others.
    if (const uint32_t recounted = countUncountedRecords(*t))
        out << "Repaired: " << tableName << ": " << recounted << " records past the count of "
            << t->physicalCount() - recounted << " counted again\n";
    std::vector<TagSpec> specs;
    std::string indexName;
    if (auto* set = dynamic_cast<CdxIndexSet*>(t->indexSet())) {
        specs = set->tagSpecs();
        indexName = set->path();
    } else {
        std::error_code ec;
        if (fs::exists(t->indexPath(), ec)) {
            try {
                specs = CdxIndexSet::readTagSpecs(t->indexPath());
                for (const auto& s : specs) {  // an index written for another table names other fields
                    t->compile(s.key);
                    if (!s.forExpr.empty())
                        t->compile(s.forExpr);
                }
            } catch (const Error& e) {
                if (openProblem.empty())
                    openProblem = e.what();
                specs.clear();
            }
        }
        if (specs.empty() && source)
            specs = source(t->path().filename().string());
    }
    if (specs.empty()) {
        if (!openProblem.empty())
            err << openProblem << "\n";
        throw Error(t->path().filename().string() + ": the tags of the index are not known; nothing rebuilt");
    }
    if (!openProblem.empty())
        err << "Rebuilding after: " << openProblem << "\n";
    // What the rebuild mends (keys missing for records a crash left, keys of other records) is found on
    // its way, comparing each new tag with the old one as it is written.
    std::vector<std::string> repaired;
    CdxIndexSet::createIndex(*t, specs, {}, &repaired);
    for (const auto& r : repaired)
        out << "Repaired: " << indexName << ": " << r << "\n";
    out << "Reindexed " << args[0] << ": " << specs.size() << " tags\n";
    return 0;
}

int checkCommand(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() != 1)
        throw Error("usage: vkdb check TABLE");
    std::unique_ptr<Table> t;
    std::string indexProblem;
    try {
        t = Table::open(args[0], OpenOptions{.readOnly = true});
    } catch (const IndexError& e) {
        indexProblem = e.what();
        IndexSetFactory saved = structuralIndexFactory();
        registerStructuralIndexFactory({});
        try {
            t = Table::open(args[0], OpenOptions{.readOnly = true});
        } catch (...) {
            registerStructuralIndexFactory(saved);
            out << indexProblem << "\n";
            return 1;
        }
        registerStructuralIndexFactory(saved);
    }
    // One reading of the records serves the index's check and the table's own.
    TableFileCheck files(*t);
    auto* set = dynamic_cast<CdxIndexSet*>(t->indexSet());
    std::vector<std::string> problems;
    if (set)
        problems =
            set->check([&](uint32_t recno, std::span<const char> record) { files.record(recno, record); });
    else
        files.readRecords();
    bool sound = true;
    for (const auto& p : files.finish()) {
        out << t->path().filename().string() << ": " << p << "\n";
        sound = false;
    }
    if (!indexProblem.empty()) {
        out << indexProblem << "\n";
        return 1;
    }
    if (!set) {
        if (!t->header().hasStructuralIndex()) {
            if (sound)
                out << "No index\n";
            return sound ? 0 : 1;
        }
        out << t->indexPath().filename().string() << ": the index file is missing\n";
        return 1;
    }
    for (const auto& p : problems)
        out << set->path() << ": " << p << "\n";
    if (problems.empty() && sound)
        out << "OK: " << set->tagNames().size() << " tags\n";
    return problems.empty() && sound ? 0 : 1;
}

int seekCommand(const std::vector<std::string>& args, std::ostream& out) {
    std::vector<std::string> positional;
    bool nearest = false;
    for (const auto& a : args) {
        if (a == "--nearest")
            nearest = true;
        else
            positional.push_back(a);
    }
    if (positional.size() != 3)
        throw Error("usage: vkdb seek TABLE TAG VALUE [--nearest]");
    auto t = Table::open(positional[0], OpenOptions{.readOnly = true});
    uint32_t rec = indexOf(*t).seek(positional[1], Value::string(positional[2]), nearest);
    if (rec == 0)
        return 1;
    out << rec << "\n";
    return 0;
}

void tagLines(Table& t, std::ostream& out) {
    auto* set = dynamic_cast<CdxIndexSet*>(t.indexSet());
    if (!set)
        return;
    auto specs = set->tagSpecs();
    out << "Tags: " << specs.size() << "\n";
    for (const auto& s : specs) {
        out << s.name << "\t" << s.key;
        if (!s.forExpr.empty())
            out << "\tFOR " << s.forExpr;
        if (s.descending)
            out << "\tDESCENDING";
        if (s.unique)
            out << "\tUNIQUE";
        out << "\n";
    }
}

}  // namespace

void addIndexCommands(CommandSet& set, TagSource tagSource) {
    CdxIndexSet::registerFactory();
    set.add({"reindex", "reindex TABLE",
             [tagSource](const std::vector<std::string>& a, std::ostream& out, std::ostream& err) {
                 return reindexCommand(tagSource, a, out, err);
             }});
    set.add({"check", "check TABLE", [](const std::vector<std::string>& a, std::ostream& out, std::ostream&) {
                 return checkCommand(a, out);
             }});
    set.add({"seek", "seek TABLE TAG VALUE [--nearest]",
             [](const std::vector<std::string>& a, std::ostream& out, std::ostream&) {
                 return seekCommand(a, out);
             }});
    set.addDumpOption({"--tag", true, [](Table& t, const std::string& tag) { indexOf(t).setOrder(tag); }});
    set.addInfoSection(tagLines);
}

}  // namespace xbase::vkdb
