#pragma once
// The report roads of the large-site bench (report_roads.cpp).

#include <filesystem>
#include <functional>
#include <map>
#include <string>

// Adds the times of the work-order status report to PDF and of its preview's first page to `times`.
// Needs a QApplication and a data directory with the shipped reports.
void measureReportRoads(const std::filesystem::path& dir, std::map<std::string, double>& times);
