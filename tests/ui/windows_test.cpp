#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "platform/ui/mdi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_dialog.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scripted_messages.h"

using namespace ui;

namespace {

class MdiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        area = new QMdiArea(&main);
        main.setCentralWidget(area);
        host = new MdiHost(&main, area);
        fileMenu = new QMenu(QStringLiteral("&File"), &main);
        windowMenu = new QMenu(QStringLiteral("&Window"), &main);
        helpMenu = new QMenu(QStringLiteral("&Help"), &main);
        host->setMainMenus({{mgFile, fileMenu}, {mgWindow, windowMenu}, {mgHelp, helpMenu}});
        host->attachWindowMenu(windowMenu);
        main.resize(800, 600);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    }

    QWidget* child(const QString& name, const QString& title) {
        auto* form = new QWidget;
        form->setObjectName(name);
        form->setWindowTitle(title);
        form->resize(200, 150);
        return form;
    }

    QMainWindow main;
    QMdiArea* area = nullptr;
    MdiHost* host = nullptr;
    QMenu* fileMenu = nullptr;
    QMenu* windowMenu = nullptr;
    QMenu* helpMenu = nullptr;
};

QStringList titles(const QList<QMenu*>& menus) {
    QStringList out;
    for (QMenu* m : menus)
        out << m->title();
    return out;
}

}  // namespace

TEST_F(MdiFixture, ActiveChildMenusAreMergedByGroup) {
    QWidget* list = child(QStringLiteral("frmList"), QStringLiteral("List"));
    auto* edit = new QMenu(QStringLiteral("&Edit"), list);
    auto* ownFile = new QMenu(QStringLiteral("&Record"), list);
    MdiHost::setChildMenus(list, {{mgEdit, edit}, {mgFile, ownFile}});
    host->addChild(list);
    EXPECT_EQ(titles(host->mergedMenus()), (QStringList{"&Record", "&Edit", "&Window", "&Help"}));
    EXPECT_EQ(main.menuBar()->actions().size(), 4);

    // A child without menus brings the main menus back.
    QMdiSubWindow* plain = host->addChild(child(QStringLiteral("frmPlain"), QStringLiteral("Plain")));
    area->setActiveSubWindow(plain);
    EXPECT_EQ(titles(host->mergedMenus()), (QStringList{"&File", "&Window", "&Help"}));

    // Closing the child drops its menus with it.
    area->setActiveSubWindow(host->findChild(QStringLiteral("frmList")));
    host->findChild(QStringLiteral("frmList"))->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    host->mergeMenus();
    for (QAction* a : main.menuBar()->actions())
        EXPECT_NE(a->text(), QStringLiteral("&Record"));
}

TEST_F(MdiFixture, WindowListCascadeArrangeAndCloseAll) {
    host->addChild(child(QStringLiteral("frmA"), QStringLiteral("Alpha")));
    host->addChild(child(QStringLiteral("frmB"), QStringLiteral("Beta")));
    emit windowMenu->aboutToShow();
    QStringList entries;
    for (QAction* a : windowMenu->actions())
        if (!a->isSeparator())
            entries << a->text();
    EXPECT_TRUE(entries.contains(QStringLiteral("&1 Alpha")));
    EXPECT_TRUE(entries.contains(QStringLiteral("&2 Beta")));

    // Choosing an entry activates that child.
    for (QAction* a : windowMenu->actions())
        if (a->text() == QStringLiteral("&1 Alpha"))
            a->trigger();
    EXPECT_EQ(area->activeSubWindow()->widget()->objectName(), QStringLiteral("frmA"));

    host->cascade();
    const auto subs = area->subWindowList(QMdiArea::CreationOrder);
    EXPECT_NE(subs[0]->pos(), subs[1]->pos());

    subs[0]->showMinimized();
    subs[1]->showMinimized();
    host->arrangeIcons();
    EXPECT_EQ(subs[0]->y(), subs[1]->y());
    EXPECT_LT(subs[0]->x(), subs[1]->x());

    EXPECT_TRUE(host->closeAll());
    EXPECT_TRUE(host->childForms().isEmpty());
}

namespace {

class TfrmAsk : public QDialog {
public:
    TfrmAsk() {
        auto* column = new QVBoxLayout(this);
        edtName = new QLineEdit(this);
        btnOK = new QPushButton(QStringLiteral("&OK"), this);
        column->addWidget(edtName);
        column->addWidget(btnOK);
        connect(btnOK, &QPushButton::clicked, this, [this] {
            if (edtName->text().isEmpty()) {
                showWarning(QStringLiteral("A name is required"), {}, this);
                return;
            }
            accept();
        });
    }
    QLineEdit* edtName;
    QPushButton* btnOK;
};

// The show procedure as a dialog's unit would write it.
bool AskName(QString& name) {
    return showModal(
               std::make_unique<TfrmAsk>(), [&](TfrmAsk& f) { f.edtName->setText(name); },
               [&](TfrmAsk& f) { name = f.edtName->text(); }) == QDialog::Accepted;
}

}  // namespace

TEST(ModalDialogs, TestFillsTheDialogAndAnswersItsMessages) {
    ScriptedMessages messages;
    messages.expect("A name is required");
    ModalDriver driver;
    driver.next<TfrmAsk>([](TfrmAsk& d) {
        d.edtName->clear();
        d.btnOK->click();  // refused: the message is answered, the dialog stays
        EXPECT_TRUE(d.isVisible());
        d.edtName->setText(QStringLiteral("Bob"));
        d.btnOK->click();
    });
    QString name = QStringLiteral("start");
    EXPECT_TRUE(AskName(name));
    EXPECT_EQ(name, QStringLiteral("Bob"));
    EXPECT_TRUE(driver.done());
}

TEST(ModalDialogs, CancelLeavesTheCallersValue) {
    ModalDriver driver;
    driver.next<TfrmAsk>([](TfrmAsk& d) {
        d.edtName->setText(QStringLiteral("ignored"));
        d.reject();
    });
    QString name = QStringLiteral("start");
    EXPECT_FALSE(AskName(name));
    EXPECT_EQ(name, QStringLiteral("start"));
}
