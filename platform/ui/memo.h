#pragma once
// A multi-line memo. Insert toggles overwrite mode; a lone carriage return in stored text (as some
// older tools wrote line ends) shows as a line break. Text is handed back with CR LF line ends, as the
// memo files hold it.

#include <QPlainTextEdit>

namespace ui {

class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    void setMemoText(const QString& stored);
    QString memoText() const;

    // Stored text as it is shown: CR LF, lone CR and lone LF all become one line break.
    static QString toDisplay(const QString& stored);
    static QString toStored(const QString& shown);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace ui
