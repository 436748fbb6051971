#include "agent/audit_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "agent/drive_paths.h"
#include "agent/drive_walk.h"
#include "agent/hardware_collection.h"
#include "agent/hardware_record.h"
#include "agent/pending_result.h"
#include "agent/program_list.h"
#include "agent/result_files.h"
#include "agent/schedule.h"
#include "agent/system_services.h"
#include "platform/win/drive_map.h"
#include "platform/win/machine_facts.h"
#include "platform/win/registry.h"
#include "platform/xbase/file_names.h"

namespace agent {

namespace {

constexpr int kEndedWithMessage = 1;
constexpr int kStopped = 1;
constexpr int kAttemptsForAnId = 100;
constexpr int kCapturedFiles = 10;

int fail(const AgentSetup& setup, const std::string& text) {
    setup.messages->show({text, "I/O Error", MessageIcon::Stop});
    return kEndedWithMessage;
}

std::string quotedPath(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// The VK_DRIVES entries of the run's environment that name no drive; a map that leaves a drive out
// would list a disk as empty.
std::vector<std::string> refusedDriveMapEntries(const std::vector<std::string>& environment) {
    std::vector<std::string> refused;
    for (const auto& entry : environment) {
        if (entry.compare(0, 10, "VK_DRIVES=") == 0) {
            win::parsePinnedDrives(std::string_view(entry).substr(10), &refused);
            break;
        }
    }
    return refused;
}

// The result's stem held for this run: the workstation number, or 8 and an id that neither another
// run nor an earlier result has. False, with the message shown, when it cannot be had.
bool holdResult(const AgentSetup& setup, const CommandLine& line, const std::filesystem::path& dataDirectory,
                std::unique_ptr<PendingResult>& pending, int& status) {
    std::string error;
    if (line.hasNumber) {
        switch (PendingResult::hold(dataDirectory, line.workstation, pending, error)) {
            case PendingResult::Hold::Held:
                return true;
            case PendingResult::Hold::HeldElsewhere:
                status = fail(setup, "Workstation " + line.workstation +
                                         " is being audited by another run of the agent: this run ends "
                                         "without a result");
                return false;
            case PendingResult::Hold::Failed:
                break;
        }
    } else {
        for (int attempt = 0; attempt < kAttemptsForAnId; ++attempt) {
            const auto held = PendingResult::hold(dataDirectory, "8" + drawResultId(), pending, error);
            if (held == PendingResult::Hold::Failed) {
                break;
            }
            std::error_code ec;
            if (held == PendingResult::Hold::Held &&
                !std::filesystem::exists(std::filesystem::symlink_status(pending->hardwareTable(), ec)) &&
                !std::filesystem::exists(std::filesystem::symlink_status(pending->programList(), ec))) {
                return true;
            }
            pending.reset();  // an earlier result or another run has this id
        }
        if (error.empty()) {
            error = "no free result name was found";
        }
    }
    status = fail(setup, "Unable to write the results in " + quotedPath(dataDirectory) + ": " + error);
    return false;
}

// The files named in AuditCfg.dbf, copied to the captured files' temporaries. A file that cannot be
// read is passed over (an earlier run's copy, if any, stays); one that cannot be written ends the
// audit, as the result would not be whole. False, with the message shown, then.
bool captureFiles(const AgentSetup& setup, SxCalls& sx, const DriveDirectory& drives, PendingResult& pending,
                  int& status) {
    std::string sources[kCapturedFiles];
    sx.errorLevel(2);
    if (sx.use(xbase::resolvePath((setup.agentDirectory / "AuditCfg.dbf").string()), "AuditCfg", 1)) {
        for (int k = 1; k <= kCapturedFiles; ++k) {
            const std::string field = "F" + std::to_string(k);
            sources[k - 1] = sx.getString(field.c_str()).value_or("");
        }
    }
    sx.closeAll();
    for (int k = 1; k <= kCapturedFiles; ++k) {
        std::string source = sources[k - 1];
        while (!source.empty() && source.back() == ' ') {
            source.pop_back();
        }
        const auto path = translateDrivePath(source, drives);
        std::string bytes;
        if (!path || !readRegularFile(*path, kMaxCopiedFileBytes, bytes)) {
            continue;
        }
        if (!writeWholeFile(pending.capturedTemporary(k), bytes, false)) {
            status = fail(setup, "Unable to write: " + quotedPath(pending.capturedFile(k)) + ": " +
                                     std::strerror(errno));
            return false;
        }
        pending.captured(k);
    }
    return true;
}

// The program list of the drives the run lists, written to its temporary. False when the listing
// was stopped (the window was closed) or a drive cannot be listed or the list cannot be written;
// the message is shown for the last two.
bool writeProgramList(const AgentSetup& setup, const CommandLine& line, const DriveFacts& driveFacts,
                      const DriveDirectory& drives, PendingResult& pending, int& status) {
    std::string letters;
    if (line.hasServerDrives) {
        letters = line.serverDrives;
    } else {
        letters = "C";
        if (driveFacts.fixedDrives > 1) {
            letters += 'D';
        }
        if (driveFacts.fixedDrives > 2) {
            letters += 'E';
        }
    }
    std::ostringstream out;
    for (char letter : letters) {
        const std::string letterForm = std::string(1, letter) + ":\\";
        // A drive that lists nothing would pass at the merge for a disk without programs, and every
        // program item the audits had added would go.
        const auto directory = drives(letter);
        if (!directory && !line.hasServerDrives && letter != 'C') {
            continue;  // counted among the fixed drives, but under another letter
        }
        if (!directory) {
            status = fail(setup, "Unable to list drive " + letterForm + ": the workstation has no drive " +
                                     std::string(1, letter) + ":");
            return false;
        }
        std::string why;
        switch (listProgramFiles(*directory, letterForm, out, setup.progress, &why)) {
            case ListingEnd::Done:
                break;
            case ListingEnd::Stopped:
                status = kStopped;
                return false;
            case ListingEnd::Unreadable:
                status = fail(setup, "Unable to list drive " + letterForm + " (" + quotedPath(*directory) +
                                         "): " + why);
                return false;
        }
    }
    if (!writeWholeFile(pending.programListTemporary(), out.str(), false)) {
        status = fail(setup,
                      "Unable to write: " + quotedPath(pending.programList()) + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

void writeFixedFields(Variant variant, const DriveFacts& drives, HardwareRecord& record) {
    record.putText("FPU", "Internal");
    record.putNumber("Dos_Mem", 640);
    record.putNumber("Fre_Mem", 640);
    if (variant == Variant::Roamscan) {
        record.putNumber("Exp_Mem", 0);
    }
    record.putText("Drive_A", drives.driveA);
    record.putText("Drive_B", drives.driveB);
    if (variant == Variant::Nodescan) {
        record.putText("Mouse_Ver", "NT");
    }
    static const char* const totals[] = {"Drive_C", "Drive_D", "Drive_E"};
    static const char* const frees[] = {"Free_C", "Free_D", "Free_E"};
    for (int i = 0; i < 3; ++i) {
        if (drives.fixedDrives > i || i == 0) {
            record.putNumber(totals[i], static_cast<double>(drives.totalMb[i]));
            record.putNumber(frees[i], static_cast<double>(drives.freeMb[i]));
        }
    }
}

std::string timeText(const LocalTime& time) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour % 100, time.minute % 100, time.second % 100);
    return text;
}

// Null, with the reason in error, when the registry file cannot serve: an audit of blank fields would
// pass at the merge for a real one.
std::unique_ptr<win::Registry> loadRegistry(const AgentSetup& setup, std::string& error) {
    if (setup.registry) {
        return setup.registry();
    }
    return win::loadRegistry(error);
}

}  // namespace

int runAudit(const AgentSetup& setup, const CommandLine& line, DevprobeCalls& devprobe, SxCalls& sx) {
    std::uint32_t loopTime = 0;
    if (devprobe.loopTime(loopTime) != 0) {
        loopTime = 0;
    }
    if (line.raw) {
        setup.messages->show({"Raw Speed is '" + std::to_string(loopTime) + "'", "Raw Speed Result",
                              MessageIcon::Information});
        return 0;
    }

    DriveFacts driveFacts;
    if (!walkDrives(setup.variant, devprobe, driveFacts)) {
        return fail(setup, "Unable to load: '" + devprobe.path().string() + "'");
    }
    const DriveDirectory drives = setup.driveDirectory ? setup.driveDirectory : machineDriveDirectory();
    // Read before any result file is touched: a registry that cannot serve leaves the last results.
    std::string registryError;
    const auto registry = loadRegistry(setup, registryError);
    if (!registry) {
        return fail(setup, registryError);
    }

    if (const auto refused = refusedDriveMapEntries(setup.environment); !refused.empty()) {
        std::string named;
        for (const auto& entry : refused) {
            named += (named.empty() ? "'" : ", '") + entry + "'";
        }
        return fail(setup, "The drive map VK_DRIVES cannot be used: " + named +
                               (refused.size() == 1 ? " is" : " are") +
                               " not of the form letter=/folder, each letter once");
    }

    const std::filesystem::path dataDirectory = entryPath(setup.agentDirectory, "DATA");
    const std::filesystem::path templatePath = entryPath(setup.agentDirectory, "DEVPROBE.DBF");
    const auto copyFailed = [&](const std::string& why) {
        return fail(setup,
                    "Unable to copy: " + quotedPath(templatePath) + " to " +
                        quotedPath(entryPath(
                            dataDirectory,
                            "HW" + (line.hasNumber ? line.workstation : std::string("8<id>")) + ".dbf")) +
                        ": " + why);
    };
    std::error_code ec;
    if (!std::filesystem::is_directory(dataDirectory, ec)) {
        return copyFailed("the folder " + quotedPath(dataDirectory) + " does not exist");
    }
    std::string templateBytes;
    std::string why;
    if (!readRegularFile(templatePath, kMaxCopiedFileBytes, templateBytes, &why)) {
        return copyFailed(why);
    }

    // Every file goes under a temporary name until the whole result is there; the last result stays
    // in place meanwhile, whatever ends the run.
    std::unique_ptr<PendingResult> pending;
    int status = kEndedWithMessage;
    if (!holdResult(setup, line, dataDirectory, pending, status)) {
        return status;
    }
    sweepAbandonedTemporaries(dataDirectory);
    if (!writeWholeFile(pending->hardwareTemporary(), templateBytes, false)) {
        return copyFailed(std::strerror(errno));
    }
    if (!captureFiles(setup, sx, drives, *pending, status) ||
        !writeProgramList(setup, line, driveFacts, drives, *pending, status)) {
        return status;
    }

    const auto abandon = [&](const std::string& what) {
        sx.closeAll();
        return fail(setup, what);
    };
    sx.errorLevel(2);
    if (!sx.use(pending->hardwareTemporary(), "DVP", 0)) {
        return abandon("Unable to open the copy of " + quotedPath(templatePath) + ": " +
                       sx.whyNotOpened(pending->hardwareTemporary()));
    }
    if (!sx.appendBlank()) {
        return abandon("Unable to append a record to the copy of " + quotedPath(templatePath));
    }
    SxHardwareRecord record(sx);
    writeFixedFields(setup.variant, driveFacts, record);

    CollectionInput input;
    input.loopTime = loopTime;
    input.cdromSeen = driveFacts.cdromSeen;
    input.devprobe = &devprobe;
    input.registry = registry.get();
    input.memoryStatus = setup.memoryStatus ? setup.memoryStatus : MemoryStatus(systemMemoryStatus);
    collectHardware(setup.variant, input, record);

    const LocalTime now = setup.clock->now();
    sx.replaceDate("Audit_Date", dateText(now));
    record.putText("Audit_Time", timeText(now));
    if (!sx.commit()) {
        return abandon("Unable to write the record of " + quotedPath(pending->hardwareTable()));
    }
    sx.closeAll();
    if (!pending->publish(why)) {
        return fail(setup, "Unable to put the results in place: " + why);
    }
    return 0;
}

}  // namespace agent
