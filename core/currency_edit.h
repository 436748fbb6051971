#pragma once
// A single-line edit for amounts and numbers. Without the focus it shows `Value` through
// `DisplayFormat` (see FormatFloat); while the user edits it shows the bare number and takes only
// digits and the decimal point. Leaving the control reads the typed text back into `Value`.
// Amounts read and show with "." as the decimal point whatever the desktop's locale.

#include <QLineEdit>

namespace core {

class TCurrencyEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(bool SuppressZero READ suppressZero WRITE setSuppressZero)
    Q_PROPERTY(QString DisplayFormat READ displayFormat WRITE setDisplayFormat)
    Q_PROPERTY(double Value READ value WRITE setValue)

public:
    explicit TCurrencyEdit(QWidget* owner = nullptr);

    bool suppressZero() const { return suppressZero_; }
    void setSuppressZero(bool on);

    const QString& displayFormat() const { return displayFormat_; }
    void setDisplayFormat(const QString& format);

    double value() const { return value_; }
    void setValue(double value);

    // The text reduced to what the user edits: digits and decimal points, with a leading minus
    // kept when `keepSign` (the value is negative).
    static QString editText(const QString& text, bool keepSign);
    // The edited text as a number: 0 when it does not read as one (empty, two decimal points).
    static double readValue(const QString& text);

signals:
    // After leaving the control, when `Value` and the text are up to date.
    void exited();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void formatText();

    bool suppressZero_ = false;
    QString displayFormat_;
    double value_ = 0;
};

}  // namespace core
