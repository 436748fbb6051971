#pragma once
// Draws the preview's page pictures on a thread of its own, so that the window showing them only
// sets a finished picture and never stalls on drawing a page, however large the zoom.
//
// Asking: a picture asked for while another waits its turn takes its place (PageDown held down draws
// the last page asked for only); a picture being drawn is finished first. The pictures arrive by a
// call queued to the thread of `receiver`, never once it is destroyed; the destructor stops the
// picture under way (at its next band of rows or item) and waits for it.

#include <QImage>
#include <QSizeF>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/report/page_model.h"

class QObject;

namespace report {

// What a page's picture shows: the page, the count printed on it, and its scale in device pixels.
struct PageImageKey {
    int index = -1;
    int count = -1;  // -1 as well when the page prints no count
    double dotsPerPoint = 0;
    double pixelRatio = 1;
    bool operator==(const PageImageKey&) const = default;
};

// The key of `page`, number `index` of `count`: a page that prints no count keeps its key, and so
// its picture, when the count becomes known.
PageImageKey pageImageKey(const Page& page, int index, int count, double dotsPerPoint, double pixelRatio);

class PageImages {
public:
    using Drawn = std::function<void(const PageImageKey&, const QImage&)>;

    PageImages(QSizeF paper, QObject* receiver, Drawn drawn);
    ~PageImages();
    PageImages(const PageImages&) = delete;
    PageImages& operator=(const PageImages&) = delete;

    // Draws `page` as `key` says; a copy of the page is taken.
    void draw(const Page& page, const PageImageKey& key);

private:
    void run();

    QSizeF paper_;
    QObject* receiver_;
    Drawn drawn_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::optional<std::pair<Page, PageImageKey>> asked_;
    bool quit_ = false;
    std::atomic<bool> stop_{false};  // raised with quit_, for the picture under way
    std::thread thread_;
};

}  // namespace report
