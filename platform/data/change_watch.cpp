/*
 * Notes each watched file's size, inode and modification time through stat and compares them
 * later. reset() takes the snapshot and marks it unsettled when any file was modified within
 * kSettleNs before the call. changed() stays true until a reset finds every time settled.
 */
#include "platform/data/change_watch.h"

#include <sys/stat.h>

#include <chrono>

namespace data {
namespace {

// Well beyond the clock's coarseness, and a margin for a file server whose clock is a little off.
constexpr int64_t kSettleNs = 2'000'000'000;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ChangeWatch::ChangeWatch(std::vector<std::filesystem::path> files) : files_(std::move(files)) {}

ChangeWatch::FileState ChangeWatch::stateOf(const std::filesystem::path& file) {
    FileState state;
    struct stat st {};
    // A missing file or empty path gives a state with exists false, so a file that stays missing
    // compares equal, and one that appears counts as a change.
    if (file.empty() || ::stat(file.c_str(), &st) != 0)
        return state;
    state.exists = true;
    state.size = uint64_t(st.st_size);
    state.inode = uint64_t(st.st_ino);
    // The seconds and nanoseconds are combined into one count; for example, 10 s and 5 ns become
    // 10000000005.
    state.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return state;
}

void ChangeWatch::reset() {
    const int64_t now = nowNs();
    seen_.clear();
    settled_ = true;
    for (const auto& file : files_) {
        seen_.push_back(stateOf(file));
        // A file modified one second before reset leaves settled_ false, and changed() keeps
        // answering true until a later reset.
        if (seen_.back().exists && seen_.back().modifiedNs > now - kSettleNs)
            settled_ = false;
    }
}

bool ChangeWatch::changed() const {
    // Before any reset seen_ is empty and settled_ false, so an unread set of files always counts
    // as changed.
    if (!settled_ || seen_.size() != files_.size())
        return true;
    for (size_t i = 0; i < files_.size(); ++i)
        if (!(stateOf(files_[i]) == seen_[i]))
            return true;
    return false;
}

}  // namespace data
