#pragma once
// The preview of a report: one page at a time with page navigation, zoom, print and close.
//
// Pages given whole are shown at once. A report laid out as its pages are shown is served by a
// PageServer: its own thread alone reads the report's records and lays its pages out, and the window
// paints only finished pages, so it never freezes however long the report. While a page is being laid
// out the label says so and the page shown before stays; keys and buttons keep working, the page
// asked for last being the one laid out. The window opens at once, page 1 following; a fault of the
// tables met while laying out is shown here, and a fault of page 1 closes the window.
//
// Given a way to open twins of the report, the pages are counted by a twin on a thread of its own
// meanwhile ("Page 1 of ..." until then), and that twin, its rows all read and sorted, is then served
// instead. Print lays out and prints the pages from another twin on a thread of its own, the window
// showing its progress with Cancel meanwhile. Closing the window stops the count, the page under way
// and the picture being drawn at their next row or band and waits for them.

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/report/page_images.h"
#include "platform/report/page_model.h"
#include "platform/report/page_server.h"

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
    // A report laid out as its pages are shown, on the server's thread: `pages` may have read no row
    // yet. When counting reads rows not read yet, a twin counts the pages; otherwise the server counts
    // them once page 1 is shown. Printing needs the twins.
    explicit PreviewWindow(std::unique_ptr<PageSource> pages, QWidget* owner = nullptr,
                           TwinOpener twins = {});
    ~PreviewWindow() override;

    // The page asked for last: shown, or being laid out.
    int pageIndex() const { return page_; }
    // The page whose picture is shown; -1 before the first arrives.
    int shownPageIndex() const { return shown_; }
    // The page whose picture is shown, as laid out; no items before the first arrives.
    const Page& shownPage() const { return shownPage_; }
    // Whether a page asked for is still being laid out.
    bool layingOut() const { return waiting_; }
    // Whether the picture in sight is still being drawn for the page shown, its count or the zoom.
    bool drawingImage() const { return drawing_.has_value(); }
    // The page whose picture is in sight; -1 before the first arrives.
    int shownImageIndex() const { return inSight_ ? inSight_->index : -1; }
    // -1 while the pages are being counted.
    int knownPageCount() const { return count_; }
    double zoom() const { return zoom_; }
    // The pages given whole; empty for a report laid out as it is shown.
    const PageModel& model() const { return model_; }
    // The pages shown. For a report laid out as it is shown they belong to the server's thread:
    // look at them (tests, benches) only while no page is being laid out or counted, and not once
    // the window is closed (an Error then).
    PageSource& pages() const;

    // Asks for the page; shown once it is laid out (pageShown).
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

signals:
    // A page laid out is now shown; its picture follows from the thread that draws it.
    void pageShown(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setUp();
    // Stops the count, the page under way and the picture being drawn, and waits for their threads.
    void stopThreads();
    void refresh();
    void startCounting();
    void answered(const PageServer::Answer& answer);
    void counted(int count);
    void drawn(const PageImageKey& key, const QImage& image);
    // Asks for page_ unless it is the one shown.
    void ask();
    // Prints every page of a twin on another thread, showing the progress until it is done.
    bool printElsewhere(QPrinter& printer, QString& error);

    PageModel model_;
    std::unique_ptr<PageSource> pages_;  // pages given whole, laid out here
    QString title_;
    QSizeF size_;
    int page_ = 0;
    int shown_ = -1;
    int count_ = -1;
    bool waiting_ = false;
    bool countAsked_ = false;
    bool closed_ = false;  // answers still on their way are dropped, faults untold
    Page shownPage_;
    double zoom_ = 1.0;
    QToolButton *first_, *previous_, *next_, *last_, *print_, *close_;
    QComboBox* zoomBox_;
    QLabel* pageLabel_;
    QLabel* image_;
    QScrollArea* scroll_;
    // The page's picture is drawn on a thread of its own; the one in sight is kept until the next
    // arrives, and drawn again only when what it shows changes.
    std::unique_ptr<PageImages> images_;
    std::optional<PageImageKey> inSight_;
    std::optional<PageImageKey> drawing_;
    QDialog* printProgress_ = nullptr;
    TwinOpener twins_;
    bool counting_ = false;
    // Raised when the window goes: the twin that counts (and, once taken over, that the server
    // serves) stops at its next row. Outlives both threads.
    std::atomic<bool> stopCounting_{false};
    std::thread counter_;
    std::unique_ptr<PageServer> server_;  // the report's pages, when they are laid out as shown
};

}  // namespace report
