#pragma once
// The Search page of the work-order window: earlier work orders whose summary, resolution or
// description hold the given words, to reuse a solution.

#include <QWidget>

#include "helpdesk/work_order_search.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace data {
class TApollo;
class TDataSource;
class TTable;
}  // namespace data

namespace ui {
class TDBGrid;
class TDBMemo;
}  // namespace ui

namespace helpdesk {

// A search still running after this long shows a progress window with Cancel.
inline constexpr int kSearchProgressAfterMs = 300;

class TWorkOrderSearchPage : public QWidget {
    Q_OBJECT
public:
    // dmHD must exist: the page reads TASKS.DBF and tasks.ia of its data directory.
    explicit TWorkOrderSearchPage(QWidget* parent = nullptr);
    ~TWorkOrderSearchPage() override;

    QLineEdit* eSrch1;
    QLineEdit* eSrch2;
    QLineEdit* eSrch3;
    QWidget* pnlOpt1;
    QRadioButton* optAnd1;
    QRadioButton* optOr1;
    QRadioButton* optNot1;
    QWidget* PnlOpt2;
    QRadioButton* optAnd2;
    QRadioButton* optOr2;
    QRadioButton* optNot2;
    QPushButton* btnSearch;
    QLabel* lblMatchCnt;
    ui::TDBGrid* gridSrch;
    ui::TDBMemo* gridSrchMemo1;
    ui::TDBMemo* gridSrchMemo2;
    data::TTable* tblSearch;
    data::TApollo* apSearch;
    data::TDataSource* dsSearch;

    // Whether the record reader is open (opened on the first visit of the page, tried again at each
    // search until it opens).
    bool SearchOpened = false;

    // At each key press in a search edit, before the key takes effect.
    void eSrch1KeyPress();
    void btnSearchClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WorkOrderSearchRequest request() const;
    WorkOrderSearchResult runSearch(const WorkOrderSearchRequest& request);
    void showResult(const QVector<quint32>& records);

    TaskTextReader reader_;
    bool readerTried_ = false;
};

}  // namespace helpdesk
