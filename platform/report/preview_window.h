#pragma once
// The preview of a report: one page at a time with page navigation, zoom, print and close. A page is
// laid out when it is shown, so the first shows at once however long the report.

#include <QWidget>
#include <memory>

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
    // A report laid out as its pages are shown: opening lays out the first page only.
    explicit PreviewWindow(std::unique_ptr<PageSource> pages, QWidget* owner = nullptr);
    ~PreviewWindow() override;

    int pageIndex() const { return page_; }
    int pageCount() const { return pages_->pageCount(); }
    double zoom() const { return zoom_; }
    // The pages given whole; empty for a report laid out as it is shown.
    const PageModel& model() const { return model_; }
    PageSource& pages() const { return *pages_; }

    void showPage(int index);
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

    PageModel model_;
    std::unique_ptr<PageSource> pages_;
    int page_ = 0;
    double zoom_ = 1.0;
    QToolButton *first_, *previous_, *next_, *last_, *print_, *close_;
    QComboBox* zoomBox_;
    QLabel* pageLabel_;
    QLabel* image_;
    QScrollArea* scroll_;
};

}  // namespace report
