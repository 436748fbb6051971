// The main window and its child windows on the screens technicians have. Each module window opens
// wholly inside the main window's area, so assistive tools are told it is showing; what does not fit
// a 1024x768 screen scrolls inside its window instead of lying off screen; and at the size the main
// window opens with on a large screen, every module window has the room it wants.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QTemporaryDir>
#include <functional>

#include "core/window_placement.h"
#include "tests/app/vkwin_fixture.h"

namespace {

void press(QWidget* form, const char* caption) {
    ASSERT_NE(form, nullptr) << caption;
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
        if (b->text().remove(QLatin1Char('&')) == QLatin1String(caption)) {
            b->click();
            return;
        }
    FAIL() << caption << " not found";
}

class VkwinScreen : public VkwinFixture {
protected:
    // The main window keeps the size the test gives it in a vkwin.ini of the test's own.
    void SetUp() override {
        previousWindir_ = qgetenv("VKWIN_WINDIR");
        qputenv("VKWIN_WINDIR", windir_.path().toUtf8());
        VkwinFixture::SetUp();
    }
    void TearDown() override {
        VkwinFixture::TearDown();
        qputenv("VKWIN_WINDIR", previousWindir_);
    }

    struct Road {
        const char* name;
        std::function<void()> open;
    };

    QWidget* form(const char* className) {
        for (QMdiSubWindow* sub : main_->mdiArea()->subWindowList())
            if (sub->widget() && sub->widget()->inherits(className))
                return sub->widget();
        return nullptr;
    }

    std::vector<Road> roads() {
        return {
            {"work-station list", [this] { command("Inventory1"); }},
            {"work-station window",
             [this] {
                 command("Inventory1");
                 press(form("TfrmInvBrowse"), "Edit");
             }},
            {"purchase-order list", [this] { command("Purchasing1"); }},
            {"purchase-order window",
             [this] {
                 command("Purchasing1");
                 press(form("TfrmPOBrowse"), "Add");
             }},
            {"work-order list", [this] { command("HelpDesk1"); }},
            {"work-order window",
             [this] {
                 command("HelpDesk1");
                 press(form("TfrmHDBrowse"), "Edit");
             }},
            {"training list and history",
             [this] {
                 command("Training1");
                 press(form("TfrmTRBrowse"), "Edit");
             }},
            {"library list", [this] { command("Library1"); }},
            {"report listing", [this] { command("VelkorReports1"); }},
            {"edit a data file", [this] { command("EditaDataFile1"); }},
        };
    }

    // Opens each module window by its road with the main window's inside at `inside`, and checks every
    // child window then open: wholly inside the area, reported showing, and (when `fullSize`) shown
    // whole without scrolling. Closes what the road opened.
    void checkRoads(const QRect& inside, bool fullSize) {
        main_->setGeometry(inside);
        settle();
        const QRect area = main_->mdiArea()->viewport()->rect();
        for (const Road& road : roads()) {
            SCOPED_TRACE(road.name);
            road.open();
            settle();
            const QList<QMdiSubWindow*> frames = main_->mdiArea()->subWindowList();
            ASSERT_FALSE(frames.isEmpty());
            ASSERT_TRUE(main_->mdiArea()->activeSubWindow());
            EXPECT_TRUE(main_->mdiArea()->activeSubWindow()->isVisible());
            for (QMdiSubWindow* frame : frames) {
                if (frame->isHidden())
                    continue;  // a list waits hidden while its record's window is open
                const std::string title = frame->widget() ? frame->widget()->windowTitle().toStdString() : "";
                EXPECT_TRUE(area.contains(frame->geometry()))
                    << title << " at " << frame->x() << "," << frame->y() << " " << frame->width() << "x"
                    << frame->height() << " in an area of " << area.width() << "x" << area.height();
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(frame);
                ASSERT_NE(accessible, nullptr);
                EXPECT_FALSE(accessible->state().offscreen) << title;
                EXPECT_FALSE(accessible->state().invisible) << title;
                if (fullSize) {
                    EXPECT_EQ(frame->findChild<QScrollArea*>(QStringLiteral("vkScrolledContents")), nullptr)
                        << title << " scrolls at the main window's opening size";
                }
            }
            for (QMdiSubWindow* frame : main_->mdiArea()->subWindowList(QMdiArea::StackingOrder))
                frame->close();  // the detail first, then its list
            settle();
            EXPECT_TRUE(main_->mdiArea()->subWindowList().isEmpty());
        }
    }

private:
    QTemporaryDir windir_;
    QByteArray previousWindir_;
};

TEST_F(VkwinScreen, EveryModuleWindowFitsTheAreaOfA1024x768Screen) {
    // The main window as large as a 1024x768 screen with a 30-pixel panel lets it be.
    const QRect work(0, 0, 1024, 738);
    checkRoads(core::openingPlacement(work, QSize(4000, 4000), std::nullopt).geometry, false);
}

TEST_F(VkwinScreen, AtItsOpeningSizeTheMainWindowHasRoomForEveryModuleWindow) {
    checkRoads(QRect(QPoint(0, 0), main_->roomForWindows()), true);
}

}  // namespace
