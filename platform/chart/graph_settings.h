#pragma once
// The settings of a graph window as its dialogs show them.

#include <QString>

namespace chart {

// What the Print Graph dialog asks.
struct PrintGraphSettings {
    double left = 0.5, top = 0.5, right = 0.5, bottom = 0.5;  // margins, inches
    bool all = false;  // every row and column; false: as seen, the window the graph shows
};

enum class LegendPlace { Top, Bottom, Left, Right };

// How the axes, columns and legend are drawn.
struct GraphLook {
    QString xTitle, yTitle;
    bool xLabels = true;
    bool yAutomatic = true;  // else the Y axis runs from yMinimum to yMaximum
    double yMinimum = 0, yMaximum = 100;
    bool yGrid = true;
    bool valueLabels = false;  // each bar carries its value
    LegendPlace legendPlace = LegendPlace::Top;
};

// Everything the Graph Setup dialog changes.
struct GraphSettings {
    QString title;
    int visibleRows = 0, visibleColumns = 0;  // 0: all
    bool inverted = false;                    // row/column access
    bool effect3D = false;
    bool filled = true;
    bool legend = false;
    GraphLook look;
};

}  // namespace chart
