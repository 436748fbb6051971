#include "core/table_viewer.h"

#include <QKeyEvent>
#include <QVBoxLayout>
#include <memory>

#include "core/audit_file_names.h"
#include "core/busy_cursor.h"
#include "platform/ui/grid.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_dialog.h"

namespace {

const char* const kNotCaptured = "File not captured yet.";

void notCaptured(QWidget* owner) {
    ui::showInformation(QString::fromLatin1(kNotCaptured), {}, owner);
}

}  // namespace

TfrmTableViewer::TfrmTableViewer(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmTableViewer"));
    setWindowTitle(QStringLiteral("Press Escape to Exit"));
    resize(585, 388);
    table.setReadOnly(true);
    table.setTableType(data::TTableType::ttSXFOX);
    DBGrid1 = new ui::TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setIncrementalSearch(false);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setDataSource(&dsTable);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGrid1);
}

TfrmTableViewer::~TfrmTableViewer() {
    // The grid lets go of the data source before the table closes.
    DBGrid1->setDataSource(nullptr);
    table.close();
}

void TfrmTableViewer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShowProgramFiles(QWidget* owner, qint64 wsNum) {
    const std::optional<QString> name = core::programListFileName(wsNum);
    if (!name) {
        notCaptured(owner);
        return;
    }
    auto viewer = std::make_unique<TfrmTableViewer>(owner);
    viewer->table.setDatabaseName(QStringLiteral(".\\") + QLatin1String(core::kAuditDataDirectory));
    viewer->table.setTableName(*name);
    try {
        viewer->table.open();
    } catch (const std::exception&) {
        notCaptured(owner);
    }
    if (viewer->table.active())
        ui::showModal(std::move(viewer));
}

void ShowAuditLog(QWidget* owner, qint64 wsNum) {
    auto viewer = std::make_unique<TfrmTableViewer>(owner);
    viewer->table.setDatabaseName(QStringLiteral(".\\"));
    viewer->table.setTableName(QStringLiteral("AUDIT.dbf"));
    {
        BusyCursor busy;
        try {
            viewer->table.open();
            viewer->apTable.query(QStringLiteral("(WS_NUM = %1)").arg(wsNum));
        } catch (const std::exception&) {
            busy.restore();
            viewer->table.close();
            notCaptured(owner);
        }
    }
    if (viewer->table.active())
        ui::showModal(std::move(viewer));
}
