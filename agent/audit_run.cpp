#include "agent/audit_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <sstream>

#include "agent/drive_paths.h"
#include "agent/drive_walk.h"
#include "agent/hardware_collection.h"
#include "agent/hardware_record.h"
#include "agent/program_list.h"
#include "agent/result_files.h"
#include "agent/schedule.h"
#include "agent/system_services.h"
#include "platform/win/machine_facts.h"
#include "platform/win/registry.h"
#include "platform/xbase/file_names.h"

namespace agent {

namespace {

constexpr int kEndedWithMessage = 1;
constexpr int kStopped = 1;
constexpr int kAttemptsForAnId = 100;

struct ResultFiles {
    std::filesystem::path dataDirectory;
    std::string stem;  // the workstation number, or 8 and the random id
    std::filesystem::path hardwareTable;
    std::filesystem::path programList;
};

int fail(const AgentSetup& setup, const std::string& text) {
    setup.messages->show({text, "I/O Error", MessageIcon::Stop});
    return kEndedWithMessage;
}

ResultFiles namesFor(const std::filesystem::path& dataDirectory, const std::string& stem) {
    return {dataDirectory, stem, entryPath(dataDirectory, "HW" + stem + ".dbf"),
            entryPath(dataDirectory, "FI" + stem + ".txt")};
}

// Copies the template to the hardware table. A numbered run replaces its own earlier results; a run
// without a number draws ids until it can create a hardware table that no other run holds.
bool placeHardwareTable(const CommandLine& line, const std::filesystem::path& dataDirectory,
                        const std::string& templateBytes, ResultFiles& files) {
    if (line.hasNumber) {
        files = namesFor(dataDirectory, line.workstation);
        ::unlink(files.programList.c_str());
        ::unlink(files.hardwareTable.c_str());
        return writeWholeFile(files.hardwareTable, templateBytes, false);
    }
    for (int attempt = 0; attempt < kAttemptsForAnId; ++attempt) {
        files = namesFor(dataDirectory, "8" + drawResultId());
        if (writeWholeFile(files.hardwareTable, templateBytes, true)) {
            std::error_code ec;
            if (!std::filesystem::exists(std::filesystem::symlink_status(files.programList, ec))) {
                return true;
            }
            ::unlink(files.hardwareTable.c_str());  // an older run's list still holds this id
        } else if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

// The files named in AuditCfg.dbf, copied as <stem>.F1 .. <stem>.F10. Any failure skips that file.
void captureFiles(const AgentSetup& setup, SxCalls& sx, const DriveDirectory& drives,
                  const ResultFiles& files) {
    std::string sources[10];
    sx.errorLevel(2);
    if (sx.use(xbase::resolvePath((setup.agentDirectory / "AuditCfg.dbf").string()), "AuditCfg", 1)) {
        for (int k = 1; k <= 10; ++k) {
            const std::string field = "F" + std::to_string(k);
            sources[k - 1] = sx.getString(field.c_str()).value_or("");
        }
    }
    sx.closeAll();
    for (int k = 1; k <= 10; ++k) {
        std::string source = sources[k - 1];
        while (!source.empty() && source.back() == ' ') {
            source.pop_back();
        }
        const auto path = translateDrivePath(source, drives);
        std::string bytes;
        if (!path || !readRegularFile(*path, kMaxCopiedFileBytes, bytes)) {
            continue;  // an earlier run's copy, if any, stays
        }
        replaceFileAtomically(entryPath(files.dataDirectory, files.stem + ".F" + std::to_string(k)), bytes);
    }
}

// False when the listing was stopped: nothing is written, as a part of the list would pass at the
// merge for the whole.
bool writeProgramList(const AgentSetup& setup, const CommandLine& line, const DriveFacts& driveFacts,
                      const DriveDirectory& drives, const ResultFiles& files) {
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
    // Put in place whole, so that a reader never sees part of a list.
    std::ostringstream out;
    for (char letter : letters) {
        const auto directory = drives(letter);
        if (directory && !listProgramFiles(*directory, std::string(1, letter) + ":\\", out, setup.progress)) {
            return false;
        }
    }
    replaceFileAtomically(files.programList, out.str());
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

// The hardware table holds the template's copy from the moment it is placed; unless its record is
// committed, it goes again on whichever way the audit leaves, so that the merge never reads a blank one.
class UnfinishedHardwareTable {
public:
    explicit UnfinishedHardwareTable(const std::filesystem::path& path) : path_(path) {}
    ~UnfinishedHardwareTable() { remove(); }
    UnfinishedHardwareTable(const UnfinishedHardwareTable&) = delete;
    UnfinishedHardwareTable& operator=(const UnfinishedHardwareTable&) = delete;

    // The record is committed: the table stays.
    void keep() { settled_ = true; }
    // Now, before a message keeps the agent waiting on its user.
    void remove() {
        if (!settled_) {
            ::unlink(path_.c_str());
            settled_ = true;
        }
    }

private:
    std::filesystem::path path_;
    bool settled_ = false;
};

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

    const std::filesystem::path dataDirectory = entryPath(setup.agentDirectory, "DATA");
    const std::filesystem::path templatePath = entryPath(setup.agentDirectory, "DEVPROBE.DBF");
    std::string templateBytes;
    ResultFiles files;
    if (!readRegularFile(templatePath, kMaxCopiedFileBytes, templateBytes) ||
        !placeHardwareTable(line, dataDirectory, templateBytes, files)) {
        return fail(setup, "Unable to copy: '" + templatePath.string() + "' to '" +
                               (files.hardwareTable.empty() ? dataDirectory : files.hardwareTable).string() +
                               "'");
    }

    UnfinishedHardwareTable unfinished(files.hardwareTable);
    captureFiles(setup, sx, drives, files);
    if (!writeProgramList(setup, line, driveFacts, drives, files)) {
        return kStopped;  // the window was closed; the hardware table goes with `unfinished`
    }

    const auto abandon = [&](const std::string& what) {
        sx.closeAll();
        unfinished.remove();
        return fail(setup, what + ": '" + files.hardwareTable.string() + "'");
    };
    sx.errorLevel(2);
    if (!sx.use(files.hardwareTable, "DVP", 0)) {
        return abandon("Unable to open");
    }
    if (!sx.appendBlank()) {
        return abandon("Unable to append a record to");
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
        return abandon("Unable to write the record of");
    }
    unfinished.keep();
    sx.closeAll();
    return 0;
}

}  // namespace agent
