#pragma once
// A whole-number edit with up and down arrows and a range.

#include <QSpinBox>
#include <limits>

namespace ui {

class TSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr) : QSpinBox(parent) {
        // Without a range of its own the edit takes any int, as the component did with 0..0.
        setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }

    int Value() const { return value(); }
    void setMinMax(int minValue, int maxValue) { setRange(minValue, maxValue); }
    void setIncrement(int step) { setSingleStep(step); }
};

}  // namespace ui
