#include "platform/report/page_images.h"

#include <QObject>
#include <algorithm>
#include <utility>

#include "platform/report/renderer.h"

namespace report {

PageImageKey pageImageKey(const Page& page, int index, int count, double dotsPerPoint, double pixelRatio) {
    const bool printsCount = std::any_of(page.items.begin(), page.items.end(), [](const DrawItem& item) {
        return item.kind == DrawItem::Kind::Text && item.pageField == DrawItem::PageField::PageNofM;
    });
    return PageImageKey{index, printsCount ? count : -1, dotsPerPoint, pixelRatio};
}

PageImages::PageImages(QSizeF paper, QObject* receiver, Drawn drawn)
    : paper_(paper), receiver_(receiver), drawn_(std::move(drawn)) {
    thread_ = std::thread([this] { run(); });
}

PageImages::~PageImages() {
    {
        std::lock_guard lock(lock_);
        quit_ = true;
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PageImages::draw(const Page& page, const PageImageKey& key) {
    {
        std::lock_guard lock(lock_);
        asked_.emplace(page, key);
    }
    wake_.notify_all();
}

void PageImages::run() {
    for (;;) {
        std::unique_lock lock(lock_);
        wake_.wait(lock, [this] { return quit_ || asked_; });
        if (quit_)
            return;
        auto [page, key] = std::move(*asked_);
        asked_.reset();
        lock.unlock();

        // The count the picture prints is the key's; a page that prints none needs none.
        QImage image = renderPageImage(page, paper_, key.index, key.count, key.dotsPerPoint, &stop_);
        if (image.isNull())
            continue;  // stopped, or too large to hold
        image.setDevicePixelRatio(key.pixelRatio);
        QMetaObject::invokeMethod(
            receiver_, [drawn = drawn_, key, image = std::move(image)] { drawn(key, image); },
            Qt::QueuedConnection);
    }
}

}  // namespace report
