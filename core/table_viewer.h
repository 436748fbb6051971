#pragma once
// The table viewer: a modal window that shows a table read-only in a grid, every field in its default
// column; Escape closes it. It shows a workstation's program list (FI<n>.dbf in the `data`
// subdirectory) and a workstation's rows of the audit change log (AUDIT.dbf).

#include <QDialog>

#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/table.h"

namespace ui {
class TDBGrid;
}

class TfrmTableViewer : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTableViewer(QWidget* parent = nullptr);
    ~TfrmTableViewer() override;

    data::TTable table;
    data::TDataSource dsTable{&table, nullptr};
    data::TApollo apTable{&table};
    ui::TDBGrid* DBGrid1;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Shows the program list of workstation `wsNum`; "File not captured yet." when there is none or it
// cannot be opened.
void ShowProgramFiles(QWidget* owner, qint64 wsNum);

// Shows the audit change log rows of workstation `wsNum`; "File not captured yet." when the log cannot be
// opened or filtered.
void ShowAuditLog(QWidget* owner, qint64 wsNum);
