#pragma once
// The filter-building dialog the maintenance windows share: a field, an operator and a value become a
// condition, the value entering it only as a literal of the field's type (so no typed value can change
// what the condition does); or the administrator types a whole condition, which is compiled against the
// table before it is accepted.

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace data {
class TTable;
}

namespace admin {

// `field op literal` for a value of the field's type, or nullopt with `error` set when the value does
// not fit the field (a number that is not a number, a date that is not a date, a text no literal can
// hold). Operators: = <> < <= > >= and $ (text contained in the field).
std::optional<QString> conditionFor(const data::TTable& table, const QString& field, const QString& op,
                                    const QString& value, QString* error = nullptr);

// True when `condition` compiles against the open table (empty is always valid).
bool conditionCompiles(data::TTable& table, const QString& condition);

class TfrmFilterBuild : public QDialog {
    Q_OBJECT
public:
    TfrmFilterBuild(data::TTable& table, const QString& initial, QWidget* owner = nullptr);

    QComboBox* cbField;
    QComboBox* cbOperator;
    QLineEdit* edValue;
    QPlainTextEdit* edExpression;  // the whole condition; "Add" appends the built term to it

    QString expression() const;
    // Appends field/operator/value to the condition (joined with .AND.); false with a message when the
    // value does not fit the field.
    bool addTerm();

public slots:
    void accept() override;

private:
    data::TTable& table_;
};

// How a window asks for a filter: the condition, or nullopt when the administrator cancelled.
using FilterBuilder = std::function<std::optional<QString>(QWidget* owner, data::TTable& table,
                                                           const QString& title, const QString& initial)>;

// Shows TfrmFilterBuild modally.
std::optional<QString> runFilterBuild(QWidget* owner, data::TTable& table, const QString& title,
                                      const QString& initial);

}  // namespace admin
