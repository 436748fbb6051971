#pragma once
// Import/Export utility: copies the records of one table file into another, optionally filtered, either
// as a new file or appended to an existing one. The direction is always From -> To; the Action choice
// only words the closing message.
//
// A new destination is written in a scratch folder beside it and moved into place only when complete,
// so a failure never leaves a half-written table. An existing destination is opened exclusively, the
// source checked against it before anything is asked, and the import rewrites it beside itself and
// replaces it only when every record has been read and fits (emptying included): a damaged source, an
// unreadable memo or a value too wide leaves it exactly as it was.
//
// The records are read and written on a thread of their own behind a modal progress window, so the
// program's windows stay live however large the table. Cancel there stops the copy at its next record
// with the same guarantee: no new table, an existing one as it was.

#include <QDialog>
#include <QString>
#include <functional>

#include "admin/filter_build.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace data {
class TTable;
class TApollo;
class TApolloEnv;
}  // namespace data

namespace admin {

class TfrmExport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExport(QWidget* owner = nullptr);
    ~TfrmExport() override;

    QLineEdit* edFrom;
    QLineEdit* edTo;
    QPushButton* btnFrom;  // "&From"
    QPushButton* btnTo;    // "&To"
    QRadioButton* rbImport;
    QRadioButton* rbExport;
    QPushButton* btnFilter;  // "Filter &Source Data"
    QPushButton* btnOK;
    QPushButton* btnCancel;
    data::TTable* Table1;
    data::TApollo* Apollo1;
    QString sourceFilter;

    // How a path is chosen ("Select Database", *.dbf); empty when cancelled. Replaceable by tests.
    std::function<QString(QWidget* owner, const QString& current)> chooseFile;
    FilterBuilder filterBuilder = runFilterBuild;

    void btnFilterClick();
    void btnOKClick();
    // The copy itself: the message to show, or empty when it succeeded (or ended with its own message).
    QString transfer(bool* quiet);

private:
    QString copyToNew(const QString& source, const QString& destination);
    QString appendToExisting(const QString& source, const QString& destination);
    bool openOn(const QString& path);
    // Adds to the closing message how many characters the destination's code page could not hold.
    void noteUnconvertible(const QString& destination, int lost);
    static QString cancelledMessage(const QString& destination, bool existed);
    data::TApolloEnv* env_;
    QString note_;
};

void ShowImportExport(QWidget* owner);

}  // namespace admin
