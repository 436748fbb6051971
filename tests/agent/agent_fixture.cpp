/*
 * Builds the temporary agent directory each AgentTest runs in, and the AgentSetup the agent is
 * given. SetUp makes a fresh directory under /tmp, creates the three tables, writes a Monday
 * schedule and a capture-list record, and links the two libraries beside the agent. It then hands
 * the fixture's fake providers to the test build of the probe library; TearDown passes null
 * through the same entry before deleting the tree. setupFor connects the fixture's clock,
 * messages, drive map and progress list to the agent, and fills in memory and registry defaults
 * unless machineServices is set.
 */
#include "tests/agent/agent_fixture.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "core/data_dictionary.h"
#include "core/new_data_directory.h"
#include "devprobe/providers.h"
#include "platform/win/registry.h"

namespace fs = std::filesystem;

namespace agent_test {

namespace {

// Looks up DvpTestInstallProviders in the library and calls it with the providers. TearDown and
// useShippedDevprobe call it with nullptr.
void installFakes(const fs::path& library, const devprobe::Providers* providers) {
    // The same file as the agent loads, so the same instance of the library.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    // dlerror gives the loader's reason when the open fails.
    ASSERT_NE(handle, nullptr) << dlerror();
    auto install =
        reinterpret_cast<void (*)(const devprobe::Providers*)>(dlsym(handle, "DvpTestInstallProviders"));
    ASSERT_NE(install, nullptr);
    install(providers);
    // Closing only drops this handle's reference; the install call has already been made.
    dlclose(handle);
}

}  // namespace

// AGENT_FIXTURES is a directory fixed at build time.
fs::path fixturePath(const std::string& name) {
    return fs::path(AGENT_FIXTURES) / name;
}

std::unique_ptr<win::Registry> fixtureRegistry(const std::string& name) {
    std::ifstream in(fixturePath(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    auto registry = win::parseRegedit4(text.str(), error);
    EXPECT_NE(registry, nullptr) << name << ": " << error;
    // A file that fails to parse fails the test but still yields an empty registry, so callers
    // never get null.
    return registry != nullptr ? std::move(registry) : std::make_unique<win::Registry>();
}

FakeDrive fixedDrive(const std::string& root, std::uint64_t total, std::uint64_t free) {
    FakeDrive drive;
    drive.root = root;
    drive.type = win::DriveType::Fixed;
    drive.space = {total, free};
    return drive;
}

void AgentTest::SetUp() {
    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the name of the directory it
    // created.
    char pattern[] = "/tmp/vk-agent-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // create_directories also makes the agent directory that holds the data directory.
    fs::create_directories(dataDirectory());
    for (const char* table : {"DEVPROBE.DBF", "AUDITCFG.DBF", "Nodescan.dbf"}) {
        core::createTable(agentDirectory(), core::tableSpec(table));
    }
    // Due on Monday, the weekday of FakeClock's default time, so a plain run audits.
    schedule({{"MONDAY", "T"}});
    captureList({});
    // Symlinks rather than copies, so the agent loads the built libraries from its own directory.
    fs::create_symlink(VKSX_LIBRARY, agentDirectory() / "libvksx.so");
    fs::create_symlink(DEVPROBE_TEST_LIBRARY, agentDirectory() / "libdevprobe.so");

    // One fixed C drive: 2,500,000 total and 1,500,000 free.
    drives.drives = {fixedDrive("C:\\", 2'500'000, 1'500'000)};
    ticks.scripted = {1000, 1600};
    devprobe::Providers providers;
    providers.drives = &drives;
    providers.netbios = &netbios;
    providers.cards = &cards;
    providers.priority = &priority;
    providers.ticks = &ticks;
    // Through the build's own path: a path the agent has not loaded yet can still be taken away.
    installFakes(DEVPROBE_TEST_LIBRARY, &providers);
    // Tells TearDown there are providers to take back.
    fakesInstalled_ = true;
    fs::create_directories(driveDirectory('C'));
    // setupFor's drive lookup reads this map when the agent calls it, so letters a test adds later
    // are also found.
    driveMap['C'] = driveDirectory('C');
}

void AgentTest::TearDown() {
    if (fakesInstalled_) {
        // Skipped after useShippedDevprobe, which has already taken the fakes back.
        installFakes(DEVPROBE_TEST_LIBRARY, nullptr);
    }
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

int AgentTest::run(agent::Variant variant, const std::string& commandLine,
                   std::vector<std::string> environment) {
    return agent::runAgent(setupFor(variant, commandLine, std::move(environment)));
}

agent::AgentSetup AgentTest::setupFor(agent::Variant variant, const std::string& commandLine,
                                      std::vector<std::string> environment) {
    agent::AgentSetup setup;
    setup.variant = variant;
    setup.agentDirectory = agentDirectory();
    setup.commandLine = commandLine;
    setup.environment = std::move(environment);
    setup.clock = &clock;
    setup.messages = &messages;
    // The lambda captures this, so the setup must not be used after the fixture has gone.
    setup.driveDirectory = [this](char letter) -> std::optional<fs::path> {
        const auto it = driveMap.find(letter);
        return it == driveMap.end() ? std::nullopt : std::optional<fs::path>(it->second);
    };
    // With machineServices set, both hooks stay empty and the agent uses its own registry and
    // memory.
    if (!machineServices) {
        setup.memoryStatus = memory ? memory : [](std::uint64_t& total) {
            total = 8'000'000'000ull;
            return true;
        };
        setup.registry = registry ? registry : [] { return std::make_unique<win::Registry>(); };
    }
    // Returns true for every text, and each text is kept in order.
    setup.progress = [this](const std::string& text) {
        progress.push_back(text);
        return true;
    };
    return setup;
}

void AgentTest::schedule(const Values& values) {
    // Recreating the table first leaves exactly one record: the one appended here.
    core::createTable(agentDirectory(), core::tableSpec("Nodescan.dbf"));
    auto table = xbase::Table::open((agentDirectory() / "Nodescan.dbf").string());
    core::appendRecord(*table, values);
}

void AgentTest::captureList(const Values& values) {
    core::createTable(agentDirectory(), core::tableSpec("AUDITCFG.DBF"));
    auto table = xbase::Table::open((agentDirectory() / "AUDITCFG.DBF").string());
    core::appendRecord(*table, values);
}

// Parent directories are made as needed, so a relative path can name any depth.
fs::path AgentTest::driveFile(char letter, const std::string& relative, const std::string& content) {
    const fs::path path = driveDirectory(letter) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::vector<std::string> AgentTest::dataFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dataDirectory())) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order; sorting lets tests compare against a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string AgentTest::readFile(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::unique_ptr<xbase::Table> AgentTest::hardwareTable(const std::string& fileName) const {
    // top() moves to the first record, so callers can read fields at once.
    auto table = xbase::Table::open((dataDirectory() / fileName).string(), {.readOnly = true});
    table->top();
    return table;
}

// The fakes go first; the old link is then removed, because create_symlink fails if the name
// already exists.
void AgentTest::useShippedDevprobe() {
    installFakes(DEVPROBE_TEST_LIBRARY, nullptr);
    fakesInstalled_ = false;
    fs::remove(agentDirectory() / "libdevprobe.so");
    fs::create_symlink(DEVPROBE_LIBRARY, agentDirectory() / "libdevprobe.so");
}

void AgentTest::removeDevprobe() {
    fs::remove(agentDirectory() / "libdevprobe.so");
}

}  // namespace agent_test
