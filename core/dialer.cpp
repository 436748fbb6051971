#include "core/dialer.h"

#include <QWidget>

#include "platform/serial/serial_port.h"
#include "platform/ui/message_box.h"

namespace core {

TDialer::TDialer(QObject* owner) : QObject(owner) {}

QString TDialer::portName(TComPort port) {
    return QStringLiteral("COM%1").arg(static_cast<int>(port) + 1);
}

QByteArray TDialer::dialString(const QString& number) {
    static const QByteArray allowed = QByteArrayLiteral("0123456789*#,WPT!@ -()");
    QByteArray dial;
    for (QChar c : number) {
        const char16_t u = c.unicode();
        if (u < 128 && allowed.contains(static_cast<char>(u)))
            dial += static_cast<char>(u);
    }
    return dial;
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
