#pragma once
// The window long operations show while they work: a title, one line of text (centred or
// left-aligned, sharing one place), a progress bar and Cancel. The caller creates it, shows it
// without making it modal, lets events be processed in its loop, asks TakeCancelled between steps
// and deletes it at the end. Cancel (or Escape) only raises a flag; it neither closes the window
// nor stops anything by itself.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace core {

class TProgressDlg : public QDialog {
    Q_OBJECT

public:
    explicit TProgressDlg(QWidget* owner = nullptr);

    void SetTitle(const QString& text);
    void ShowLine1(const QString& text);
    void ShowLine2(const QString& text);
    void StepProgress();
    // The bar takes 0 to 65535, as the standard control did; values outside are clamped.
    void SetProgressMin(int value);
    void SetProgressMax(int value);
    // Returns whether Cancel was pressed since the last call, and forgets it.
    bool TakeCancelled();

    // Operations that cannot stop halfway hide the Cancel button.
    void SetCancelVisible(bool visible);

    // The main window's exit is refused while the window is up (its operation is under way): the
    // window comes to the front, where Cancel ends the operation.
    Q_INVOKABLE bool closeQuery();

    int progressMin() const { return min_; }
    int progressMax() const { return max_; }
    int progressPosition() const { return position_; }

    QLabel* Line1() const { return line1_; }
    QLabel* Line2() const { return line2_; }
    QProgressBar* pbProgress() const { return bar_; }
    QPushButton* btnCancel() const { return cancel_; }

public slots:
    // Escape and the Cancel button.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void updateBar();

    QLabel* line1_;
    QLabel* line2_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    int min_ = 0;
    int max_ = 0;
    int position_ = 0;
    bool cancelled_ = false;
};

}  // namespace core
