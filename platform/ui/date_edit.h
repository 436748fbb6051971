#pragma once
// A date edit with a popup calendar. The date may be empty ("not set"): the text is blank and
// date() is a null QDate. Typed text is read in the program's short date format.

#include <QDate>
#include <QWidget>

class QLineEdit;
class QToolButton;
class QCalendarWidget;
class QFrame;

namespace ui {

class TDateEdit : public QWidget {
    Q_OBJECT
public:
    explicit TDateEdit(QWidget* parent = nullptr);
    ~TDateEdit() override;

    // Null when no date is set.
    QDate date() const { return date_; }
    void setDate(const QDate& date);
    void clear() { setDate(QDate()); }
    bool isEmpty() const { return date_.isNull(); }

    // The text as shown (empty when no date is set).
    QString text() const;
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }

    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* button() const { return button_; }
    QCalendarWidget* calendar() const { return calendar_; }
    QFrame* popup() const { return popup_; }

    void showPopup();
    void hidePopup();

signals:
    // Emitted when the date changes through the user or setDate.
    void dateChanged(const QDate& date);
    // Emitted only for changes the user makes (typing, the calendar, clearing).
    void userChangedDate(const QDate& date);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void commitText();
    bool windowClosed() const;
    void userSet(const QDate& date);
    void showDate();

    QLineEdit* edit_;
    QToolButton* button_;
    QFrame* popup_;
    QCalendarWidget* calendar_;
    QDate date_;
    bool readOnly_ = false;
};

}  // namespace ui
