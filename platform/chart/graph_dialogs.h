#pragma once
// The graph window's own dialogs. "Print Graph" asks the page margins in inches, whether the whole
// graph prints or only the part the window shows, and (Printer Setup) the printer. "Graph Setup" gives
// the graph's settings page by page: the graph, the X and Y axes, the columns, the layout (visible rows
// and columns, row/column access) and the legend. Both change the settings they were given only on OK.

#include <QDialog>

#include "platform/chart/graph_settings.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace chart {

class PrintGraphDialog : public QDialog {
    Q_OBJECT
public:
    // `printer` is the one Printer Setup changes; `settings` are taken over on OK.
    PrintGraphDialog(QPrinter& printer, PrintGraphSettings& settings, QWidget* parent = nullptr);

    QDoubleSpinBox* leftMargin() const { return left_; }
    QDoubleSpinBox* topMargin() const { return top_; }
    QDoubleSpinBox* rightMargin() const { return right_; }
    QDoubleSpinBox* bottomMargin() const { return bottom_; }
    QRadioButton* allButton() const { return all_; }
    QRadioButton* asSeenButton() const { return asSeen_; }
    QPushButton* printerSetupButton() const { return setup_; }

    void accept() override;

private:
    QPrinter& printer_;
    PrintGraphSettings& settings_;
    QDoubleSpinBox *left_, *top_, *right_, *bottom_;
    QRadioButton *all_, *asSeen_;
    QPushButton* setup_;
};

class GraphSetupDialog : public QDialog {
    Q_OBJECT
public:
    GraphSetupDialog(GraphSettings& settings, QWidget* parent = nullptr);

    QTabWidget* pages() const { return pages_; }
    QLineEdit* titleEdit() const { return title_; }
    QLineEdit* xTitleEdit() const { return xTitle_; }
    QCheckBox* xLabelsBox() const { return xLabels_; }
    QLineEdit* yTitleEdit() const { return yTitle_; }
    QCheckBox* yAutomaticBox() const { return yAutomatic_; }
    QDoubleSpinBox* yMinimumBox() const { return yMinimum_; }
    QDoubleSpinBox* yMaximumBox() const { return yMaximum_; }
    QCheckBox* yGridBox() const { return yGrid_; }
    QCheckBox* effect3DBox() const { return effect3D_; }
    QCheckBox* filledBox() const { return filled_; }
    QCheckBox* valueLabelsBox() const { return valueLabels_; }
    QSpinBox* visibleRowsBox() const { return rows_; }
    QSpinBox* visibleColumnsBox() const { return columns_; }
    QCheckBox* invertedBox() const { return inverted_; }
    QCheckBox* legendBox() const { return legend_; }
    QComboBox* legendPlaceBox() const { return legendPlace_; }

    void accept() override;

private:
    GraphSettings& settings_;
    QTabWidget* pages_;
    QLineEdit *title_, *xTitle_, *yTitle_;
    QCheckBox *xLabels_, *yAutomatic_, *yGrid_, *effect3D_, *filled_, *valueLabels_, *inverted_, *legend_;
    QDoubleSpinBox *yMinimum_, *yMaximum_;
    QSpinBox *rows_, *columns_;
    QComboBox* legendPlace_;
};

}  // namespace chart
