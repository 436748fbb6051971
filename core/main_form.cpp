#include "core/main_form.h"

#include <QMdiArea>

TfrmMainForm::TfrmMainForm(QWidget* parent) : QMainWindow(parent), mdiArea_(new QMdiArea(this)) {
    setObjectName(QStringLiteral("frmMainForm"));
    setWindowTitle(QStringLiteral("Velkor for Windows"));
    setCentralWidget(mdiArea_);
    resize(1024, 720);
}
