#pragma once
// One audit's result files while they are made. Every file is written under a temporary name in the
// data directory ("~vka-<stem>-HW.dbf", "~vka-<stem>-FI.txt", "~vka-<stem>-F<k>") and only put in
// place once the whole result is there: the captured files first, then the program list, the
// hardware table last, as the merge starts from a hardware table and the once-a-day rule looks at it.
// Until then the last result of the same name stays whole in `data`, whatever stops the run (an
// error, a signal, the machine going off): a rerun finds yesterday's result and audits again.
//
// The stem (the workstation number, or 8 and the random id) is held by one run at a time: a lock
// file "~vka-<stem>.lock" with an flock that the system lets go when the run ends however it ends.
// Temporaries a killed run left are taken away by the next run of the same number, and those of runs
// without a number by any run, once their lock is free.
//
// One thread. The destructor takes away every temporary not put in place and lets the stem go.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace agent {

class PendingResult {
public:
    enum class Hold { Held, HeldElsewhere, Failed };

    // Takes the stem in `dataDirectory`; on Held `out` is the pending result, on Failed `error` says
    // why (the folder is missing, cannot be written ...).
    static Hold hold(const std::filesystem::path& dataDirectory, const std::string& stem,
                     std::unique_ptr<PendingResult>& out, std::string& error);
    ~PendingResult();
    PendingResult(const PendingResult&) = delete;
    PendingResult& operator=(const PendingResult&) = delete;

    const std::string& stem() const { return stem_; }
    // The names the result takes once in place (an existing entry of that name in any letter case).
    std::filesystem::path hardwareTable() const;
    std::filesystem::path programList() const;
    std::filesystem::path capturedFile(int k) const;

    // Where each is written meanwhile.
    std::filesystem::path hardwareTemporary() const { return temporary("-HW.dbf"); }
    std::filesystem::path programListTemporary() const { return temporary("-FI.txt"); }
    std::filesystem::path capturedTemporary(int k) const { return temporary("-F" + std::to_string(k)); }
    // Captured file k has been written to its temporary: it goes in place with the rest.
    void captured(int k) { captured_.push_back(k); }

    // Puts the whole result in place: each temporary is synced, renamed over its final name, and the
    // directory synced. False with the reason when a step fails; the result is then not whole and
    // what is still temporary is taken away.
    bool publish(std::string& error);

private:
    PendingResult(std::filesystem::path dataDirectory, std::string stem, int lockFd);
    std::filesystem::path temporary(const std::string& suffix) const;
    void removeTemporaries() const;

    std::filesystem::path dataDirectory_;
    std::string stem_;
    int lockFd_ = -1;
    std::vector<int> captured_;
};

// Temporaries of runs without a number whose lock is free (the run was killed): taken away. A run
// without a number draws an id no other run will draw again, so nobody else would.
void sweepAbandonedTemporaries(const std::filesystem::path& dataDirectory);

}  // namespace agent
