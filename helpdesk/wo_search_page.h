#pragma once
// The Search page of the work-order window: earlier work orders whose summary, resolution or
// description hold the given words, to reuse a solution.

#include <QElapsedTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "helpdesk/work_order_search.h"

class QLabel;
class QThread;
class QTimer;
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

namespace core {
class TProgressDlg;
}

namespace helpdesk {

// A search still running after this long shows a progress window with Cancel.
inline constexpr int kSearchProgressAfterMs = 300;
// How often the window takes the hits the search has found meanwhile.
inline constexpr int kSearchTakeEveryMs = 50;

// What tests tune: the hits per batch, and a stop on the search's thread after each batch has been
// handed to the window (the search's cancel flag given, so that a stop can end on Cancel).
struct SearchPageHooks {
    int batchHits = 2048;
    std::function<void(const std::atomic<bool>& cancel)> afterBatch;
};
inline SearchPageHooks searchPageHooks;

struct SearchRun;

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
    // Starts the search on a thread of its own and returns: the hits join the grid as they are found,
    // and a search that takes more than a moment shows its progress with Cancel. The window stays
    // usable meanwhile; Begin Search waits for the search's end.
    void btnSearchClick();

    bool searching() const;
    // The progress window of the running search, once it shows.
    core::TProgressDlg* progressWindow() const { return progress_.get(); }
    // What the last search that ended reported (the hits it found before a cancel included).
    const WorkOrderSearchResult& lastResult() const { return last_; }

signals:
    // A search ended: found, cancelled or refused (lastResult says which).
    void searchEnded();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WorkOrderSearchRequest request() const;
    void takeHits();
    // Lays the list anew over a search's first hits; throws what the table throws.
    void showFirstHits(const QVector<quint32>& records);
    void finishSearch();
    void showEnd();
    void stopSearch();

    TaskTextReader reader_;
    bool readerTried_ = false;
    std::shared_ptr<SearchRun> run_;
    std::unique_ptr<QThread> worker_;
    QTimer* takeTimer_;
    std::unique_ptr<core::TProgressDlg> progress_;
    QElapsedTimer started_;
    int shown_ = 0;    // hits of the running search in the grid
    QString failure_;  // why the grid could not show them
    WorkOrderSearchResult last_;
};

}  // namespace helpdesk
