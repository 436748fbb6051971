#include "tests/support/modal_watchdog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int kTickMs = 100;

class ModalWatchdog : public QObject {
public:
    ModalWatchdog() {
        timer_.setInterval(kTickMs);
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start();
    }

    int patience = 20000;

    void forget() { seen_ = nullptr; }

private:
    void tick() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            forget();
            return;
        }
        if (modal != seen_) {
            seen_ = modal;
            upFor_.start();
            return;
        }
        if (upFor_.elapsed() < patience)
            return;
        ADD_FAILURE() << "a modal " << modal->metaObject()->className() << " \""
                      << modal->windowTitle().toStdString() << "\" stayed open " << upFor_.elapsed() / 1000
                      << " s with nobody to close it";
        forget();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    QTimer timer_;
    QPointer<QWidget> seen_;
    QElapsedTimer upFor_;
};

ModalWatchdog* watchdog = nullptr;

// A window left open by one test is not charged to the next one's patience from the start.
class ForgetBetweenTests : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        if (watchdog)
            watchdog->forget();
    }
};

}  // namespace

void startModalWatchdog() {
    if (watchdog)
        return;
    watchdog = new ModalWatchdog;  // lives as long as the test program
    watchdog->setParent(QCoreApplication::instance());
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetBetweenTests);
}

int setModalPatience(int ms) {
    if (!watchdog)
        return 0;
    const int previous = watchdog->patience;
    watchdog->patience = ms;
    return previous;
}
