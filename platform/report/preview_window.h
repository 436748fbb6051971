#pragma once
// The preview of a report: one page at a time with page navigation, zoom, print and close. A page is
// laid out when it is shown, so the first shows at once however long the report. Given a way to open
// twins of the report, the pages are counted by a twin on a thread of their own meanwhile ("Page 1 of
// ..." until then), and that twin, its rows all read and sorted, then shows the pages; the window's
// closing stops the count and waits for it. Print lays out and prints the pages from another twin on
// a thread of its own, the window showing its progress with Cancel meanwhile: nothing of the report
// is laid out on the window's thread for printing.

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/report/page_model.h"

class QComboBox;
class QDialog;
class QPrinter;
class QLabel;
class QScrollArea;
class QToolButton;

namespace report {

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    // A window of its own; with an owner it closes when the owner goes.
    explicit PreviewWindow(PageModel model, QWidget* owner = nullptr);
    // Opens a twin of the report over tables of its own, to be laid out on another thread; its
    // passes give up (throwing, or with any answer) once `cancel` is raised. `cancel` outlives it.
    using TwinOpener = std::function<std::unique_ptr<PageSource>(const std::atomic<bool>& cancel)>;
    // A report laid out as its pages are shown: opening lays out the first page only. Without twins,
    // or when counting reads no rows (they are all held, sorted), the pages are counted when the first
    // is shown; without twins they are printed on the window's thread.
    explicit PreviewWindow(std::unique_ptr<PageSource> pages, QWidget* owner = nullptr,
                           TwinOpener twins = {});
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
    // The last page, once the count is known and the twin that counted shows the pages.
    void showLastPage();
    void setZoom(double zoom);
    // Asks for a printer in the print dialog and prints every page; false when cancelled or failed.
    bool print();
    // The window that shows the printing's progress, while it is up.
    QDialog* printProgress() const { return printProgress_; }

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
    void startCounting();
    // Prints every page of a twin on another thread, showing the progress until it is done.
    bool printElsewhere(QPrinter& printer, QString& error);

    PageModel model_;
    std::unique_ptr<PageSource> pages_;
    int page_ = 0;
    double zoom_ = 1.0;
    QToolButton *first_, *previous_, *next_, *last_, *print_, *close_;
    QComboBox* zoomBox_;
    QLabel* pageLabel_;
    QLabel* image_;
    QScrollArea* scroll_;
    QDialog* printProgress_ = nullptr;
    TwinOpener twins_;
    bool counting_ = false;
    std::atomic<bool> stopCounting_{false};
    std::thread counter_;
    std::mutex countedLock_;
    std::unique_ptr<PageSource> counted_;  // the twin that counted, until the window takes it
};

}  // namespace report
