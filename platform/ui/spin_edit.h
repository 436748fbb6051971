#pragma once
// A whole-number edit with up and down arrows and a range.

#include <QSpinBox>
#include <limits>

namespace ui {

class TSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr) : QSpinBox(parent) {
        // Until a range is set the edit takes any whole number.
        setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }

    int Value() const { return value(); }
    void setMinMax(int minValue, int maxValue) { setRange(minValue, maxValue); }
    void setIncrement(int step) { setSingleStep(step); }
};

}  // namespace ui
