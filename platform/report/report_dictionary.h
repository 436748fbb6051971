#pragma once
// The report dictionary CRW.CRR: the tables a report designer offers, each under the alias formulas
// use, and the links between them that the designer proposes when a second table is added. The
// fields are not listed: they come from the tables themselves, so the dictionary never goes stale
// when a table gains a field.
//
// The file is one signature line followed by a JSON document, like a report file.

#include <QByteArray>
#include <QString>
#include <vector>

namespace report {

inline constexpr char kDictionarySignature[] = "VELKOR REPORT DICTIONARY 1";

struct DictionaryTable {
    QString alias;  // e.g. "Tasks"
    QString file;   // e.g. "TASKS.DBF", in the data directory
};

// Two fields that name the same thing, such as a work order's and a workstation's WS_NUM.
struct DictionaryLink {
    QString from;  // "Alias.FIELD"
    QString to;    // "Alias.FIELD"
};

struct ReportDictionary {
    std::vector<DictionaryTable> tables;
    std::vector<DictionaryLink> links;

    const DictionaryTable* table(const QString& alias) const;  // any case; nullptr when not listed
};

// Throw report::Error naming the file and what is wrong with it.
ReportDictionary parseReportDictionary(const QByteArray& bytes, const QString& fileName);
ReportDictionary readReportDictionary(const QString& path);
QByteArray serializeReportDictionary(const ReportDictionary& dictionary);
// Writes the whole file or nothing.
void writeReportDictionary(const ReportDictionary& dictionary, const QString& path);

}  // namespace report
