#pragma once
// The program's MDI main window.

#include <QMainWindow>

class QMdiArea;

class TfrmMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMainForm(QWidget* parent = nullptr);

    QMdiArea* mdiArea() const { return mdiArea_; }

private:
    QMdiArea* mdiArea_;
};
