#pragma once
// Presses Escape in the modal progress window the first time its line starts with a given text,
// once a counter kept by the work behind it (rows laid out, records read) has moved off zero.
//
// The count is taken after the window has taken the key, when the stop has been asked for: a
// worker that runs on between the look at the line and the key is not charged to the stop, so a
// test may expect at most the row under way and the one it had started.
//
//   EscapeAtProgressLine escape(rowsLaidOut, QStringLiteral("Printing page"));
//   EXPECT_FALSE(window.print());
//   ASSERT_TRUE(escape.pressed());
//   EXPECT_LE(rowsLaidOut.load(), escape.countAtEscape() + 2);

#include <QString>
#include <QTimer>
#include <atomic>

class EscapeAtProgressLine {
public:
    EscapeAtProgressLine(const std::atomic<int>& counter, QString line);

    bool pressed() const { return countAtEscape_ >= 0; }
    int countAtEscape() const { return countAtEscape_; }

private:
    void look();

    const std::atomic<int>& counter_;
    const QString line_;
    int countAtEscape_ = -1;
    QTimer timer_;
};
