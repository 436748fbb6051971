#pragma once
// The report tables read from a data directory through the xBase engine: opened read-only, never
// locked, deleted records skipped whatever the engine's Deleted setting, text decoded from the
// table's code page.

#include <QString>

#include "platform/report/row_source.h"

namespace report {

class DbfRowSource : public RowSource {
public:
    explicit DbfRowSource(QString directory) : directory_(std::move(directory)) {}
    std::unique_ptr<TableReader> openTable(const QString& fileName) override;

private:
    QString directory_;
};

}  // namespace report
