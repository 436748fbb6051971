/*
 * Reads, checks and writes the report dictionary: a signature line, then a JSON object holding
 * "tables" and "links" arrays. parseReportDictionary checks the signature and the JSON, then each
 * table and link in order, refusing a duplicate alias through table() on the tables already added.
 * readReportDictionary caps the file's size and passes the bare file name for messages.
 * serializeReportDictionary writes the same shape back, and writeReportDictionary commits it
 * through QSaveFile.
 */
#include "platform/report/report_dictionary.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "platform/report/value.h"

namespace report {
namespace {

// One mebibyte; a larger file is refused before it is read.
constexpr qint64 kMaxFileSize = 1024 * 1024;

[[noreturn]] void damaged(const QString& fileName, const QString& what) {
    throw Error(QStringLiteral("The report dictionary %1 is damaged: %2.").arg(fileName, what));
}

// Exactly one dot with text on both sides: "Tasks.WS_NUM" passes; ".WS_NUM", "Tasks." and "A.B.C"
// fail.
bool isAliasDotField(const QString& text) {
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    return dot > 0 && dot < text.size() - 1 && text.indexOf(QLatin1Char('.'), dot + 1) < 0;
}

}  // namespace

// Linear search returning the first match, ignoring case, so "tasks" finds "Tasks".
const DictionaryTable* ReportDictionary::table(const QString& alias) const {
    for (const DictionaryTable& t : tables)
        if (t.alias.compare(alias, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

ReportDictionary parseReportDictionary(const QByteArray& bytes, const QString& fileName) {
    const qsizetype newline = bytes.indexOf('\n');
    // Trimming lets a trailing carriage return or blanks follow the signature; bytes without any
    // newline are refused.
    if (newline < 0 || bytes.left(newline).trimmed() != QByteArray(kDictionarySignature))
        throw Error(QStringLiteral("%1 is not a report dictionary of this program.").arg(fileName));
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.mid(newline + 1), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        damaged(fileName, parseError.errorString());
    const QJsonObject root = doc.object();
    ReportDictionary out;
    // A missing "tables" key reads as an empty array; an entry that is not an object reads as
    // empty and fails the alias check.
    for (const QJsonValue& v : root.value(QStringLiteral("tables")).toArray()) {
        const QJsonObject o = v.toObject();
        DictionaryTable t{o.value(QStringLiteral("alias")).toString(),
                          o.value(QStringLiteral("file")).toString()};
        // The file must be a bare name: any slash or backslash is refused.
        if (t.alias.isEmpty() || t.file.isEmpty() || t.file.contains(QLatin1Char('/')) ||
            t.file.contains(QLatin1Char('\\')))
            damaged(fileName, QStringLiteral("a table needs an alias and a file name in the data directory"));
        if (out.table(t.alias))
            damaged(fileName, QStringLiteral("the alias %1 is listed twice").arg(t.alias));
        out.tables.push_back(t);
    }
    for (const QJsonValue& v : root.value(QStringLiteral("links")).toArray()) {
        const QJsonObject o = v.toObject();
        DictionaryLink l{o.value(QStringLiteral("from")).toString(),
                         o.value(QStringLiteral("to")).toString()};
        // Only the form is checked; a link may name aliases the tables do not list.
        if (!isAliasDotField(l.from) || !isAliasDotField(l.to))
            damaged(fileName, QStringLiteral("a link joins two fields written Alias.FIELD"));
        out.links.push_back(l);
    }
    return out;
}

ReportDictionary readReportDictionary(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(
            QStringLiteral("The report dictionary %1 cannot be read: %2").arg(path, file.errorString()));
    if (file.size() > kMaxFileSize)
        damaged(path, QStringLiteral("it is far too large"));
    return parseReportDictionary(file.readAll(), QFileInfo(path).fileName());
}

QByteArray serializeReportDictionary(const ReportDictionary& dictionary) {
    QJsonArray tables, links;
    for (const DictionaryTable& t : dictionary.tables)
        tables.append(QJsonObject{{QStringLiteral("alias"), t.alias}, {QStringLiteral("file"), t.file}});
    for (const DictionaryLink& l : dictionary.links)
        links.append(QJsonObject{{QStringLiteral("from"), l.from}, {QStringLiteral("to"), l.to}});
    const QJsonObject root{{QStringLiteral("tables"), tables}, {QStringLiteral("links"), links}};
    // Exactly the layout parseReportDictionary reads back.
    return QByteArray(kDictionarySignature) + '\n' + QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void writeReportDictionary(const ReportDictionary& dictionary, const QString& path) {
    // QSaveFile replaces the target only on commit, so a failed write leaves the old file as it
    // was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(serializeReportDictionary(dictionary)) < 0 ||
        !file.commit())
        throw Error(
            QStringLiteral("The report dictionary %1 cannot be written: %2").arg(path, file.errorString()));
}

}  // namespace report
