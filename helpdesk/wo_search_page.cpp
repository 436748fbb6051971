#include "helpdesk/wo_search_page.h"

#include <QButtonGroup>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <mutex>
#include <span>
#include <vector>

#include "core/progress_dlg.h"
#include "helpdesk/dm_hd.h"
#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/grid.h"
#include "platform/ui/message_box.h"
#include "platform/xbase/bulk.h"
#include "platform/xbase/file_names.h"
#include "platform/xbase/table.h"

namespace helpdesk {

namespace {

template <class Control>
Control* named(Control* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// A row of And / Or / Not, And selected.
QWidget* joinPanel(const char* name, QRadioButton*& optAnd, QRadioButton*& optOr, QRadioButton*& optNot,
                   const char* andName, const char* orName, const char* notName, QWidget* parent) {
    auto* panel = named(new QWidget(parent), name);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(panel);
    optAnd = named(new QRadioButton(QStringLiteral("And"), panel), andName);
    optOr = named(new QRadioButton(QStringLiteral("Or"), panel), orName);
    optNot = named(new QRadioButton(QStringLiteral("Not"), panel), notName);
    for (QRadioButton* b : {optAnd, optOr, optNot}) {
        group->addButton(b);
        layout->addWidget(b);
    }
    optAnd->setChecked(true);
    return panel;
}

const struct {
    const char* field;
    const char* label;
    int width;
} columns[] = {{"WO_NUM", "WO #", 8},        {"TASK", "Summary", 33}, {"REQDATE", "Date", 9},
               {"REQUEST", "Requestor", 25}, {"TYPE", "Type", 0},     {"RESPONS", "Responsible", 15}};

QStringList searchColumnNames() {
    QStringList names;
    for (const auto& c : columns)
        names << QString::fromLatin1(c.field);
    return names;
}

SearchJoin joinOf(const QRadioButton* optAnd, const QRadioButton* optOr) {
    if (optAnd->isChecked())
        return SearchJoin::And;
    return optOr->isChecked() ? SearchJoin::Or : SearchJoin::Not;
}

}  // namespace

TWorkOrderSearchPage::TWorkOrderSearchPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tabSearch"));
    auto* words = new QGridLayout;
    QLineEdit** edits[] = {&eSrch1, &eSrch2, &eSrch3};
    const char* editNames[] = {"eSrch1", "eSrch2", "eSrch3"};
    for (int i = 0; i < 3; ++i) {
        *edits[i] = named(new QLineEdit(this), editNames[i]);
        (*edits[i])->installEventFilter(this);
        words->addWidget(new QLabel(QStringLiteral("%1)").arg(i + 1), this), i * 2, 0);
        words->addWidget(*edits[i], i * 2, 1);
    }
    pnlOpt1 = joinPanel("pnlOpt1", optAnd1, optOr1, optNot1, "optAnd1", "optOr1", "optNot1", this);
    PnlOpt2 = joinPanel("PnlOpt2", optAnd2, optOr2, optNot2, "optAnd2", "optOr2", "optNot2", this);
    words->addWidget(pnlOpt1, 1, 1);
    words->addWidget(PnlOpt2, 3, 1);
    eSrch2->setEnabled(false);
    eSrch3->setEnabled(false);
    PnlOpt2->setEnabled(false);

    btnSearch = named(new QPushButton(QStringLiteral("&Begin Search"), this), "btnSearch");
    lblMatchCnt = named(new QLabel(this), "lblMatchCnt");
    connect(btnSearch, &QPushButton::clicked, this, &TWorkOrderSearchPage::btnSearchClick);

    tblSearch = new data::TTable(this);
    tblSearch->setObjectName(QStringLiteral("tblSearch"));
    tblSearch->setDatabaseName(dmHD->tblTasks->databaseName());
    tblSearch->setTableName(QStringLiteral("TASKS.DBF"));
    tblSearch->setIndexName(QStringLiteral("WO_NUM"));
    tblSearch->setReadOnly(true);
    apSearch = new data::TApollo(tblSearch, this);
    dsSearch = new data::TDataSource(tblSearch, this);

    gridSrch = named(new ui::TDBGrid(this), "gridSrch");
    gridSrch->setDataSource(dsSearch);
    gridSrch->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridSrch->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridSrchMemo1 = named(new ui::TDBMemo(this), "gridSrchMemo1");
    gridSrchMemo2 = named(new ui::TDBMemo(this), "gridSrchMemo2");
    gridSrchMemo1->setAccessibleName(QStringLiteral("Description"));
    gridSrchMemo2->setAccessibleName(QStringLiteral("Note"));
    for (auto [memo, field] : {std::pair{gridSrchMemo1, "DESCRIPT"}, std::pair{gridSrchMemo2, "NOTE"}}) {
        memo->setReadOnly(true);
        memo->setDataSource(dsSearch);
        memo->setDataField(QString::fromLatin1(field));
    }

    auto* side = new QVBoxLayout;
    side->addWidget(btnSearch);
    side->addWidget(lblMatchCnt);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(words, 1);
    top->addLayout(side);
    auto* memos = new QHBoxLayout;
    memos->addWidget(gridSrchMemo1);
    memos->addWidget(gridSrchMemo2);
    takeTimer_ = new QTimer(this);
    takeTimer_->setInterval(kSearchTakeEveryMs);
    connect(takeTimer_, &QTimer::timeout, this, &TWorkOrderSearchPage::takeHits);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(gridSrch, 1);
    layout->addLayout(memos);
}

TWorkOrderSearchPage::~TWorkOrderSearchPage() {
    // A window closed during a search waits for its thread, which stops at its next look at Cancel.
    stopSearch();
    reader_.close();
}

void TWorkOrderSearchPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!readerTried_) {
        readerTried_ = true;
        SearchOpened = reader_.open(tblSearch->databaseName());
    }
}

bool TWorkOrderSearchPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == eSrch1 || watched == eSrch2 || watched == eSrch3))
        eSrch1KeyPress();
    return QWidget::eventFilter(watched, event);
}

void TWorkOrderSearchPage::eSrch1KeyPress() {
    eSrch2->setEnabled(!eSrch1->text().isEmpty());
    PnlOpt2->setEnabled(eSrch2->isEnabled());
    eSrch3->setEnabled(!eSrch2->text().isEmpty());
    if (!eSrch3->isEnabled())
        eSrch3->clear();
    if (!eSrch2->isEnabled())
        eSrch2->clear();
}

WorkOrderSearchRequest TWorkOrderSearchPage::request() const {
    WorkOrderSearchRequest r;
    r.words1 = eSrch1->text();
    r.words2 = eSrch2->text();
    r.words3 = eSrch3->text();
    r.join1 = joinOf(optAnd1, optOr1);
    r.join2 = joinOf(optAnd2, optOr2);
    return r;
}

// What the search's thread and the window share. The thread opens its own cursor on the work orders
// and its own connection to the index: nothing of the window's is touched off its thread.
struct SearchRun {
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::atomic<int> groupsDone{0};
    std::atomic<int> groups{1};
    std::mutex mutex;
    QVector<quint32> pending;  // found, not yet taken by the window
    WorkOrderSearchResult result;
};

namespace {

// Runs on the search's thread.
void runSearch(SearchRun& run, const QString& indexFile, const QString& tasksFile,
               const WorkOrderSearchRequest& request, const SearchPageHooks& hooks) {
    // The marks of the hits are read here, in file order, so that the count the window shows is of
    // live work orders without its thread reading them; the grid passes over a later delete itself.
    std::unique_ptr<xbase::Table> tasks;
    try {
        tasks = xbase::Table::open(xbase::resolvePath(tasksFile.toStdString()).string(),
                                   xbase::OpenOptions{.readOnly = true});
    } catch (const std::exception&) {
        // Unreadable now: the hits go to the grid unchecked.
    }
    QVector<quint32> live;  // the hits handed to the window: the result when every mark was read
    SearchHits hits;
    hits.batchHits = hooks.batchHits;
    hits.batch = [&](const QVector<quint32>& batch) {
        QVector<quint32> kept = batch;
        if (tasks) {
            try {
                const std::vector<uint32_t> marks = xbase::liveRecords(
                    *tasks, std::span<const uint32_t>(batch.constData(), size_t(batch.size())));
                kept = QVector<quint32>(marks.begin(), marks.end());
            } catch (const std::exception&) {
                tasks.reset();  // the rest unchecked, as when the table cannot be opened
            }
        }
        live += kept;
        {
            std::lock_guard lock(run.mutex);
            run.pending += kept;
        }
        if (hooks.afterBatch)
            hooks.afterBatch(run.cancel);
    };
    WorkOrderSearchResult result = searchWorkOrders(
        indexFile, request,
        [&run](int done, int groups) {
            run.groups = groups;
            run.groupsDone = done;
        },
        &run.cancel, hits);
    if (tasks) {
        std::sort(live.begin(), live.end());
        result.records = std::move(live);
    }
    {
        std::lock_guard lock(run.mutex);
        run.result = std::move(result);
    }
    run.done = true;
}

}  // namespace

void TWorkOrderSearchPage::btnSearchClick() {
    gridSrch->setFocus();
    if (eSrch1->text().isEmpty() || searching())
        return;
    // Without the reader no hit can be confirmed. It is tried again at each search (the table may have
    // been away or busy), and a search that still cannot read the work orders says so and leaves the
    // last result as it was, rather than reporting that nothing matched.
    readerTried_ = true;
    if (!reader_.isOpen())
        SearchOpened = reader_.open(tblSearch->databaseName());
    if (!SearchOpened) {
        ui::showError(QStringLiteral("Work orders cannot be read for searching"), {}, this);
        return;
    }
    stopSearch();
    run_ = std::make_shared<SearchRun>();
    shown_ = 0;
    failure_.clear();
    const QString indexFile = dmHD->taskIndexFile();
    const QString tasksFile = QDir(tblSearch->databaseName()).filePath(QStringLiteral("TASKS.DBF"));
    worker_.reset(
        QThread::create([run = run_, indexFile, tasksFile, request = request(), hooks = searchPageHooks] {
            runSearch(*run, indexFile, tasksFile, request, hooks);
        }));
    btnSearch->setEnabled(false);
    started_.start();
    worker_->start();
    takeTimer_->start();
}

bool TWorkOrderSearchPage::searching() const {
    return run_ != nullptr;
}

void TWorkOrderSearchPage::takeHits() {
    if (!run_) {
        takeTimer_->stop();
        return;
    }
    const bool done = run_->done;  // read first: every hit handed out before the end is pending now
    QVector<quint32> batch;
    {
        std::lock_guard lock(run_->mutex);
        batch.swap(run_->pending);
    }
    if (!batch.isEmpty() && failure_.isEmpty()) {
        try {
            if (shown_ == 0)
                showFirstHits(batch);
            else
                tblSearch->addQueryRecords(batch);
            shown_ += int(batch.size());
            lblMatchCnt->setText(QStringLiteral("%1 Matches found").arg(shown_));
        } catch (const std::exception& e) {
            // Said when the search has stopped: a message box here would let this timer in again.
            failure_ = QString::fromUtf8(e.what());
            run_->cancel = true;
        }
    }
    if (done) {
        finishSearch();
        return;
    }
    if (!progress_ && started_.elapsed() >= kSearchProgressAfterMs) {
        progress_ = std::make_unique<core::TProgressDlg>(this);
        progress_->SetTitle(QStringLiteral("Search"));
        progress_->ShowLine1(QStringLiteral("Searching the work orders..."));
        progress_->SetProgressMin(0);
        progress_->SetProgressMax(run_->groups);
        progress_->show();
    }
    if (progress_) {
        progress_->SetProgressMax(run_->groups);
        while (progress_->progressPosition() < run_->groupsDone)
            progress_->StepProgress();
        if (progress_->TakeCancelled())
            run_->cancel = true;
    }
}

void TWorkOrderSearchPage::finishSearch() {
    takeTimer_->stop();
    worker_->wait();
    worker_.reset();
    progress_.reset();
    std::shared_ptr<SearchRun> run = std::move(run_);
    last_ = std::move(run->result);
    btnSearch->setEnabled(true);
    showEnd();
    emit searchEnded();
}

void TWorkOrderSearchPage::showEnd() {
    if (!failure_.isEmpty()) {
        ui::showError(failure_, {}, this);
        return;
    }
    if (last_.openError < 0) {
        ui::showError(QStringLiteral("Fast text index could not be opened for searching : error# %1")
                          .arg(last_.openError),
                      {}, this);
        return;
    }
    if (last_.cancelled) {
        // What was found stays in the grid; a search stopped before its first hit leaves the last
        // result as it was.
        if (shown_ > 0)
            lblMatchCnt->setText(
                QStringLiteral("%1 Matches found before the search was cancelled").arg(last_.records.size()));
        return;
    }
    if (last_.records.isEmpty()) {
        tblSearch->close();
        lblMatchCnt->setText(QStringLiteral("0 Matches found"));
        return;
    }
    // Every hit is in the grid already; the count is of the live ones, as the search's thread found.
    lblMatchCnt->setText(QStringLiteral("%1 Matches found").arg(last_.records.size()));
}

void TWorkOrderSearchPage::stopSearch() {
    if (!run_)
        return;
    takeTimer_->stop();
    run_->cancel = true;
    if (worker_)
        worker_->wait();
    worker_.reset();
    progress_.reset();
    run_.reset();
    btnSearch->setEnabled(true);
}

void TWorkOrderSearchPage::showFirstHits(const QVector<quint32>& records) {
    tblSearch->disableControls();
    try {
        if (tblSearch->active())
            apSearch->query(QString());  // the last search's hits are not marked again on reopening
        tblSearch->close();
        // Named while the table is closed, the columns cost no read of their own: the grid reads its
        // first page once, when the hits are marked.
        gridSrch->setColumns(searchColumnNames());
        tblSearch->open();
        for (const char* hidden : {"WS_NUM", "DESCRIPT", "NOTE"})
            if (data::TField* f = tblSearch->findField(QString::fromLatin1(hidden)))
                f->setVisible(false);
        for (const auto& c : columns) {
            data::TField* f = tblSearch->fieldByName(QString::fromLatin1(c.field));
            f->setDisplayLabel(QString::fromLatin1(c.label));
            if (c.width)
                f->setDisplayWidth(c.width);
        }
        // The hits are marked in the query by record number: no typed text reaches an expression.
        apSearch->queryRecords(records);
        tblSearch->first();
    } catch (...) {
        tblSearch->close();
        tblSearch->enableControls();
        throw;
    }
    tblSearch->enableControls();
}

}  // namespace helpdesk
