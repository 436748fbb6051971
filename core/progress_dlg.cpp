#include "core/progress_dlg.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace core {

namespace {
constexpr int kBarLimit = 65535;
}

TProgressDlg::TProgressDlg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      line1_(new QLabel(this)),
      line2_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      cancel_(new QPushButton(tr("&Cancel"), this)) {
    setModal(false);
    line1_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    line2_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bar_->setTextVisible(false);

    // Both lines occupy the same cell; only one is visible at a time.
    auto* lines = new QGridLayout;
    lines->addWidget(line1_, 0, 0);
    lines->addWidget(line2_, 0, 0);
    line2_->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lines);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    connect(cancel_, &QPushButton::clicked, this, &TProgressDlg::reject);
    cancel_->setDefault(true);
    cancel_->setFocus();

    SetTitle(QString());
    line1_->clear();
    line2_->clear();
    updateBar();
}

void TProgressDlg::SetTitle(const QString& text) {
    setWindowTitle(text);
}

void TProgressDlg::ShowLine1(const QString& text) {
    line1_->setText(text);
    line2_->hide();
    line1_->show();
}

void TProgressDlg::ShowLine2(const QString& text) {
    line2_->setText(text);
    line1_->hide();
    line2_->show();
}

void TProgressDlg::StepProgress() {
    position_ = std::min(position_ + 1, max_);
    updateBar();
}

void TProgressDlg::SetProgressMin(int value) {
    min_ = std::clamp(value, 0, kBarLimit);
    max_ = std::max(max_, min_);
    position_ = std::clamp(position_, min_, max_);
    updateBar();
}

void TProgressDlg::SetProgressMax(int value) {
    max_ = std::clamp(value, 0, kBarLimit);
    min_ = std::min(min_, max_);
    position_ = std::clamp(position_, min_, max_);
    updateBar();
}

bool TProgressDlg::TakeCancelled() {
    const bool was = cancelled_;
    cancelled_ = false;
    return was;
}

void TProgressDlg::SetCancelVisible(bool visible) {
    cancel_->setVisible(visible);
}

void TProgressDlg::reject() {
    if (!cancel_->isHidden())
        cancelled_ = true;
}

void TProgressDlg::updateBar() {
    // An empty range would make the bar run its busy animation; show it empty instead.
    if (max_ <= min_) {
        bar_->setRange(0, 1);
        bar_->setValue(0);
    } else {
        bar_->setRange(min_, max_);
        bar_->setValue(position_);
    }
}

void TProgressDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    cancel_->setFocus();
}

bool TProgressDlg::closeQuery() {
    if (!isVisible())
        return true;
    raise();
    activateWindow();
    return false;
}

void TProgressDlg::closeEvent(QCloseEvent* event) {
    // The window closes when its operation ends; the window manager's close asks for a cancel.
    if (event->spontaneous()) {
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace core
