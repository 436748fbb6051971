#include "tests/support/progress_escape.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>

EscapeAtProgressLine::EscapeAtProgressLine(const std::atomic<int>& counter, QString line)
    : counter_(counter), line_(std::move(line)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
    timer_.start();
}

void EscapeAtProgressLine::look() {
    auto* progress = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!progress || pressed() || counter_.load() == 0)
        return;
    for (QLabel* label : progress->findChildren<QLabel*>())
        if (label->text().startsWith(line_)) {
            QTest::keyClick(progress, Qt::Key_Escape);
            countAtEscape_ = counter_.load();
            timer_.stop();
            return;
        }
}
