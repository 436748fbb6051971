#pragma once
// The purge dialog: deletes, record by record under the engine's record locks, the audit change log of
// one workstation, the received purchase orders with their lines, or the completed work orders, each
// within an optional date range. Deleted records are only marked; the next pack removes them.
// A purchase order is purged only with every one of its lines locked first: an order whose line is in
// use elsewhere stays whole and is counted in the closing message.

#include <QDate>
#include <QDialog>
#include <QString>
#include <QVector>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace data {
class TTable;
class TApollo;
class TApolloEnv;
}  // namespace data
namespace ui {
class TDateEdit;
class TGauge;
}  // namespace ui

namespace admin {

enum class PurgeMode { audit = 0, poHistory = 1, workOrders = 2 };

// The selection of a purge: the base condition of the mode, then the date range, every value entering
// as a literal. nullopt when the audit mode's workstation number is not a whole number.
std::optional<QString> purgeCondition(PurgeMode mode, const QString& workstation, const QDate& from,
                                      const QDate& to);

// Records purged between two turns of the event loop.
inline constexpr int kPurgeSlice = 256;

class TfrmPurge : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPurge(QWidget* owner = nullptr);
    ~TfrmPurge() override;

    void setMode(PurgeMode mode);
    PurgeMode mode() const { return mode_; }

    QLabel* lblWorkStation;
    QLineEdit* edWorkStation;  // upper-case, audit mode only
    ui::TDateEdit* edFromDate;
    ui::TDateEdit* edToDate;
    QWidget* pnlProgress;  // hidden until the purge starts
    ui::TGauge* Gauge1;
    QLabel* lblProgress;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    data::TTable* Table1;
    data::TTable* tblPOItem;  // POITEM.DBF, order PONUM
    data::TApollo* Apollo1;
    data::TApollo* ApolloItems;

    // Runs the purge; the dialog closes after it.
    void btnOKClick();
    // The purge itself; the records deleted, or -1 when it stopped early.
    int purge();

private:
    // Locks every line of the order; their record numbers, or nullopt (none left locked) when one is
    // in use.
    std::optional<QVector<quint32>> lockLines(const QString& poNum);
    void closeTables();
    PurgeMode mode_ = PurgeMode::audit;
    data::TApolloEnv* env_;
};

void ShowAuditPurge(QWidget* owner);
void ShowPOHistoryPurge(QWidget* owner);
void ShowWorkOrderPurge(QWidget* owner);

}  // namespace admin
