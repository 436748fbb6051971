#pragma once
// The lists the software audit identifies programs by, kept in the data directory: the audited
// software (PROGRAM.DBF), the excluded executable files (EXCLUDE.DBF) and the unidentified files
// (UNIDENT.DBF). A list window shows and edits them; the unidentified list is rebuilt from the
// workstations' program lists.

#include <QDialog>
#include <QString>
#include <QWidget>
#include <functional>

class QAction;
class QLineEdit;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;

namespace data {
class TDataSource;
class TTable;
}  // namespace data
namespace ui {
class TDBGrid;
class TGauge;
}  // namespace ui

namespace core {
struct MainFormCommands;
}  // namespace core

namespace inventory {

// The data directory the software lists are kept in (".\\" until set).
void setSoftwareDataDirectory(const QString& dataDirectory);
QString softwareDataDirectory();

// KEY of a program: the trimmed file name followed by the size as a whole number ("0" when empty).
// False when the size is not a whole number.
bool programKey(const QString& file, const QString& size, QString& key);

class TfrmEditProgram : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditProgram(QWidget* owner = nullptr);
    ~TfrmEditProgram() override;
    bool ValidProgram(const QString& name);
    bool ValidKey(const QString& key);

    data::TTable* tblProgram;
    QLineEdit* edtFile;
    QLineEdit* edtProgram;
    QLineEdit* edtCompany;
    QLineEdit* edtCode;
    QLineEdit* edtSize;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QString oldName;

    void load();

protected:
    void reject() override;

private:
    void okClick();
    data::TTable* tblCheck;
};

class TfrmEditExclude : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditExclude(QWidget* owner = nullptr);
    ~TfrmEditExclude() override;
    bool ValidFile(const QString& name);

    data::TTable* tblExclude;
    QLineEdit* edtFile;
    QLineEdit* edtDescript;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QString oldName;

    void load();

protected:
    void reject() override;

private:
    void okClick();
    data::TTable* tblCheck;
};

bool EditProgram(QWidget* owner, quint32 recno);
bool EditExclude(QWidget* owner, quint32 recno);
quint32 AddProgram(QWidget* owner, const QString& fileName);
quint32 AddExclude(QWidget* owner, const QString& fileName);

class TfrmSoftList : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSoftList(QWidget* parent = nullptr);

    enum List { Programs, Excluded, Unidentified };
    void showList(List list);
    List list() const { return list_; }
    data::TTable* current() const;

    data::TTable* tblProgram;
    data::TTable* tblExclude;
    data::TTable* tblUnident;
    data::TTable* tblWorkstat;
    data::TDataSource* dsList;
    ui::TDBGrid* grdList;
    QRadioButton* rbPrograms;
    QRadioButton* rbExcluded;
    QRadioButton* rbUnidentified;
    QPushButton* btnAdd;
    QPushButton* btnEdit;
    QPushButton* btnDelete;
    QPushButton* btnClose;
    QMenu* mnuEdit;
    QAction* actMoveToPrograms;
    QAction* actMoveToExcluded;

    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void moveToPrograms();
    void moveToExcluded();

private:
    void moveTo(const std::function<quint32(QWidget*, const QString&)>& add);
    List list_ = Programs;
};

void ShowSoftwareList(QWidget* owner);

// Rebuilds UNIDENT.DBF from the program lists in the data subdirectory of `dataDirectory`, leaving out
// the files named in PROGRAM.DBF or EXCLUDE.DBF. `step` reports a caption and progress. Throws when
// UNIDENT.DBF cannot be had exclusively (nothing has changed then). Returns the program lists left
// out: those that could not be read and those whose name holds no workstation number above 0.
QStringList BuildUnidentifiedList(
    const QString& dataDirectory,
    const std::function<void(const QString& caption, int position, int maximum)>& step = {});
void CreateUnidentifiedList(QWidget* owner);

// Registers ShowSoftwareList and CreateUnidentifiedList as the main window's procedures of those names.
void registerSoftwareLists(core::MainFormCommands& commands,
                           const QString& dataDirectory = QStringLiteral(".\\"));

}  // namespace inventory
