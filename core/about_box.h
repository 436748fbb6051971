#pragma once

#include <QDialog>

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* owner);
};

// Creates the about box, shows it modally and frees it.
void ShowAboutBox(QWidget* owner);
