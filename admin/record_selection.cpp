#include "admin/record_selection.h"

#include "core/off_thread.h"
#include "platform/data/code_page.h"
#include "platform/data/table.h"
#include "platform/xbase/table.h"

namespace admin {

QVector<quint32> selectRecords(const data::TTable& table, const QString& condition) {
    const std::string file = table.filePath().toStdString();
    const QByteArray bytes = data::encodeText(condition, table.codePage());
    QVector<quint32> selected;
    core::runOffTheWindowsThread([&] {
        auto cursor = xbase::Table::open(file, xbase::OpenOptions{.readOnly = true});
        cursor->setQuery(std::string_view(bytes.constData(), size_t(bytes.size())));
        for (cursor->top(); !cursor->eof(); cursor->skip(1))
            selected.append(cursor->recno());
    });
    return selected;
}

}  // namespace admin
