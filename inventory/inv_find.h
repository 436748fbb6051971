#pragma once
// TfrmInvFind ("Work-Station Find"): asks for one value to find a workstation by: its number, or the
// serial number or one of the two user texts of one of its items. Typing into one box empties the
// others, so the dialog always answers with one field.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmInvFind : public QDialog {
    Q_OBJECT
public:
    // The captions of the two user-text boxes come from USERFLDS.DBF (ITEM1, ITEM2) in `dataDirectory`;
    // a table that cannot be read leaves the boxes uncaptioned.
    explicit TfrmInvFind(QWidget* parent, const QString& dataDirectory);

    QLineEdit* edtWSNum;
    QLineEdit* edtSerNum;
    QLineEdit* edtItem1;
    QLineEdit* edtItem2;
    QLabel* lblItem1;
    QLabel* lblItem2;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // Takes the first box that holds text and closes with OK.
    void btnOKClick();

    // After OK: what to search. fieldName is empty when every box was empty.
    bool byNumber() const { return byNumber_; }
    QString fieldName() const { return fieldName_; }
    QString value() const { return value_; }

private:
    void typedInto(QLineEdit* edit);

    bool byNumber_ = false;
    QString fieldName_;
    QString value_;
};

// Shows the find dialog modally. True when the user pressed OK; then `byNumber`, `fieldName`
// (WS_NUM, SER_NUM, MISCTEXT1, MISCTEXT2 or empty) and `value` say what to search.
bool ShowInvFind(QWidget* owner, bool& byNumber, QString& fieldName, QString& value);
