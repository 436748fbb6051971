#pragma once
// The window shown while the program starts: the data directory's welcome.bmp, when there is one.

#include <QWidget>

class QLabel;

class TfrmSplash : public QWidget {
    Q_OBJECT
public:
    TfrmSplash();
    bool hasPicture() const { return hasPicture_; }

private:
    QLabel* Image1;
    bool hasPicture_ = false;
};
