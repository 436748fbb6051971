// The working tools of the work-order window: the department pair, the pages that show the
// requestor's workstation and its other work orders, the items, the knowledge-base and solutions
// buttons, the dialer and the time stamp key.

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <cmath>
#include <exception>

#include "core/access_control.h"
#include "core/busy_cursor.h"
#include "core/dialer.h"
#include "core/file_editor.h"
#include "core/table_viewer.h"
#include "helpdesk/dm_hd.h"
#include "helpdesk/hd_detail.h"
#include "helpdesk/wo_tools.h"
#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/grid.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/navigator.h"
#include "platform/ui/option_buttons.h"

using helpdesk::dmHD;

namespace {

QString text(const data::TTable* table, const char* field) {
    return table->fieldByName(QString::fromLatin1(field))->asString().trimmed();
}

bool standsOnRecord(data::TTable* table) {
    return table->active() && !table->isEmpty() && !table->eof();
}

}  // namespace

void TfrmHDDetail::buildToolConnections() {
    tblHistory = new data::TTable(this);
    tblHistory->setObjectName(QStringLiteral("tblHistory"));
    tblHistory->setDatabaseName(tasks()->databaseName());
    tblHistory->setTableName(QStringLiteral("TASKS.DBF"));
    tblHistory->setIndexName(QStringLiteral("WO_NUM"));
    tblHistory->setReadOnly(true);
    apHistory = new data::TApollo(tblHistory, this);
    dsHistory = new data::TDataSource(tblHistory, this);
    DBGrid1->setDataSource(dsHistory);
    DBGrid1->setColumns({QStringLiteral("WO_NUM"), QStringLiteral("TASK"), QStringLiteral("REQDATE"),
                         QStringLiteral("REQUEST"), QStringLiteral("TYPE"), QStringLiteral("RESPONS")});
    for (auto [memo, field] : {std::pair{dbmHistDesc, "DESCRIPT"}, std::pair{dbmHistRes, "NOTE"}}) {
        memo->setDataSource(dsHistory);
        memo->setDataField(QString::fromLatin1(field));
    }
    gridWSITEMS->setDataSource(dmHD->dsWSItem);
    gridWSITEMS->setEditTriggers(QAbstractItemView::NoEditTriggers);
    navWSItems->setDataSource(dmHD->dsWSItem);
    navWSItems->setVisibleButtons({ui::TNavigateBtn::nbFirst, ui::TNavigateBtn::nbPrior,
                                   ui::TNavigateBtn::nbNext, ui::TNavigateBtn::nbLast,
                                   ui::TNavigateBtn::nbRefresh});

    Dialer1 = new core::TDialer(this);
    HotKey = new QAction(QStringLiteral("HotKey"), this);
    HotKey->setShortcut(Qt::Key_F5);
    HotKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(HotKey);
    connect(HotKey, &QAction::triggered, this, &TfrmHDDetail::HotKeyClick);

    connect(PageControl1, &QTabWidget::currentChanged, this, &TfrmHDDetail::PageControl1Change);
    connect(TabSet1, &QTabBar::currentChanged, this, &TfrmHDDetail::TabSet1Change);
    for (QPushButton* view : btnViewF)
        connect(view, &QPushButton::clicked, this,
                [this, view] { btnViewF1Click(view->property("tag").toInt()); });
    connect(Button6, &QPushButton::clicked, this, &TfrmHDDetail::Button6Click);
    connect(btnViewEXE, &QPushButton::clicked, this, &TfrmHDDetail::btnViewEXEClick);
    for (QRadioButton* option : {optAllItems, optHardware, optSoftware})
        ui::onChecked(option, this, [this] { optFilterClick(); });
    connect(btnAttach, &QPushButton::clicked, this, &TfrmHDDetail::btnAttachClick);
    connect(btnView, &QPushButton::clicked, this, &TfrmHDDetail::btnViewClick);
    connect(gridWSITEMS, &QAbstractItemView::doubleClicked, this, &TfrmHDDetail::btnViewClick);
    connect(btnSolutions, &QPushButton::clicked, this, &TfrmHDDetail::btnSolutionsClick);
    connect(btnKbase1, &QPushButton::clicked, this, [this] { btnKbaseClick(1); });
    connect(btnKbase2, &QPushButton::clicked, this, [this] { btnKbaseClick(2); });
    connect(btnKbase3, &QPushButton::clicked, this, [this] { btnKbaseClick(3); });
    connect(btnDialer, &QPushButton::clicked, this, &TfrmHDDetail::btnDialerClick);
    for (QWidget* watched : std::initializer_list<QWidget*>{cboDept, cboDeptNum})
        watched->installEventFilter(this);
    TabSet1Change();
}

qint64 TfrmHDDetail::orderWsNum() const {
    return task("WS_NUM")->asInteger();
}

// ---------------------------------------------------------------- department pair

void TfrmHDDetail::cboDeptEnter() {
    KeptDept = cboDept->text();
}

void TfrmHDDetail::cboDeptExit() {
    const QString chosen = cboDept->text().trimmed();
    if (readOnly_ || chosen.isEmpty() || chosen == KeptDept.trimmed())
        return;
    try {
        data::TTable* depts = dmHD->tblDept;
        if (!standsOnRecord(depts) || text(depts, "DEPT") != chosen)
            return;
        const QString number = text(depts, "DEPT_NUM");
        if (number == task("DEPT_NUM")->asString().trimmed())
            return;
        if (!ensureEditing())
            return;
        task("DEPT_NUM")->setAsString(number);
        cboDeptNum->setFocus();
    } catch (const std::exception& error) {
        ui::showError(QString::fromUtf8(error.what()), {}, this);
    }
}

void TfrmHDDetail::cboDeptNumEnter() {
    KeptDeptNum = cboDeptNum->text();
}

void TfrmHDDetail::cboDeptNumExit() {
    const QString typed = cboDeptNum->text().trimmed();
    if (typed.isEmpty() || typed == KeptDeptNum.trimmed())
        return;
    BusyCursor busy;
    data::TTable* depts = dmHD->tblDept;
    QString found;
    depts->disableControls();
    try {
        depts->setIndexName(QStringLiteral("DEPT_NUM"));
        if (depts->findKey({typed}))
            found = text(depts, "DEPT");
    } catch (const std::exception& error) {
        busy.restore();
        ui::showError(QString::fromUtf8(error.what()), {}, this);
    }
    // The lookup table goes back to its own order whatever happened above.
    try {
        depts->setIndexName(QStringLiteral("DEPT"));
    } catch (const std::exception&) {
    }
    depts->enableControls();
    // The department goes into the order with its number: what the box shows is what Save stores.
    if (found.isEmpty() || found == task("DEPT")->asString().trimmed() || !ensureEditing())
        return;
    try {
        task("DEPT")->setAsString(found);
    } catch (const std::exception& error) {
        ui::showError(QString::fromUtf8(error.what()), {}, this);
    }
}

// ---------------------------------------------------------------- pages

void TfrmHDDetail::PageControl1Change() {
    const bool known = tabConfigEnabled();
    pnlConfig->setVisible(known);
    pnlEquip->setVisible(known);
    lblNoConfig->setVisible(!known);
    lblNoEquip->setVisible(!known);
    QWidget* page = PageControl1->currentWidget();
    try {
        if (known && (page == tabConfig || page == tabEquip))
            lookUpRequestor(cboRequestor->text());
        if (!tblHistory->active())
            tblHistory->open();
        if (page == tabHistory) {
            const bool sameStation =
                standsOnRecord(tblHistory) &&
                tblHistory->fieldByName(QStringLiteral("WS_NUM"))->asInteger() == orderWsNum();
            if (!sameStation || !HistoryQueried)
                queryHistory();
        } else if (page == TabUser) {
            dmHD->tblUSER->refresh();
        } else if (page == tabEquip) {
            optFilterClick();
        }
    } catch (const std::exception& error) {
        ui::showError(QString::fromUtf8(error.what()), {}, this);
    }
}

void TfrmHDDetail::queryHistory() {
    HistoryQueried = true;
    BusyCursor busy;
    apHistory->query(helpdesk::historyCondition(orderWsNum(), task("WO_NUM")->asInteger()));
    lblRecCnt->setText(QString::number(apHistory->queryCount()));
}

void TfrmHDDetail::TabSet1Change() {
    const int page = TabSet1->currentIndex();
    nbConfig->setCurrentIndex(page);
    nbConfig->setEnabled(page == 1 || page == 3);  // only these pages hold controls to use
}

void TfrmHDDetail::btnViewF1Click(int tag) {
    try {
        QString title;
        data::TTable* cfg = dmHD->tblAuditCfg;
        if (standsOnRecord(cfg))
            title = text(cfg, QStringLiteral("F%1").arg(tag).toLatin1().constData());
        ::ShowCapturedFile(this, dmHD->tblWorkStat->fieldByName(QStringLiteral("WS_NUM"))->asInteger(), tag,
                           title);
    } catch (const std::exception&) {
        // A captured file is only a look at the workstation: nothing to report beyond the viewer's own.
    }
}

void TfrmHDDetail::Button6Click() {
    ::ShowAuditLog(this, orderWsNum());
}

void TfrmHDDetail::btnViewEXEClick() {
    ::ShowProgramFiles(this, orderWsNum());
}

// ---------------------------------------------------------------- items

void TfrmHDDetail::optFilterClick() {
    gridWSITEMS->setFocus();
    const helpdesk::ItemFilter filter = optHardware->isChecked()   ? helpdesk::ItemFilter::Hardware
                                        : optSoftware->isChecked() ? helpdesk::ItemFilter::Software
                                                                   : helpdesk::ItemFilter::All;
    try {
        dmHD->apWsItem->query(helpdesk::itemCondition(orderWsNum(), filter));
    } catch (const std::exception& error) {
        ui::showError(QString::fromUtf8(error.what()), {}, this);
    }
}

void TfrmHDDetail::btnAttachClick() {
    try {
        data::TTable* items = dmHD->tblWSItem;
        if (dmHD->apWsItem->queryCount() < 1 || !standsOnRecord(items) || !ensureEditing())
            return;
        const QString line = text(items, "PRODUCT") + QStringLiteral("  S/N:") + text(items, "SER_NUM");
        data::TField* memo = task("DESCRIPT");
        memo->setAsString(helpdesk::memoWithStamp(memo->asString(), line));
        PageControl1->setCurrentWidget(tabDetail);
        dbmDesc->setFocus();
    } catch (const std::exception& error) {
        ui::showError(QString::fromUtf8(error.what()), {}, this);
    }
}

void TfrmHDDetail::btnViewClick() {
    try {
        if (dmHD->apWsItem->queryCount() >= 1 && showItemViewer)
            showItemViewer(this);
    } catch (const std::exception& error) {
        ui::showError(QString::fromUtf8(error.what()), {}, this);
    }
}

// ---------------------------------------------------------------- knowledge base, dialer

void TfrmHDDetail::btnSolutionsClick() {
    if (showSolutions && showSolutions(this, dbeTask->text(), access_))
        dbmRes->setFocus();
}

void TfrmHDDetail::btnKbaseClick(int n) {
    QString command;
    data::TTable* config = dmHD->tblConfig;
    try {
        if (standsOnRecord(config))
            command = text(config, QStringLiteral("KBASEEXE%1").arg(n).toLatin1().constData());
    } catch (const std::exception&) {
    }
    // The knowledge base runs in the data directory, the program's own current directory.
    const QString dataDirectory = QFileInfo(dmHD->taskIndexFile()).absolutePath();
    if (!helpdesk::startKnowledgeBase(helpdesk::splitProgramCommand(command), dataDirectory))
        ui::showInformation(QStringLiteral("Unable to start your Knowledge Base, Please verify that the "
                                           "Knowledge Base is correctly installed and retry"),
                            {}, this);
}

bool TfrmHDDetail::prepareDial() {
    const QString phone = dbePhone->text().trimmed();
    if (phone.isEmpty())
        return false;
    QString port;
    data::TTable* staff = dmHD->tblStaf;
    const QString login = access_ ? access_->LoginID().trimmed() : QString();
    // The staff record is found by its key, UPPER(NAME): a name stored in any letter case counts.
    if (!login.isEmpty() && staff->findKey({login.toUpper()}))
        port = text(staff, "PORT");
    data::TTable* nconfig = dmHD->tblNConfig;
    if (port.isEmpty() && nconfig->active() && !nconfig->isEmpty()) {
        nconfig->first();
        port = text(nconfig, "PORT");
    }
    Dialer1->setComPort(core::TDialer::portNamed(port));
    Dialer1->setConfirm(false);
    Dialer1->setMethod(core::dmTone);
    Dialer1->setNumberToDial(phone);
    return true;
}

void TfrmHDDetail::btnDialerClick() {
    bool ready = false;
    {
        BusyCursor busy;
        btnDialer->setEnabled(false);
        try {
            ready = prepareDial();
        } catch (const std::exception& error) {
            busy.restore();
            ui::showError(QString::fromUtf8(error.what()), {}, this);
        }
    }
    if (ready)
        Dialer1->Dial();
    btnDialer->setEnabled(true);
}

// ---------------------------------------------------------------- memos

void TfrmHDDetail::HotKeyClick() {
    ui::TDBMemo* memo = dbmDesc->hasFocus() ? dbmDesc : dbmRes->hasFocus() ? dbmRes : nullptr;
    if (!memo || !ensureEditing())
        return;
    const QString stamp =
        helpdesk::memoTimeStamp(helpdesk::workOrderNow(), access_ ? access_->LoginID() : QString());
    try {
        dbeTask->setFocus();  // leaving the memo writes its edits to the field
        if (memo->dataLink()->isModified())
            memo->dataLink()->commit();
        data::TField* field = memo->field();
        field->setAsString(helpdesk::memoWithStamp(field->asString(), stamp));
    } catch (const std::exception& error) {
        ui::showError(QString::fromUtf8(error.what()), {}, this);
        return;
    }
    memo->moveCursor(QTextCursor::End);
    memo->setFocus();
}

void TfrmHDDetail::pnlHistMemoResize() {
    QWidget* panel = dbmHistDesc->parentWidget();
    const int width = static_cast<int>(std::lround(panel->width() / 2.0 - 10));
    dbmHistDesc->setGeometry(0, 0, width, panel->height());
    dbmHistRes->setGeometry(panel->width() - width, 0, width, panel->height());
}
