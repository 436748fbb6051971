/*
 * Gives the upgrade one place to write and one point at which it counts as done. UpgradeStaging
 * takes the lock, clears any leftover, and keys each staged file in targets_ by the data
 * directory's resolved name. commit() syncs the written scratch files, then publishes the list of
 * renames and applies it with finishCommit. finishCommit is shared with leftover recovery, and
 * skips files already moved.
 */
#include "admin/upgrade_staging.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/xbase/file_names.h"

namespace admin {

namespace fs = std::filesystem;

namespace {

// Makes the renames in `dir` durable before the next step relies on them.
void syncDirectory(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void syncFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The list of renames holds plain file names only; anything else did not come from us.
bool plainName(const std::string& name) {
    // A line without a tab gives an empty `to`, which fails here, so the whole list is refused.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// The whole list is parsed before finishCommit renames anything, so one bad line means no file is
// moved at all.
std::vector<std::pair<std::string, std::string>> readCommit(const fs::path& list) {
    std::ifstream in(list, std::ios::binary);
    if (!in)
        throw std::runtime_error(list.string() + ": cannot be read");
    std::vector<std::pair<std::string, std::string>> renames;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        const size_t tab = line.find('\t');
        const std::string from = line.substr(0, tab);
        const std::string to = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        if (!plainName(from) || !plainName(to))
            throw std::runtime_error(list.string() + ": not a list of renames this program wrote");
        renames.emplace_back(from, to);
    }
    return renames;
}

// A function-local static, so setUpgradeRenameHook and every commit in the process share one hook.
std::function<void(int)>& renameHook() {
    static std::function<void(int)> hook;
    return hook;
}

// Renames what is still in the scratch directory; a file already moved by an earlier try is gone from
// there, so repeating this is harmless.
void finishCommit(const fs::path& data, const fs::path& scratch) {
    const fs::path list = scratch / kUpgradeCommitName;
    int position = 0;
    for (const auto& [from, to] : readCommit(list)) {
        if (renameHook())
            renameHook()(position++);
        const fs::path source = scratch / from;
        if (fs::exists(source))
            fs::rename(source, data / to);
    }
    // The renames are made durable before the list that would redo them is removed. If the list
    // went first and a crash followed, lost renames would have nothing left to replay them.
    syncDirectory(data);
    fs::remove(list);
    fs::remove_all(scratch);
}

std::string resolvedName(const fs::path& data, const std::string& fileName) {
    // Staging goes by the name resolvePath gives, so two spellings of one data file share one
    // scratch file and one entry in targets_.
    return xbase::resolvePath((data / fileName).string()).filename().string();
}

// Finishes or throws away the scratch directory; the caller holds the upgrade lock.
UpgradeLeftover finishLeftover(const fs::path& dataDirectory) {
    const fs::path scratch = dataDirectory / kUpgradeScratchName;
    if (!fs::exists(scratch))
        return UpgradeLeftover::None;
    // The list exists only after commit() renamed it into place, so its presence alone decides
    // between finishing and discarding.
    if (fs::exists(scratch / kUpgradeCommitName)) {
        finishCommit(dataDirectory, scratch);
        return UpgradeLeftover::Finished;
    }
    fs::remove_all(scratch);
    return UpgradeLeftover::Discarded;
}

}  // namespace

void setUpgradeRenameHook(std::function<void(int position)> hook) {
    renameHook() = std::move(hook);
}

UpgradeLock::UpgradeLock(const fs::path& dataDirectory) {
    // A failed open and a lock already held both leave fd_ at -1, and held() cannot tell them
    // apart.
    const int fd = ::open((dataDirectory / kUpgradeLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    // Open-file-description locks belong to this open, not to the process. A second UpgradeLock
    // taken in the same program therefore fails while the staging's lock is held.
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

UpgradeLock::~UpgradeLock() {
    if (fd_ >= 0)
        ::close(fd_);  // closing the last descriptor of the description releases its lock
}

UpgradeLeftover finishInterruptedUpgrade(const fs::path& dataDirectory) {
    // This check runs before taking the lock so that nothing, not even the lock file, is created
    // when there is no leftover.
    if (!fs::exists(dataDirectory / kUpgradeScratchName))
        return UpgradeLeftover::None;
    const UpgradeLock lock(dataDirectory);
    if (!lock.held())
        return UpgradeLeftover::Running;
    // This checks again under the lock, because another program may have finished the leftover
    // after the check above.
    return finishLeftover(dataDirectory);
}

UpgradeStaging::UpgradeStaging(fs::path dataDirectory)
    : data_(std::move(dataDirectory)),
      lock_(std::make_unique<UpgradeLock>(data_)),
      scratch_(data_ / kUpgradeScratchName) {
    if (!lock_->held())
        throw std::runtime_error("another upgrade of this data directory is running");
    // A leftover commit that fails to finish throws here, and the constructor fails with it.
    finishLeftover(data_);
    fs::create_directory(scratch_);
}

UpgradeStaging::~UpgradeStaging() {
    if (committed_)
        return;
    std::error_code ec;
    // A list of renames that is already written means the upgrade is done: its files must stay for
    // the next try to put in place.
    if (!fs::exists(scratch_ / kUpgradeCommitName, ec))
        fs::remove_all(scratch_, ec);
}

fs::path UpgradeStaging::stage(const std::string& fileName, bool copyCurrent) {
    const std::string name = resolvedName(data_, fileName);
    const fs::path target = scratch_ / name;
    // Only the first stage() of a name copies the current file; later calls keep whatever was
    // written since.
    if (!targets_.count(name)) {
        if (copyCurrent && fs::exists(data_ / name))
            fs::copy_file(data_ / name, target, fs::copy_options::overwrite_existing);
        targets_[name] = name;
    }
    return target;
}

void UpgradeStaging::drop(const std::string& fileName) {
    const std::string name = resolvedName(data_, fileName);
    targets_.erase(name);
    std::error_code ec;
    fs::remove(scratch_ / name, ec);
}

bool UpgradeStaging::isStaged(const std::string& fileName) const {
    return targets_.count(resolvedName(data_, fileName)) > 0;
}

std::vector<std::string> UpgradeStaging::replacedFiles() const {
    std::vector<std::string> files;
    for (const auto& [from, to] : targets_)
        if (fs::exists(scratch_ / from) && fs::exists(data_ / to))
            files.push_back(to);
    return files;
}

void UpgradeStaging::commit() {
    std::ostringstream list;
    for (const auto& [from, to] : targets_) {
        if (fs::exists(scratch_ / from)) {
            // The contents are synced before the list names them, so a replayed rename never puts
            // an unwritten file in place.
            syncFile(scratch_ / from);
            list << from << '\t' << to << '\n';
        }
    }
    const fs::path writing = scratch_ / (std::string(kUpgradeCommitName) + ".writing");
    {
        std::ofstream out(writing, std::ios::binary | std::ios::trunc);
        out << list.str();
        out.flush();
        if (!out)
            throw fs::filesystem_error("the list of renames cannot be written", writing,
                                       std::make_error_code(std::errc::io_error));
    }
    syncFile(writing);
    // The list appears whole or not at all. A torn ".writing" file leaves no list, and the scratch
    // directory is then discarded.
    fs::rename(writing, scratch_ / kUpgradeCommitName);
    syncDirectory(scratch_);
    // This is set before the renames, so if one throws, the destructor keeps the scratch files for
    // the next try.
    committed_ = true;
    finishCommit(data_, scratch_);
}

}  // namespace admin
