#pragma once
// A data directory for help-desk tests: every table of the dictionary, a few staff members with
// their rates, and an empty full-text index.

#include <QString>
#include <QTemporaryDir>

namespace hdfixture {

class HelpDeskDirectory {
public:
    HelpDeskDirectory();
    const QString& path() const { return path_; }
    QString file(const QString& name) const { return path_ + QLatin1Char('/') + name; }
    QString taskIndex() const { return file(QStringLiteral("tasks.ia")); }

private:
    QTemporaryDir dir_;
    QString path_;
};

}  // namespace hdfixture
