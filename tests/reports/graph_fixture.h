#pragma once
// A data directory with the tables the graphs read, made from the data dictionary, as the current
// directory for the length of a test.

#include <QString>
#include <QTemporaryDir>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class GraphFixture {
public:
    GraphFixture();
    ~GraphFixture();

    std::filesystem::path path() const { return dir_.path().toStdString(); }
    // Appends a record given as text (numbers in decimal, dates YYYYMMDD).
    void add(const std::string& table, const std::vector<std::pair<std::string, std::string>>& values);
    bool exists(const QString& name) const;

private:
    QTemporaryDir dir_;
    QString previous_;
};
