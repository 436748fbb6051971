#pragma once
// The schedule table Nodescan.dbf of the agent directory and the once-a-day rule.

#include <filesystem>
#include <string>

#include "agent/agent_setup.h"
#include "agent/sx_calls.h"

namespace agent {

// The weekday's field name in the schedule, in English whatever the locale ("Sunday" for 0).
const char* weekdayFieldName(int weekday);

// "mm/dd/yyyy", the form the engine gives dates in.
std::string dateText(const LocalTime& time);

// True when `path` exists and was last written on the clock's date.
bool writtenOn(const std::filesystem::path& path, const LocalTime& today);

// True when the hardware table at `path` is a whole result written on the clock's date: a table
// holding its record. Anything else there (an empty table an older agent left when it was stopped)
// does not keep today's audit from running.
bool auditedOn(const std::filesystem::path& path, const LocalTime& today);

enum class ScheduleAnswer { Due, NotDue, CannotOpen, NoRecord };

// Opens the first record of the schedule read-only and tests, in this order, Date, Month_Date and the
// field of today's weekday. All work areas are closed again. NoRecord: the table holds none, so it
// could never make the agent due.
ScheduleAnswer readSchedule(SxCalls& sx, const std::filesystem::path& table, const LocalTime& today);

}  // namespace agent
