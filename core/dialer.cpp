#include "core/dialer.h"

#include <QWidget>

#include "platform/serial/dial_string.h"
#include "platform/serial/serial_port.h"
#include "platform/ui/message_box.h"

namespace core {

TDialer::TDialer(QObject* owner) : QObject(owner) {}

QString TDialer::portName(TComPort port) {
    return QStringLiteral("COM%1").arg(static_cast<int>(port) + 1);
}

TComPort TDialer::portNamed(const QString& setting) {
    const QString port = setting.trimmed().toUpper();
    if (port == QLatin1String("COM1"))
        return dpCOM1;
    if (port == QLatin1String("COM3"))
        return dpCOM3;
    if (port == QLatin1String("COM4"))
        return dpCOM4;
    return dpCOM2;
}

QByteArray TDialer::dialString(const QString& number) {
    return QByteArray::fromStdString(serial::dialCharacters(number.toStdString()));
}

QByteArray TDialer::dialCommand(const QString& number, TMethod method) {
    return (method == dmPulse ? QByteArrayLiteral("ATDP") : QByteArrayLiteral("ATDT")) + dialString(number) +
           QByteArrayLiteral("\r\n");
}

QWidget* TDialer::ownerWindow() const {
    for (QObject* o = parent(); o; o = o->parent()) {
        if (auto* widget = qobject_cast<QWidget*>(o))
            return widget;
    }
    return nullptr;
}

void TDialer::Dial() {
    QWidget* window = ownerWindow();
    if (confirm_ && ui::askConfirmation(QStringLiteral("About to dial the number ") + number_ +
                                            QStringLiteral(". Are you sure?"),
                                        ui::mbYes | ui::mbNo, {}, window) != ui::mbYes) {
        return;
    }
    const QString name = portName(comPort_);
    serial::SerialPort port;
    if (!port.open(name.toStdString(), serial::Access::WriteOnly)) {
        ui::showError(QStringLiteral("Unable to open ") + name, {}, window);
        return;
    }
    // The dial counts only when the modem took every byte of the command in time.
    const QByteArray command = dialCommand(number_, method_);
    const bool dialled =
        port.write(command.toStdString(), writeTimeout_).complete && port.drain(writeTimeout_);
    if (dialled) {
        ui::showInformation(QStringLiteral("Pick up Phone after Dialing Completes"), {}, window);
        port.write("ATH\r\n", writeTimeout_);
    } else {
        ui::showError(QStringLiteral("Unable to dial number"), {}, window);
    }
    port.close(writeTimeout_);
}

}  // namespace core
