#pragma once
// The property panel: the settings of the selected object (place and size, text or formula, format,
// alignment, font, summary, special field, line width) or of the selected section (height, new page
// after it, suppressed). A change goes into the definition as soon as the editor is left.

#include <QWidget>
#include <optional>

#include "platform/designer/designer_document.h"
#include "platform/designer/report_areas.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace designer {

class PropertyPanel : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPanel(DesignerDocument& document, QWidget* parent = nullptr);

    // Shows the settings of `ref` (an object, or a section when its object is -1), or nothing.
    void showFor(const std::optional<ObjectRef>& ref);
    // Takes what the editor being typed in holds into the definition now. A value is otherwise taken
    // when its editor is left, and a shortcut or a menu command leaves the focus where it is.
    void commitEditing();

    QLineEdit* textEdit() const { return text_; }
    QLineEdit* formulaEdit() const { return formula_; }
    QLineEdit* formatEdit() const { return format_; }
    QDoubleSpinBox* heightBox() const { return sectionHeight_; }
    QLabel* checkResult() const { return checkResult_; }

signals:
    // The definition changed; the canvas draws it again.
    void changed();

private:
    void buildObjectPage();
    void buildSectionPage();
    void load();
    void storeObject();
    void storeSection();
    void checkFormula();
    report::ReportObject* object();
    report::Section* section();

    DesignerDocument& document_;
    std::optional<ObjectRef> ref_;
    bool loading_ = false;

    QStackedWidget* pages_;
    QLabel* kind_;
    QDoubleSpinBox *x_, *y_, *w_, *h_;
    QLineEdit *text_, *formula_, *format_;
    QPushButton* check_;
    QLabel* checkResult_;
    QComboBox *align_, *op_, *special_;
    QCheckBox* overReport_;
    QFontComboBox* family_;
    QDoubleSpinBox *size_, *lineWidth_;
    QCheckBox *bold_, *italic_;
    QDoubleSpinBox* sectionHeight_;
    QCheckBox *newPage_, *suppress_;
};

}  // namespace designer
