// The preview's page pictures: drawn on a thread of their own, never on the window's, and drawn again
// only when what they show changes (the page, the count printed on it, the zoom), not when only the
// label does; the picture in sight stays while the next page is laid out.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

#include "platform/report/preview_window.h"
#include "platform/report/renderer.h"
#include "platform/report/report_runner.h"
#include "tests/report/report_fixtures.h"

using namespace report;

namespace {

std::atomic<int> imagesDrawn{0};
std::atomic<int> imagesDrawnOnWindowThread{0};
void countImage() {
    ++imagesDrawn;
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        ++imagesDrawnOnWindowThread;
}

// Five pages, laid out only as far as `allowed` lets (or until the pass is stopped); the count is
// known only once worked out, after page 1.
class HeldPages : public PageSource {
public:
    HeldPages(std::shared_ptr<std::atomic<int>> allowed, bool printsCount,
              std::shared_ptr<std::atomic<bool>> gone = nullptr)
        : allowed_(std::move(allowed)), printsCount_(printsCount), gone_(std::move(gone)) {}
    ~HeldPages() override {
        if (gone_)
            *gone_ = true;
    }
    QString title() const override { return QStringLiteral("Held"); }
    QSizeF size() const override { return {612, 792}; }
    int pageCount() override {
        counted_ = true;
        return kPages;
    }
    int knownPageCount() const override { return counted_ ? kPages : -1; }
    bool hasPage(int index) override { return index >= 0 && index < kPages; }
    const Page& page(int index) override {
        while (index >= allowed_->load()) {
            if (stopped_)
                throw Cancelled{};
            QThread::msleep(1);
        }
        page_ = pageOf(index, printsCount_);
        return page_;
    }
    void stop() override { stopped_ = true; }

    static Page pageOf(int index, bool printsCount) {
        DrawItem body;
        body.rect = QRectF(72, 72, 300, 20);
        body.text = QStringLiteral("Body of page %1").arg(index + 1);
        Page page;
        page.items.push_back(body);
        if (printsCount) {
            DrawItem footer = body;
            footer.rect.moveTop(700);
            footer.pageField = DrawItem::PageField::PageNofM;
            page.items.push_back(footer);
        }
        return page;
    }
    static constexpr int kPages = 5;

private:
    std::shared_ptr<std::atomic<int>> allowed_;
    bool printsCount_;
    std::shared_ptr<std::atomic<bool>> gone_;  // raised once the pages are let go
    bool counted_ = false;
    std::atomic<bool> stopped_{false};
    Page page_;
};

QImage pictureInSight(PreviewWindow& preview) {
    for (QLabel* label : preview.findChildren<QLabel*>())
        if (!label->pixmap().isNull())
            return label->pixmap().toImage();
    return {};
}

// The picture the page should show, drawn here (and not counted).
QImage pictureOf(PreviewWindow& preview, int index, int count, bool printsCount) {
    const auto hook = pageImageHook.exchange(nullptr);
    QImage image = renderPageImage(HeldPages::pageOf(index, printsCount), {612, 792}, index, count,
                                   preview.zoom() * preview.logicalDpiX() / 72.0);
    pageImageHook = hook;
    return image.convertToFormat(QImage::Format_RGB32);
}

class PreviewPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        imagesDrawn = 0;
        imagesDrawnOnWindowThread = 0;
        pageImageHook = &countImage;
    }
    void TearDown() override {
        pageImageHook = nullptr;
        if (preview)
            preview->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void open(bool printsCount) {
        preview = new PreviewWindow(std::make_unique<HeldPages>(allowed, printsCount, pagesGone));
        preview->show();
    }
    bool pictureSettled() {
        return QTest::qWaitFor([&] { return !preview->drawingImage() && preview->shownImageIndex() >= 0; },
                               5000);
    }

    std::shared_ptr<std::atomic<int>> allowed = std::make_shared<std::atomic<int>>(1);
    std::shared_ptr<std::atomic<bool>> pagesGone = std::make_shared<std::atomic<bool>>(false);
    QPointer<PreviewWindow> preview;
};

}  // namespace

// Paging and zooming draw each picture once, elsewhere; the label changing ("Laying out page 2...",
// the count arriving on pages that print none) draws nothing, and page 1 stays in sight meanwhile.
TEST_F(PreviewPictureTest, PicturesAreDrawnElsewhereAndOnlyWhenWhatTheyShowChanges) {
    open(false);
    ASSERT_TRUE(fixtures::waitUntilShown(*preview, 0));
    ASSERT_TRUE(fixtures::waitForCount(*preview));
    ASSERT_TRUE(pictureSettled());
    QTest::qWait(20);
    EXPECT_EQ(preview->pageLabel()->text(), QStringLiteral("Page 1 of 5"));
    EXPECT_EQ(imagesDrawn.load(), 1) << "the count arriving changed only the label";
    EXPECT_EQ(pictureInSight(*preview), pictureOf(*preview, 0, -1, false));

    QTest::keyClick(preview.data(), Qt::Key_PageDown);
    EXPECT_EQ(preview->pageLabel()->text(), QStringLiteral("Laying out page 2..."));
    QTest::qWait(20);
    EXPECT_EQ(imagesDrawn.load(), 1) << "page 2 is still being laid out";
    EXPECT_EQ(preview->shownImageIndex(), 0);
    EXPECT_EQ(pictureInSight(*preview), pictureOf(*preview, 0, -1, false)) << "page 1 stays in sight";

    *allowed = HeldPages::kPages;
    ASSERT_TRUE(fixtures::waitUntilShown(*preview, 1));
    EXPECT_EQ(imagesDrawn.load(), 2);
    EXPECT_EQ(pictureInSight(*preview), pictureOf(*preview, 1, -1, false));

    preview->zoomBox()->setCurrentIndex(preview->zoomBox()->findData(2.0));
    ASSERT_TRUE(pictureSettled());
    EXPECT_EQ(imagesDrawn.load(), 3);
    EXPECT_EQ(pictureInSight(*preview), pictureOf(*preview, 1, -1, false)) << "drawn at 200%";
    preview->setZoom(2.0);
    QTest::qWait(20);
    EXPECT_EQ(imagesDrawn.load(), 3) << "the zoom did not change";

    EXPECT_EQ(imagesDrawnOnWindowThread.load(), 0);
}

// A page that prints "Page N of M" is drawn again once the count is known, and shows it.
TEST_F(PreviewPictureTest, APageThatPrintsTheCountIsDrawnAgainWithIt) {
    open(true);
    ASSERT_TRUE(fixtures::waitUntilShown(*preview, 0));
    ASSERT_TRUE(fixtures::waitForCount(*preview));
    ASSERT_TRUE(pictureSettled());
    EXPECT_EQ(pictureInSight(*preview), pictureOf(*preview, 0, HeldPages::kPages, true));
    EXPECT_NE(pictureInSight(*preview), pictureOf(*preview, 0, -1, true));
    EXPECT_EQ(imagesDrawnOnWindowThread.load(), 0);
}

// Escape while the next page is laid out closes the window at once.
TEST_F(PreviewPictureTest, EscapeWhileThePageIsLaidOutClosesAtOnce) {
    open(false);
    ASSERT_TRUE(fixtures::waitUntilShown(*preview, 0));
    QTest::keyClick(preview.data(), Qt::Key_PageDown);
    preview->zoomBox()->setCurrentIndex(preview->zoomBox()->findData(3.0));
    QTest::keyClick(preview.data(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(preview.isNull());
    QTest::qWait(20);
}

// Closing stops the window's threads there and then, the page under way included, not when the window
// is deleted later: a program that ends right after the close never gets to that deletion, and its
// threads would still be laying out and drawing while it ends.
TEST_F(PreviewPictureTest, ClosingStopsItsThreadsAtOnce) {
    open(false);
    ASSERT_TRUE(fixtures::waitUntilShown(*preview, 0));
    QTest::keyClick(preview.data(), Qt::Key_PageDown);
    ASSERT_TRUE(preview->layingOut()) << "page 2 is held on the server's thread";
    preview->close();
    EXPECT_TRUE(preview) << "the window itself is deleted later";
    EXPECT_TRUE(pagesGone->load()) << "the server's thread has ended and let its pages go";
}

// A picture no longer wanted stops: raised before or while it is whitened, no image comes back; not
// raised, the page is drawn on white.
TEST(PagePicture, DrawingGivesUpOnceStopped) {
    const Page page = HeldPages::pageOf(0, false);
    std::atomic<bool> stop{true};
    EXPECT_TRUE(renderPageImage(page, {612, 792}, 0, 1, 4.0, &stop).isNull());
    stop = false;
    const QImage drawn = renderPageImage(page, {612, 792}, 0, 1, 1.0, &stop);
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn, renderPageImage(page, {612, 792}, 0, 1, 1.0));
    EXPECT_EQ(drawn.pixel(600, 780), qRgb(255, 255, 255));
    QImage white(300, 20, QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_NE(drawn.copy(72, 72, 300, 20), white) << "the body's text";
}
