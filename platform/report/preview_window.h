#pragma once
// The preview of a report: one page at a time with page navigation, zoom, print and close. A page is
// laid out when it is shown, so the first shows at once however long the report. Given a counter, the
// pages are counted on a thread of their own meanwhile ("Page 1 of ..." until then); the window's
// closing stops the count and waits for it.

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/report/page_model.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;

namespace report {

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    // A window of its own; with an owner it closes when the owner goes.
    explicit PreviewWindow(PageModel model, QWidget* owner = nullptr);
    // Counts the pages of a twin of the report, on another thread; gives up (any answer) when
    // `cancel` is raised.
    using PageCounter = std::function<int(const std::atomic<bool>& cancel)>;
    // A report laid out as its pages are shown: opening lays out the first page only. Without a
    // counter the pages are counted when the first is shown.
    explicit PreviewWindow(std::unique_ptr<PageSource> pages, QWidget* owner = nullptr,
                           PageCounter counter = {});
    ~PreviewWindow() override;

    int pageIndex() const { return page_; }
    // Counted now when not known yet.
    int pageCount() const { return pages_->pageCount(); }
    // -1 while the pages are being counted.
    int knownPageCount() const { return pages_->knownPageCount(); }
    double zoom() const { return zoom_; }
    // The pages given whole; empty for a report laid out as it is shown.
    const PageModel& model() const { return model_; }
    PageSource& pages() const { return *pages_; }

    void showPage(int index);
    // The last page, once the count is known.
    void showLastPage();
    void setZoom(double zoom);
    // Asks for a printer in the print dialog and prints every page; false when cancelled or failed.
    bool print();

    QToolButton* firstButton() const { return first_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* lastButton() const { return last_; }
    QToolButton* printButton() const { return print_; }
    QToolButton* closeButton() const { return close_; }
    QComboBox* zoomBox() const { return zoomBox_; }
    QLabel* pageLabel() const { return pageLabel_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setUp();
    void refresh();
    void startCounting(PageCounter counter);

    PageModel model_;
    std::unique_ptr<PageSource> pages_;
    int page_ = 0;
    double zoom_ = 1.0;
    QToolButton *first_, *previous_, *next_, *last_, *print_, *close_;
    QComboBox* zoomBox_;
    QLabel* pageLabel_;
    QLabel* image_;
    QScrollArea* scroll_;
    bool counting_ = false;
    std::atomic<bool> stopCounting_{false};
    std::thread counter_;
};

}  // namespace report
