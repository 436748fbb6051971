#pragma once
// A progress gauge: a bar between MinValue and MaxValue with the percentage done shown on it.

#include <QProgressBar>
#include <algorithm>

namespace ui {

class TGauge : public QProgressBar {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr) : QProgressBar(parent) {
        setRange(0, 100);
        setValue(0);
        setTextVisible(true);
        setFormat(QStringLiteral("%p%"));
    }

    int progress() const { return value(); }
    // Values outside the range are held at its ends rather than ignored.
    void setProgress(int v) { setValue(std::clamp(v, minimum(), maximum())); }
    void addProgress(int step) { setProgress(value() + step); }
    int percentDone() const {
        const int span = maximum() - minimum();
        return span <= 0 ? 0 : int((qint64(value() - minimum()) * 100) / span);
    }
};

}  // namespace ui
