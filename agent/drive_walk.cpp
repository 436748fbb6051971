#include "agent/drive_walk.h"

#include <cctype>

#include "agent/numbers.h"

namespace agent {

namespace {

constexpr std::uint32_t kRemovable = 2;
constexpr std::uint32_t kFixed = 3;
constexpr std::uint32_t kCdRom = 5;

const char* floppyOf(std::uint32_t media) {
    if (media == 1 || (media >= 6 && media <= 10)) {
        return "5.25 Floppy";
    }
    if (media >= 2 && media <= 5) {
        return "3.5 Floppy";
    }
    return nullptr;
}

void keepFloppy(DriveFacts& facts, char letter, const std::string& text) {
    if (letter == 'A') {
        facts.driveA = text;
    } else if (letter == 'B') {
        facts.driveB = text;
    }
}

// roamscan's guess for a diskette drive it cannot ask.
void keepDefault(DriveFacts& facts, char letter) {
    keepFloppy(facts, letter, letter == 'A' ? "3.5 Floppy" : "5.25 Floppy");
}

}  // namespace

bool walkDrives(Variant variant, DevprobeCalls& devprobe, DriveFacts& facts) {
    std::uint32_t handle = 0;
    std::uint32_t count = 0;
    const auto opened = devprobe.drivesOpen(handle, count);
    if (!opened) {
        return false;
    }
    if (*opened != 0) {
        return true;
    }
    for (std::uint32_t position = 0; position < count; ++position) {
        std::string root;
        std::uint32_t type = 0;
        devprobe.drivesGetType(handle, position, root, type);
        const char letter =
            root.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
        if (type == kFixed) {
            ++facts.fixedDrives;
            std::uint64_t total = 0;
            std::uint64_t free = 0;
            if (devprobe.drivesGetSpace(handle, position, total, free) == 0 && letter >= 'C' &&
                letter <= 'E') {
                facts.totalMb[letter - 'C'] = megabytes(total);
                facts.freeMb[letter - 'C'] = megabytes(free);
            }
        } else if (type == kRemovable) {
            std::uint32_t media = 0;
            const bool answered = devprobe.drivesGetMedia(handle, position, 0, media) == 0;
            if (answered && floppyOf(media) != nullptr) {
                keepFloppy(facts, letter, floppyOf(media));
            } else if (variant == Variant::Roamscan && (!answered || media < 1 || media > 11)) {
                keepDefault(facts, letter);
            }
        } else if (type == kCdRom) {
            facts.cdromSeen = true;
        } else if (variant == Variant::Roamscan && (type < 2 || type > 5)) {
            keepDefault(facts, letter);
        }
    }
    devprobe.drivesClose(handle);
    return true;
}

}  // namespace agent
