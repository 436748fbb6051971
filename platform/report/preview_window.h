#pragma once
// The preview of a laid-out report: one page at a time with page navigation, zoom, print and close.

#include <QWidget>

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

    int pageIndex() const { return page_; }
    int pageCount() const { return int(model_.pages.size()); }
    double zoom() const { return zoom_; }
    const PageModel& model() const { return model_; }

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
    void refresh();

    PageModel model_;
    int page_ = 0;
    double zoom_ = 1.0;
    QToolButton *first_, *previous_, *next_, *last_, *print_, *close_;
    QComboBox* zoomBox_;
    QLabel* pageLabel_;
    QLabel* image_;
    QScrollArea* scroll_;
};

}  // namespace report
