#pragma once
// A data directory for training and library tests: every table of the dictionary, with a few people,
// departments, locations, networks, courses, history records, staff and library items.

#include <QDate>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <initializer_list>
#include <utility>

namespace trfixture {

using Row = std::initializer_list<std::pair<const char*, QVariant>>;

class TrainingDirectory {
public:
    TrainingDirectory();
    const QString& path() const { return path_; }
    // Appends a record to a table of the directory.
    void add(const QString& table, Row values) const;
    // Records of a table (deleted ones not counted).
    int count(const QString& table) const;

private:
    QTemporaryDir dir_;
    QString path_;
};

// Workstation numbers of the fixture's people.
enum Person : int { kSmith = 1, kJones = 2, kAdams = 3, kMiller = 4 };

}  // namespace trfixture
