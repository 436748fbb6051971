#include "agent/schedule.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <ctime>

#include "agent/result_files.h"

namespace agent {

const char* weekdayFieldName(int weekday) {
    static constexpr std::array<const char*, 7> names{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                      "Thursday", "Friday", "Saturday"};
    return names[static_cast<std::size_t>(((weekday % 7) + 7) % 7)];
}

std::string dateText(const LocalTime& time) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", time.month % 100, time.day % 100, time.year % 10000);
    return text;
}

bool writtenOn(const std::filesystem::path& path, const LocalTime& today) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    std::tm parts{};
    const std::time_t written = info.st_mtime;
    localtime_r(&written, &parts);
    return parts.tm_year + 1900 == today.year && parts.tm_mon + 1 == today.month &&
           parts.tm_mday == today.day;
}

bool auditedOn(const std::filesystem::path& path, const LocalTime& today) {
    const auto records = tableRecordCount(path);
    return records && *records >= 1 && writtenOn(path, today);
}

ScheduleAnswer readSchedule(SxCalls& sx, const std::filesystem::path& table, const LocalTime& today) {
    sx.errorLevel(2);
    sx.closeAll();
    if (!sx.use(table, "Nodescan", 1)) {
        sx.closeAll();
        return ScheduleAnswer::CannotOpen;
    }
    if (tableRecordCount(table) == std::optional<std::uint32_t>(0)) {
        sx.closeAll();
        return ScheduleAnswer::NoRecord;
    }
    bool due = sx.getDateString("Date") == dateText(today);
    if (!due) {
        due = sx.getInteger("Month_Date") == today.day;
    }
    if (!due) {
        due = sx.getLogical(weekdayFieldName(today.weekday)).value_or(false);
    }
    sx.closeAll();
    return due ? ScheduleAnswer::Due : ScheduleAnswer::NotDue;
}

}  // namespace agent
