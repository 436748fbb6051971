// One named workload on a work-order-shaped table per run, printing its wall time and the process's peak
// memory, so that each figure can be set beside another engine's doing the same work: one command per
// workload. The table is made by `append` (or given: any table of the same fields). See bench/README.md.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/cdx_key.h"
#include "platform/xbase/cdx_node.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "platform/xbase/table_internals.h"
#include "platform/xbase/tools/cdx_commands.h"

using namespace xbase;
namespace fs = std::filesystem;

namespace {

// WO_NUM N(8), OPENED D, STATUS C(1), PRIORITY N(1), CUSTOMER C(30), TECH C(10), SUBJECT C(60).
const TableSpec kShape{"WORKLOAD.DBF",
                       {{"WO_NUM", 'N', 8, 0},
                        {"OPENED", 'D', 8, 0},
                        {"STATUS", 'C', 1, 0},
                        {"PRIORITY", 'N', 1, 0},
                        {"CUSTOMER", 'C', 30, 0},
                        {"TECH", 'C', 10, 0},
                        {"SUBJECT", 'C', 60, 0}},
                       {}};
enum Field { kWoNum, kOpened, kStatus, kPriority, kCustomer, kTech, kSubject };

// The three tags of `build-tags`; the second alone is `build-tag` (one 30-character key).
const std::vector<TagSpec> kTags{{"WO_NUM", "WO_NUM", "", false, false},
                                 {"CUSTOMER", "UPPER(CUSTOMER)", "", false, false},
                                 {"OPENED", "DTOS(OPENED)+STATUS", "", false, false}};
const char* const kFilter = "STATUS = \"O\" .AND. PRIORITY >= 3";

const char* const kFirst[] = {"Acme",    "Northwind", "Baltic",   "Granite", "Harbor",   "Summit",
                              "Vertex",  "Orion",     "Pioneer",  "Atlas",   "Meridian", "Cobalt",
                              "Juniper", "Falcon",    "Sterling", "Lumen"};
const char* const kSecond[] = {"Logistics", "Dental", "Holdings", "Foods",  "Motors",   "Clinic",
                               "Bank",      "Press",  "Systems",  "Travel", "Textiles", "Energy"};
const char* const kStatuses = "OOCCCWH";
const char* const kTechs[] = {"ANNA", "BORIS", "CHEN", "DIANA", "EMIL", "FATIMA", "GUS", "HELGA"};
const char* const kSubjects[] = {
    "Printer does not print", "Cannot log in",         "Monitor flickers", "New laptop",
    "E-mail stuck in outbox", "Network share missing", "Install software"};

std::string customerName(std::mt19937& rng) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %s %u", kFirst[rng() % 16], kSecond[rng() % 12],
                  unsigned(rng() % 5000));
    return buf;
}

// Fills the current (appended) record: work order `number`; `rising` makes every key grow with it.
void fillRecord(Table& t, uint32_t number, std::mt19937& rng, bool rising) {
    const int32_t base = Date::fromYmd(2015, 1, 1)->dayNumber();
    t.putNumber(kWoNum, rising ? double(number) : double(rng() % 99999999));
    t.putDate(kOpened,
              Date::fromDayNumber(rising ? base + int32_t(number / 400) : base + int32_t(rng() % 4000)));
    t.putString(kStatus, std::string(1, kStatuses[rng() % 7]));
    t.putNumber(kPriority, double(1 + rng() % 5));
    if (rising) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "~NEW %08u", number);
        t.putString(kCustomer, buf);
    } else {
        t.putString(kCustomer, customerName(rng));
    }
    t.putString(kTech, kTechs[rng() % 8]);
    t.putString(kSubject, kSubjects[rng() % 7]);
}

uint32_t arg(const std::vector<std::string>& args, size_t i, const char* what) {
    if (i >= args.size())
        throw std::runtime_error(std::string("missing ") + what);
    return uint32_t(std::stoul(args[i]));
}

std::unique_ptr<Table> openOrCreate(const fs::path& path, bool exclusive) {
    if (fs::exists(path))
        return Table::open(path.string(), OpenOptions{.exclusive = exclusive});
    auto t = Table::create(path.string(), kShape);
    if (!exclusive) {
        t.reset();
        return Table::open(path.string());
    }
    return t;
}

// append N: N work orders appended to the table (made when missing), opened exclusively.
uint64_t append(const fs::path& path, const std::vector<std::string>& args) {
    const uint32_t n = arg(args, 0, "N");
    auto t = openOrCreate(path, true);
    std::mt19937 rng(29);
    const uint32_t start = t->physicalCount();
    for (uint32_t i = 1; i <= n; ++i) {
        t->appendBlank();
        fillRecord(*t, start + i, rng, false);
    }
    t->close();
    return n;
}

// shared-appends N random|rising: N records appended one by one with the table opened shared (each
// written through, with whatever tags the table has); run it on a table with tags and on a copy without.
uint64_t sharedAppends(const fs::path& path, const std::vector<std::string>& args) {
    const uint32_t n = arg(args, 0, "N");
    const bool rising = args.size() > 1 && args[1] == "rising";
    auto t = Table::open(path.string());
    std::mt19937 rng(31);
    const uint32_t start = t->physicalCount() + 100000000u / 2;
    for (uint32_t i = 1; i <= n; ++i) {
        t->appendBlank();
        fillRecord(*t, start + i, rng, rising);
        t->flush();
    }
    t->close();
    return n;
}

uint64_t buildTags(const fs::path& path, const std::vector<TagSpec>& tags) {
    auto t = Table::open(path.string(), OpenOptions{.exclusive = true});
    if (!CdxIndexSet::createIndex(*t, tags))
        throw std::runtime_error("the build was cancelled");
    return t->physicalCount();
}

// baseline [1]: what any build must do at least: read the records, compute the keys of the three tags
// (or of the one 30-character tag) through their expressions and sort them in memory.
uint64_t baseline(const fs::path& path, const std::vector<std::string>& args) {
    const bool one = !args.empty() && args[0] == "1";
    auto t = Table::open(path.string(), OpenOptions{.readOnly = true});
    std::vector<TagSpec> tags = one ? std::vector<TagSpec>{kTags[1]} : kTags;
    std::vector<Expression> keys;
    for (const auto& s : tags)
        keys.push_back(t->compile(s.key));
    const uint32_t count = t->physicalCount();
    std::vector<std::vector<cdx::Entry>> entries(tags.size());
    for (auto& e : entries)
        e.reserve(count);
    // Read in large pieces, as the build reads: the baseline is the least a build can do.
    TableInternals::scan(*t, 1, count, [&](uint32_t r, std::span<const char> rec) {
        for (size_t k = 0; k < keys.size(); ++k) {
            const ValueRef v = keys[k].evaluate({rec, r});
            std::string key;
            switch (v.type) {
                case Type::Numeric:
                    key = cdx::encodeNumber(v.number);
                    break;
                case Type::Date:
                    key = cdx::encodeDate(v.date.dayNumber());
                    break;
                default:
                    key = cdx::encodeCharacter(v.text, std::clamp(keys[k].width(), 1, cdx::kMaxKeyLen));
            }
            entries[k].push_back(cdx::Entry{std::move(key), r, 0});
        }
        return true;
    });
    for (auto& e : entries)
        std::sort(e.begin(), e.end(), [](const cdx::Entry& a, const cdx::Entry& b) {
            return cdx::compareEntry(a.key, a.rec, b.key, b.rec) < 0;
        });
    return count;
}

// filtered-scan: every record through a filter, in record order.
uint64_t filteredScan(const fs::path& path, const std::vector<std::string>&) {
    auto t = Table::open(path.string());
    t->setFilter(kFilter);
    uint64_t hits = 0;
    for (t->top(); !t->eof(); t->skip())
        ++hits;
    std::printf("matching=%llu\n", static_cast<unsigned long long>(hits));
    return t->physicalCount();
}

// seeks K: K seeks on the CUSTOMER tag, shared open, for names drawn as the records' names were drawn
// (most of them are there). Each name is drawn just before its seek, as the other engine timed beside
// this one draws its names, without reading records first, so the whole run compares too; drawing a
// name costs a small part of a seek.
uint64_t seeks(const fs::path& path, const std::vector<std::string>& args, double& seconds) {
    const uint32_t k = arg(args, 0, "K");
    auto t = Table::open(path.string());
    auto* set = dynamic_cast<CdxIndexSet*>(t->indexSet());
    if (!set || !set->hasTag("CUSTOMER"))
        throw std::runtime_error("the table has no CUSTOMER tag: run build-tags first");
    std::mt19937 rng(37);
    uint64_t found = 0;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < k; ++i)
        found += set->seek("CUSTOMER", Value::string(customerName(rng))) != 0;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("found=%llu\n", static_cast<unsigned long long>(found));
    return k;
}

// check, reindex: the administrators' repair tools as `vkdb` runs them (their report goes to stderr).
uint64_t vkdbCommand(const fs::path& path, const std::string& command) {
    vkdb::CommandSet commands;
    vkdb::addTableCommands(commands);
    vkdb::addIndexCommands(commands);
    std::string name = "vkdb", cmd = command, table = path.string();
    char* argv[] = {name.data(), cmd.data(), table.data()};
    std::ostringstream report;
    const int status = commands.run(3, argv, report, report);
    std::fputs(report.str().c_str(), stderr);
    if (status > 1)
        throw std::runtime_error(command + " failed");
    auto t = Table::open(path.string(), OpenOptions{.readOnly = true});
    return t->physicalCount();
}

void usage() {
    std::fprintf(
        stderr,
        "usage: xbase_workload TABLE WORKLOAD [ARGS]\n"
        "  append N                   append N work orders (the table is made when missing)\n"
        "  build-tags                 build the three tags WO_NUM, CUSTOMER, OPENED\n"
        "  build-tag                  build the one 30-character tag CUSTOMER\n"
        "  baseline [1]               compute the three (1: the one) tags' keys and sort them in memory\n"
        "  filtered-scan              every record through the filter %s\n"
        "  seeks K                    K seeks of drawn names on the CUSTOMER tag, shared open\n"
        "  shared-appends N [rising]  N appends one by one, shared open (random keys unless rising)\n"
        "  check                      vkdb check: the table's files and every tag against the records\n"
        "  reindex                    vkdb reindex: every tag rebuilt, saying what it repaired\n",
        kFilter);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        usage();
        return 2;
    }
    CdxIndexSet::registerFactory();
    setDeleted(true);
    if (const char* mb = std::getenv("VK_BUILD_BUDGET_MB"))
        CdxIndexSet::setBuildMemoryBudget(size_t(std::strtoul(mb, nullptr, 10)) << 20);
    if (const char* threads = std::getenv("VK_BUILD_THREADS"))
        CdxIndexSet::setBuildThreads(unsigned(std::strtoul(threads, nullptr, 10)));
    const fs::path path = argv[1];
    const std::string workload = argv[2];
    const std::vector<std::string> args(argv + 3, argv + argc);
    try {
        uint64_t items = 0;
        double seconds = -1;
        const auto start = std::chrono::steady_clock::now();
        if (workload == "append")
            items = append(path, args);
        else if (workload == "build-tags")
            items = buildTags(path, kTags);
        else if (workload == "build-tag")
            items = buildTags(path, {kTags[1]});
        else if (workload == "baseline")
            items = baseline(path, args);
        else if (workload == "filtered-scan")
            items = filteredScan(path, args);
        else if (workload == "seeks")
            items = seeks(path, args, seconds);
        else if (workload == "shared-appends")
            items = sharedAppends(path, args);
        else if (workload == "check" || workload == "reindex")
            items = vkdbCommand(path, workload);
        else {
            usage();
            return 2;
        }
        if (seconds < 0)
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        struct rusage ru {};
        ::getrusage(RUSAGE_SELF, &ru);
        std::printf("workload=%s items=%llu seconds=%.3f per_second=%.0f peak_mb=%.1f\n", workload.c_str(),
                    static_cast<unsigned long long>(items), seconds,
                    seconds > 0 ? double(items) / seconds : 0.0, double(ru.ru_maxrss) / 1024.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "xbase_workload: %s\n", e.what());
        return 1;
    }
    return 0;
}
