#pragma once
// The report catalogue "Report Listing" over Reports.dbf: lists the reports of one module, previews
// and prints them through the report engine (summary reports ask a date range first), and makes,
// designs, copies, renames and deletes custom reports. The designer is a separate program named by
// vkwin.ini [REPORTS] CRWDIR, started with an argument list and never through a shell. At most one
// catalogue window exists.

#include <QDate>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QWidget>
#include <functional>

class QButtonGroup;
class QProcess;
class QGroupBox;
class QPrinter;
class QPushButton;
class TAccessControl;

namespace data {
class TDataSource;
class TTable;
}  // namespace data
namespace report {
class TCrpe;
}
namespace ui {
class TDBGrid;
}

class TfrmReportNotebook : public QWidget {
    Q_OBJECT
public:
    // `access` null: every right (used by tests and the set-up login).
    explicit TfrmReportNotebook(const TAccessControl* access, QWidget* parent = nullptr);
    ~TfrmReportNotebook() override;

    QGroupBox* rgModule;
    QButtonGroup* moduleButtons;
    ui::TDBGrid* DBGrid1;
    QPushButton* btnNew;
    QPushButton* btnPreview;
    QPushButton* btnDesign;
    QPushButton* btnPrint;
    QPushButton* btnDelete;
    QPushButton* btnCopy;
    QPushButton* btnRename;
    QPushButton* btnQuit;
    data::TTable* tblReports;
    data::TDataSource* dsReports;

    report::TCrpe* ReportEngine = nullptr;
    QDate FromDate;
    QDate ToDate;

    // What the window asks outside itself; tests replace them.
    std::function<bool(const QString& caption, const QString& prompt, QString& value)> askText;
    std::function<bool(QPrinter& printer)> choosePrinter;
    std::function<QString()> locateDesigner;  // a chosen crw32.exe, empty when cancelled
    QString SettingsPath;                     // vkwin.ini; empty: the machine's own

    int moduleIndex() const;
    void setModuleIndex(int index);  // as clicking the choice
    void rgModuleClick();
    void btnPreviewClick();
    void btnPrintClick();
    void btnDesignClick();
    void btnNewClick();
    void btnCopyClick();
    void btnDeleteClick(bool askFirst = true);
    void btnRenameClick();
    void btnQuitClick();
    // Starts the designer on the current row's report; true when the designer was found.
    bool StartReportDesigner();
    // The designer started last by New or Design, while it runs.
    QProcess* designerProcess() const { return designer_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Locks the current row for what is done with its report. A preview or print (`viewing`) goes on
    // without the lock where the catalogue cannot be written here: nobody changes it through this
    // directory. A refusal is shown, and false returned.
    bool lockCurrent(bool viewing = false);
    void release();
    QString field(const char* name) const;
    QString summaryFormula();
    void applyRights();
    void closeForm();
    // Whether a catalogue row other than `recno` names the report `stem` (any case).
    bool stemListedElsewhere(const QString& stem, quint32 recno) const;

    const TAccessControl* access_;
    bool listShown_ = false;
    QPointer<QProcess> designer_;
};

namespace reports {

void ShowReportNotebook(QWidget* owner);
TfrmReportNotebook* reportNotebook();

}  // namespace reports
