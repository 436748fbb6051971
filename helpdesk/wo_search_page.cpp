#include "helpdesk/wo_search_page.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QThread>
#include <QVBoxLayout>
#include <atomic>
#include <exception>
#include <memory>

#include "core/busy_cursor.h"
#include "core/progress_dlg.h"
#include "helpdesk/dm_hd.h"
#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/grid.h"
#include "platform/ui/message_box.h"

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
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(gridSrch, 1);
    layout->addLayout(memos);
}

TWorkOrderSearchPage::~TWorkOrderSearchPage() {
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

void TWorkOrderSearchPage::btnSearchClick() {
    gridSrch->setFocus();
    if (eSrch1->text().isEmpty())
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
    WorkOrderSearchResult found;
    {
        BusyCursor busy;
        found = runSearch(request());
        if (found.openError < 0) {
            busy.restore();
            ui::showError(QStringLiteral("Fast text index could not be opened for searching : error# %1")
                              .arg(found.openError),
                          {}, this);
            return;
        }
        if (found.cancelled)
            return;  // the last result stays
        showResult(found.records);
    }
}

WorkOrderSearchResult TWorkOrderSearchPage::runSearch(const WorkOrderSearchRequest& request) {
    // The index is searched on a thread of its own, so that a word in most of a million work orders
    // does not freeze the window. A search that takes more than a moment shows its progress, and Cancel
    // stops it; the progress window takes the user's input meanwhile, so this window cannot be closed
    // or searched again under the running search.
    struct Shared {
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};
        std::atomic<int> groupsDone{0};
        std::atomic<int> groups{1};
        WorkOrderSearchResult result;
    };
    auto shared = std::make_shared<Shared>();
    const QString indexFile = dmHD->taskIndexFile();
    std::unique_ptr<QThread> worker(QThread::create([shared, indexFile, request] {
        shared->result = searchWorkOrders(
            indexFile, request,
            [&](int done, int groups) {
                shared->groups = groups;
                shared->groupsDone = done;
            },
            &shared->cancel);
        shared->done = true;
    }));
    worker->start();
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<core::TProgressDlg> progress;
    while (!shared->done) {
        if (!progress && clock.elapsed() >= kSearchProgressAfterMs) {
            progress = std::make_unique<core::TProgressDlg>(this);
            progress->setWindowModality(Qt::ApplicationModal);
            progress->SetTitle(QStringLiteral("Search"));
            progress->ShowLine1(QStringLiteral("Searching the work orders..."));
            progress->SetProgressMin(0);
            progress->SetProgressMax(shared->groups);
            progress->show();
        }
        if (progress) {
            progress->SetProgressMax(shared->groups);
            while (progress->progressPosition() < shared->groupsDone)
                progress->StepProgress();
            if (progress->TakeCancelled())
                shared->cancel = true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } else {
            // Repainted meanwhile; what the user types waits for the result.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        }
        worker->wait(QDeadlineTimer(10));
    }
    worker->wait();
    return shared->result;
}

void TWorkOrderSearchPage::showResult(const QVector<quint32>& records) {
    tblSearch->disableControls();
    try {
        if (tblSearch->active())
            apSearch->query(QString());  // the last search's hits are not marked again on reopening
        tblSearch->close();
        if (!records.isEmpty()) {
            tblSearch->open();
            for (const char* hidden : {"WS_NUM", "DESCRIPT", "NOTE"})
                if (data::TField* f = tblSearch->findField(QString::fromLatin1(hidden)))
                    f->setVisible(false);
            const struct {
                const char* field;
                const char* label;
                int width;
            } columns[] = {{"WO_NUM", "WO #", 8},  {"TASK", "Summary", 33},
                           {"REQDATE", "Date", 9}, {"REQUEST", "Requestor", 25},
                           {"TYPE", "Type", 0},    {"RESPONS", "Responsible", 15}};
            QStringList names;
            for (const auto& c : columns) {
                data::TField* f = tblSearch->fieldByName(QString::fromLatin1(c.field));
                f->setDisplayLabel(QString::fromLatin1(c.label));
                if (c.width)
                    f->setDisplayWidth(c.width);
                names << QString::fromLatin1(c.field);
            }
            gridSrch->setColumns(names);
            // The hits are marked in the query by record number: no typed text reaches an expression.
            apSearch->queryRecords(records);
            tblSearch->first();
        }
    } catch (const std::exception& e) {
        tblSearch->close();
        ui::showError(QString::fromUtf8(e.what()), {}, this);
    }
    tblSearch->enableControls();
    lblMatchCnt->setText(
        QStringLiteral("%1 Matches found").arg(tblSearch->active() ? apSearch->queryCount() : 0));
}

}  // namespace helpdesk
