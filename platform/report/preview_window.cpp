#include "platform/report/preview_window.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/report/print_destination.h"
#include "platform/report/print_progress.h"
#include "platform/report/renderer.h"
#include "platform/report/report_runner.h"
#include "platform/report/value.h"
#include "platform/ui/message_box.h"

namespace report {
namespace {

// The print dialog's range while the pages are still being counted.
constexpr int kMaxPagesOffered = 100000;

}  // namespace

PreviewWindow::PreviewWindow(PageModel model, QWidget* owner)
    : QWidget(owner, Qt::Window), model_(std::move(model)) {
    pages_ = std::make_unique<ModelPages>(model_);
    title_ = model_.title;
    size_ = model_.size;
    count_ = int(model_.pages.size());
    setUp();
    showPage(0);
}

PreviewWindow::PreviewWindow(std::unique_ptr<PageSource> pages, QWidget* owner, TwinOpener twins)
    : QWidget(owner, Qt::Window), twins_(std::move(twins)) {
    title_ = pages->title();
    size_ = pages->size();
    count_ = pages->knownPageCount();
    server_ = std::make_unique<PageServer>(std::move(pages), this,
                                           [this](const PageServer::Answer& answer) { answered(answer); });
    setUp();
    showPage(0);
}

PreviewWindow::~PreviewWindow() {
    stopThreads();
}

void PreviewWindow::stopThreads() {
    stopCounting_ = true;
    // The counting thread hands its twin to the server: it ends before the server goes.
    if (counter_.joinable())
        counter_.join();
    server_.reset();
    images_.reset();
}

PageSource& PreviewWindow::pages() const {
    if (pages_)
        return *pages_;
    if (!server_)
        throw Error(QStringLiteral("The preview is closed"));
    return server_->pages();
}

void PreviewWindow::startCounting() {
    counting_ = true;
    counter_ = std::thread([this] {
        // The window outlives the thread (its destructor waits), and a call queued for a window
        // being destroyed is dropped with it.
        try {
            std::unique_ptr<PageSource> twin = twins_(stopCounting_);
            const int count = twin->pageCount();
            if (stopCounting_)
                return;
            QMetaObject::invokeMethod(
                this, [this, count] { counted(count); }, Qt::QueuedConnection);
            // The End key's page, its report totals read here rather than where pages are asked for.
            if (count > 0)
                twin->page(count - 1);
            if (stopCounting_)
                return;
            // The twin has every row in order: pages far on are laid out from it without reading
            // or sorting anything more. The server's thread takes it once the page under way is
            // done, and drops the rows the window's first pages were laid out from.
            server_->takeOver(std::move(twin));
        } catch (const Cancelled&) {
        } catch (const std::exception& e) {
            // A fault met while counting (a table that cannot be read, a report without end) is told
            // here: the pages shown before it stay, but no later page would ever meet a count's fault.
            const Error* known = dynamic_cast<const Error*>(&e);
            const QString message = known ? known->message()
                                          : QStringLiteral("The pages could not be counted: %1")
                                                .arg(QString::fromLocal8Bit(e.what()));
            if (!stopCounting_)
                QMetaObject::invokeMethod(
                    this,
                    [this, message] {
                        if (!closed_)
                            ui::showError(message, {}, this);
                    },
                    Qt::QueuedConnection);
        }
        if (stopCounting_)
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                counting_ = false;
                refresh();
            },
            Qt::QueuedConnection);
    });
}

void PreviewWindow::counted(int count) {
    if (closed_)
        return;
    if (count_ < 0)
        count_ = count;
    if (count_ >= 0 && page_ >= count_) {
        page_ = std::max(count_ - 1, 0);
        ask();
    }
    refresh();
}

void PreviewWindow::answered(const PageServer::Answer& answer) {
    if (closed_)
        return;
    const bool wanted = answer.kind == PageServer::Answer::Kind::Page && answer.index == page_;
    if (!answer.error.isEmpty()) {
        if (wanted && waiting_) {
            waiting_ = false;
            page_ = std::max(shown_, 0);
        }
        ui::showError(answer.error, {}, this);
        // Nothing to show: the window goes rather than stay empty.
        if (shown_ < 0 && !waiting_) {
            close();
            return;
        }
        refresh();
        return;
    }
    if (answer.count >= 0 && count_ < 0)
        count_ = answer.count;
    if (answer.kind == PageServer::Answer::Kind::Page && !countAsked_) {
        countAsked_ = true;
        if (count_ < 0 && twins_ && answer.countReadsRows)
            startCounting();
        else if (count_ < 0)
            server_->askCount();
    }
    if (answer.kind == PageServer::Answer::Kind::Count || !wanted) {
        if (count_ >= 0 && page_ >= count_)
            counted(count_);
        refresh();
        return;
    }
    if (!answer.exists) {
        // The report ends before the page: the last one instead.
        page_ = std::max(count_ - 1, 0);
        ask();
        refresh();
        return;
    }
    waiting_ = false;
    shownPage_ = answer.page;
    shown_ = answer.index;
    refresh();
    emit pageShown(shown_);
}

void PreviewWindow::ask() {
    if (page_ == shown_ || count_ == 0 || closed_) {
        waiting_ = false;
        return;
    }
    if (!server_) {
        shownPage_ = pages_->page(page_);
        shown_ = page_;
        waiting_ = false;
        return;
    }
    waiting_ = true;
    server_->askPage(page_);
}

void PreviewWindow::setUp() {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title_);
    const auto button = [this](const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(tip);
        return b;
    };
    first_ = button(QStringLiteral("|<"), QStringLiteral("First page"));
    previous_ = button(QStringLiteral("<"), QStringLiteral("Previous page"));
    next_ = button(QStringLiteral(">"), QStringLiteral("Next page"));
    last_ = button(QStringLiteral(">|"), QStringLiteral("Last page"));
    // Read out, the arrows say nothing; their tips say where they go.
    for (QToolButton* arrow : {first_, previous_, next_, last_})
        arrow->setAccessibleName(arrow->toolTip());
    print_ = button(QStringLiteral("&Print..."), QStringLiteral("Print the report"));
    close_ = button(QStringLiteral("&Close"), QStringLiteral("Close the preview"));
    pageLabel_ = new QLabel(this);
    zoomBox_ = new QComboBox(this);
    zoomBox_->setAccessibleName(QStringLiteral("Zoom"));
    for (int percent : {50, 75, 100, 125, 150, 200, 300})
        zoomBox_->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
    zoomBox_->setCurrentIndex(2);

    auto* bar = new QHBoxLayout;
    for (QWidget* w :
         std::initializer_list<QWidget*>{first_, previous_, pageLabel_, next_, last_, zoomBox_, print_})
        bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(close_);

    image_ = new QLabel;
    image_->setAlignment(Qt::AlignCenter);
    // The page is a picture; assistive tools get its text (refresh), and Tab reaches it to read it.
    image_->setFocusPolicy(Qt::TabFocus);
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(image_);
    scroll_->setWidgetResizable(true);
    scroll_->setBackgroundRole(QPalette::Dark);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(scroll_, 1);

    connect(first_, &QToolButton::clicked, this, [this] { showPage(0); });
    connect(previous_, &QToolButton::clicked, this, [this] { showPage(page_ - 1); });
    connect(next_, &QToolButton::clicked, this, [this] { showPage(page_ + 1); });
    connect(last_, &QToolButton::clicked, this, [this] { showLastPage(); });
    connect(print_, &QToolButton::clicked, this, [this] { print(); });
    connect(close_, &QToolButton::clicked, this, &QWidget::close);
    connect(zoomBox_, &QComboBox::currentIndexChanged, this,
            [this](int i) { setZoom(zoomBox_->itemData(i).toDouble()); });
    images_ = std::make_unique<PageImages>(
        size_, this, [this](const PageImageKey& key, const QImage& image) { drawn(key, image); });
    resize(900, 1000);
    refresh();
}

void PreviewWindow::showPage(int index) {
    index = std::max(index, 0);
    if (count_ >= 0)
        index = std::min(index, std::max(count_ - 1, 0));
    page_ = index;
    const int before = shown_;
    ask();
    refresh();
    if (!server_ && shown_ != before)
        emit pageShown(shown_);
}

void PreviewWindow::showLastPage() {
    // Until the twin that counted is served, the last page would be laid out from the rows of the
    // first pages, and every row read and sorted to get there.
    if (counting_ || count_ <= 0)
        return;
    showPage(count_ - 1);
}

void PreviewWindow::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, 0.25, 4.0);
    const int i = zoomBox_->findData(zoom_);
    if (i >= 0 && i != zoomBox_->currentIndex())
        zoomBox_->setCurrentIndex(i);
    refresh();
}

bool PreviewWindow::print() {
    QPrinter printer(QPrinter::HighResolution);
    fallBackToPdf(printer, title_);
    QPrintDialog dialog(&printer, this);
    // The count is not worked out here to offer the range: that is a pass through the whole report.
    dialog.setMinMax(1, count_ > 0 ? count_ : kMaxPagesOffered);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QString error;
    bool printed = false;
    if (twins_) {
        printed = printElsewhere(printer, error);
    } else if (pages_) {
        try {
            printed = printPages(*pages_, printer, &error);
        } catch (const Error& e) {
            error = e.message();
        }
    }
    if (!printed) {
        if (!error.isEmpty())
            ui::showError(error, {}, this);
        return false;
    }
    return true;
}

bool PreviewWindow::printElsewhere(QPrinter& printer, QString& error) {
    std::atomic<bool> cancel{false};
    return printWithProgress(
        this, cancel, [&] { return twins_(cancel); },
        [&](PageSource& pages, QString* failed) { return printPages(pages, printer, failed); }, error,
        &printProgress_);
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    // The window goes at once: a page or count still on its way, or a fault it met, is of no use.
    // Its threads stop now rather than when the window is deleted, which a program ending right
    // after the close never gets to: they would still be drawing and reading while it ends.
    closed_ = true;
    stopThreads();
    QWidget::closeEvent(event);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_PageDown:
            showPage(page_ + 1);
            return;
        case Qt::Key_PageUp:
            showPage(page_ - 1);
            return;
        case Qt::Key_Home:
            showPage(0);
            return;
        case Qt::Key_End:
            showLastPage();
            return;
        case Qt::Key_Escape:
            close();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void PreviewWindow::refresh() {
    const QString of = count_ < 0 ? QStringLiteral("...") : QString::number(count_);
    if (count_ == 0)
        pageLabel_->setText(QStringLiteral("No pages"));
    else if (waiting_)
        pageLabel_->setText(QStringLiteral("Laying out page %1...").arg(page_ + 1));
    else
        pageLabel_->setText(QStringLiteral("Page %1 of %2").arg(page_ + 1).arg(of));
    first_->setEnabled(page_ > 0);
    previous_->setEnabled(page_ > 0);
    next_->setEnabled(count_ < 0 || page_ + 1 < count_);
    last_->setEnabled(!counting_ && page_ + 1 < count_);
    print_->setEnabled((twins_ || pages_) && (count_ > 0 || (count_ < 0 && shown_ >= 0)));
    image_->setAccessibleName(pageLabel_->text());
    image_->setAccessibleDescription(QString());
    if (count_ == 0 || shown_ < 0) {
        image_->clear();
        inSight_.reset();
        drawing_.reset();
        return;
    }
    // While the next page is laid out the one before stays in sight; its text is not read out as
    // the page asked for.
    if (!waiting_)
        image_->setAccessibleDescription(pageText(shownPage_, shown_, count_));
    const double ratio = devicePixelRatioF();
    const PageImageKey key =
        pageImageKey(shownPage_, shown_, count_, zoom_ * logicalDpiX() / 72.0 * ratio, ratio);
    if (key == inSight_) {
        drawing_.reset();  // back to the picture in sight: one still being drawn is of no use
        return;
    }
    if (key == drawing_ || !images_)
        return;
    drawing_ = key;
    images_->draw(shownPage_, key);
}

void PreviewWindow::drawn(const PageImageKey& key, const QImage& image) {
    // A picture no longer wanted (the page, count or zoom changed meanwhile, or the window closed)
    // is dropped; the one asked for last follows.
    if (closed_ || key != drawing_)
        return;
    drawing_.reset();
    inSight_ = key;
    image_->setPixmap(QPixmap::fromImage(image));
}

}  // namespace report
