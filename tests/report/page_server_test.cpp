// The thread that lays out a preview's pages: pages asked for while one is being laid out give way to
// the last one asked for, the answers come on the asking thread, the end of the server stops the page
// under way, and pages taken over replace the pages served once the page under way is done.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/report/page_server.h"
#include "platform/report/report_runner.h"

using namespace report;

namespace {

// What the test sees of a source the server owns (and destroys on its own thread).
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    bool stopped = false;
    std::vector<int> laidOut;  // pages whose laying out began, in order
    bool destroyedOnWindowThread = false;
    bool destroyed = false;

    void waitForPages(size_t n) {
        std::unique_lock held(lock);
        changed.wait(held, [&] { return laidOut.size() >= n; });
    }
    void letGo() {
        std::lock_guard held(lock);
        open = true;
        changed.notify_all();
    }
    std::vector<int> pages() {
        std::lock_guard held(lock);
        return laidOut;
    }
};

// A hundred pages, each laid out only once the gate opens (or the pass is stopped).
class GatedPages : public PageSource {
public:
    explicit GatedPages(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    ~GatedPages() override {
        std::lock_guard held(gate_->lock);
        gate_->destroyed = true;
        gate_->destroyedOnWindowThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    QString title() const override { return QStringLiteral("Gated"); }
    QSizeF size() const override { return {612, 792}; }
    int pageCount() override { return 100; }
    int knownPageCount() const override { return 100; }
    const Page& page(int index) override {
        std::unique_lock held(gate_->lock);
        gate_->laidOut.push_back(index);
        gate_->changed.notify_all();
        gate_->changed.wait(held, [&] { return gate_->open || gate_->stopped; });
        if (gate_->stopped)
            throw Cancelled{};
        DrawItem item;
        item.text = QString::number(index);
        page_.items = {item};
        return page_;
    }
    void stop() override {
        std::lock_guard held(gate_->lock);
        gate_->stopped = true;
        gate_->changed.notify_all();
    }

private:
    std::shared_ptr<Gate> gate_;
    Page page_;
};

struct Answers {
    std::vector<PageServer::Answer> got;
    bool allOnWindowThread = true;
    PageServer::Answered taker() {
        return [this](const PageServer::Answer& answer) {
            allOnWindowThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
            got.push_back(answer);
        };
    }
};

}  // namespace

TEST(PageServer, PagesAskedForWhileOneIsLaidOutGiveWayToTheLastOne) {
    auto gate = std::make_shared<Gate>();
    QObject receiver;
    Answers answers;
    PageServer server(std::make_unique<GatedPages>(gate), &receiver, answers.taker());
    server.askPage(1);
    gate->waitForPages(1);
    for (int page : {2, 3, 4})
        server.askPage(page);
    gate->letGo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.got.size() == 2; }, 5000));
    EXPECT_EQ(gate->pages(), (std::vector<int>{1, 4}));
    EXPECT_EQ(answers.got[0].index, 1);
    EXPECT_EQ(answers.got[1].index, 4);
    ASSERT_TRUE(answers.got[1].exists);
    ASSERT_EQ(answers.got[1].page.items.size(), 1u);
    EXPECT_EQ(answers.got[1].page.items[0].text, QStringLiteral("4"));
    EXPECT_EQ(answers.got[1].count, 100);
    EXPECT_TRUE(answers.allOnWindowThread);
}

TEST(PageServer, ItsEndStopsThePageUnderWayAndAnswersNoMore) {
    auto gate = std::make_shared<Gate>();
    QObject receiver;
    Answers answers;
    {
        PageServer server(std::make_unique<GatedPages>(gate), &receiver, answers.taker());
        server.askPage(7);
        gate->waitForPages(1);
    }  // the gate never opens: only stopping the pass lets the server end
    EXPECT_TRUE(gate->stopped);
    EXPECT_TRUE(gate->destroyed);
    EXPECT_FALSE(gate->destroyedOnWindowThread) << "the pages go where they were laid out";
    QTest::qWait(20);
    EXPECT_TRUE(answers.got.empty());
}

// Pages taken over replace the pages served as soon as a page under way is finished, without
// waiting for another request: the rows of both are not held at once. They serve the next request,
// and the pages replaced are destroyed on the server's thread.
TEST(PageServer, PagesTakenOverReplaceThePagesServedOnceThePageUnderWayIsDone) {
    auto first = std::make_shared<Gate>();
    auto twin = std::make_shared<Gate>();
    twin->open = true;
    const auto destroyed = [&] {
        std::lock_guard held(first->lock);
        return first->destroyed;
    };
    QObject receiver;
    Answers answers;
    PageServer server(std::make_unique<GatedPages>(first), &receiver, answers.taker());
    server.askPage(0);
    first->waitForPages(1);
    server.takeOver(std::make_unique<GatedPages>(twin));
    QThread::msleep(50);
    EXPECT_FALSE(destroyed()) << "the page under way is finished first";
    first->letGo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.got.size() == 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor(destroyed, 5000)) << "replaced without another request";
    EXPECT_FALSE(first->destroyedOnWindowThread);
    server.askPage(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.got.size() == 2; }, 5000));
    EXPECT_EQ(first->pages(), std::vector<int>{0});
    EXPECT_EQ(twin->pages(), std::vector<int>{5});
    EXPECT_EQ(answers.got.back().page.items.at(0).text, QStringLiteral("5"));
}
