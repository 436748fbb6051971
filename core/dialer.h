#pragma once
// Dials a telephone number through a Hayes modem so that the user can pick up the telephone. The
// windows that show telephone numbers each hold one and set its properties before every dial.
// The port is opened and closed within each Dial.

#include <QObject>
#include <QString>
#include <chrono>

class QWidget;

namespace core {

enum TComPort { dpCOM1, dpCOM2, dpCOM3, dpCOM4 };
enum TMethod { dmTone, dmPulse };

class TDialer : public QObject {
    Q_OBJECT

public:
    explicit TDialer(QObject* owner = nullptr);

    TComPort comPort() const { return comPort_; }
    void setComPort(TComPort port) { comPort_ = port; }
    bool confirm() const { return confirm_; }
    void setConfirm(bool on) { confirm_ = on; }
    TMethod method() const { return method_; }
    void setMethod(TMethod method) { method_ = method; }
    const QString& numberToDial() const { return number_; }
    void setNumberToDial(const QString& number) { number_ = number; }

    // How long the modem may take to accept a command before the dial counts as failed.
    void setWriteTimeout(std::chrono::milliseconds timeout) { writeTimeout_ = timeout; }

    // Dials NumberToDial; the outcome is shown to the user.
    void Dial();

    // "COM1" .. "COM4".
    static QString portName(TComPort port);
    // The port a stored setting names: COM1, COM3 or COM4 in any letter case and with blanks around;
    // anything else, an empty setting included, is COM2.
    static TComPort portNamed(const QString& setting);
    // The characters of a stored number a modem may be given: digits, * # , W P T ! @, and the
    // blanks, dashes and parentheses a modem ignores. Everything else (a line break above all,
    // which would let the rest of the text run as a further modem command) is dropped.
    static QByteArray dialString(const QString& number);
    // The whole dial command for a number and method, ending in carriage return and line feed.
    static QByteArray dialCommand(const QString& number, TMethod method);

private:
    QWidget* ownerWindow() const;

    TComPort comPort_ = dpCOM1;
    bool confirm_ = false;
    TMethod method_ = dmTone;
    QString number_;
    std::chrono::milliseconds writeTimeout_{3000};
};

}  // namespace core
