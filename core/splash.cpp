#include "core/splash.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

#include "platform/xbase/file_names.h"

TfrmSplash::TfrmSplash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("   "));
    setCursor(Qt::WaitCursor);
    setAutoFillBackground(true);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->resize(419, 236);  // the empty design area when there is no picture

    QImage picture;
    const auto path = xbase::resolvePath("welcome.bmp");
    if (picture.load(QString::fromStdString(path.string()))) {
        Image1->setPixmap(QPixmap::fromImage(picture));
        Image1->resize(picture.size());
        hasPicture_ = true;
    }
    Image1->move(0, 0);
    resize(Image1->size());
    if (QScreen* screen = QApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}
