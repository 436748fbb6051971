#pragma once
// Where the upgrade writes. Nothing of the data directory is changed while the upgrade works: every
// file it changes is first copied into a scratch directory inside the data directory ("upgrade.new"),
// changed there, and only when every step is over are the new files renamed over the old ones.
//
// The renames cannot happen at once, so the list of them is written first (beside, then renamed to
// "upgrade.commit"): from that moment the upgrade counts as done, and if a crash stops the renames,
// finishInterruptedUpgrade puts the rest in place. A scratch directory without that list is the
// work of an upgrade that never finished; it is thrown away and the data directory is as it was.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace admin {

inline constexpr const char* kUpgradeScratchName = "upgrade.new";
inline constexpr const char* kUpgradeCommitName = "upgrade.commit";
// Locked by whoever works on the scratch directory, so that a colleague's program starting on the same
// directory, or a second upgrade, never finishes or throws away an upgrade that is still running.
inline constexpr const char* kUpgradeLockName = "upgrade.lck";

enum class UpgradeLeftover {
    None,       // no scratch directory
    Finished,   // a committed upgrade's remaining renames were done
    Discarded,  // an unfinished upgrade's scratch files were removed
    Running,    // another program is upgrading the directory right now: left alone
};

// The data directory's upgrade lock, taken without waiting; held() says whether it was got. Released
// when destroyed.
class UpgradeLock {
public:
    explicit UpgradeLock(const std::filesystem::path& dataDirectory);
    ~UpgradeLock();
    UpgradeLock(const UpgradeLock&) = delete;
    UpgradeLock& operator=(const UpgradeLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Finishes or throws away what an interrupted upgrade left in `dataDirectory`, unless an upgrade is
// running there (Running). Throws
// std::filesystem::filesystem_error when a rename fails (the commit then stays for the next try) and
// std::runtime_error when the list of renames is not one this program wrote.
UpgradeLeftover finishInterruptedUpgrade(const std::filesystem::path& dataDirectory);

// Called before each rename of a commit with its position in the list, for tests that act out a crash
// there by throwing; empty: none.
void setUpgradeRenameHook(std::function<void(int position)> hook);

class UpgradeStaging {
public:
    // Takes the upgrade lock (std::runtime_error when another upgrade holds it) and starts with an empty
    // scratch directory (after finishing or throwing away a leftover one).
    explicit UpgradeStaging(std::filesystem::path dataDirectory);
    // Removes the scratch directory unless commit() put its files in place.
    ~UpgradeStaging();
    UpgradeStaging(const UpgradeStaging&) = delete;
    UpgradeStaging& operator=(const UpgradeStaging&) = delete;

    const std::filesystem::path& directory() const { return scratch_; }

    // The scratch path of `fileName` (a plain file name of the data directory, matched there without
    // regard to case): the file that will replace it. Copies the current file there first when
    // `copyCurrent` and it exists. Registers the replacement.
    std::filesystem::path stage(const std::string& fileName, bool copyCurrent);
    // Forgets the replacement of `fileName` and removes its scratch file.
    void drop(const std::string& fileName);
    bool isStaged(const std::string& fileName) const;
    // The data directory's files that commit() will replace: staged, written, and present now.
    std::vector<std::string> replacedFiles() const;

    // Puts every staged file that exists in place of the data directory's file. Throws as
    // finishInterruptedUpgrade does; after the list is written a failure leaves the commit to be
    // finished by the next upgrade.
    void commit();

private:
    std::filesystem::path data_;
    std::unique_ptr<UpgradeLock> lock_;
    std::filesystem::path scratch_;
    std::map<std::string, std::string> targets_;  // scratch file name -> data directory file name
    bool committed_ = false;
};

}  // namespace admin
