#include "tests/support/modal_driver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

namespace {
// About ten seconds of polling before a step is given up as never met.
constexpr int kMaxPolls = 1000;
constexpr int kPollMs = 10;
}  // namespace

ModalDriver::~ModalDriver() {
    if (!steps_.empty())
        ADD_FAILURE() << steps_.size() << " modal dialog step(s) never met";
    steps_.clear();
}

ModalDriver& ModalDriver::nextAny(std::function<void(QWidget&)> act) {
    steps_.push_back([act](QWidget* w) {
        act(*w);
        return true;
    });
    arm();
    return *this;
}

void ModalDriver::arm() {
    if (armed_)
        return;
    armed_ = true;
    polls_ = 0;
    QTimer::singleShot(0, &guard_, [this] { poll(); });
}

void ModalDriver::poll() {
    armed_ = false;
    if (steps_.empty())
        return;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != lastHandled_ && modal->isVisible()) {
        auto step = std::move(steps_.front());
        steps_.pop_front();
        lastHandled_ = modal;
        if (!step(modal)) {
            ADD_FAILURE() << "modal dialog of an unexpected class opened: "
                          << modal->metaObject()->className();
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
            steps_.clear();
            return;
        }
        polls_ = 0;
    } else if (++polls_ > kMaxPolls) {
        ADD_FAILURE() << "no modal dialog opened for the next step";
        steps_.clear();
        return;
    }
    if (!steps_.empty()) {
        armed_ = true;
        QTimer::singleShot(kPollMs, &guard_, [this] { poll(); });
    }
}
