#include "admin/filter_build.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/data/errors.h"
#include "platform/data/short_date.h"
#include "platform/data/table.h"
#include "platform/ui/message_box.h"
#include "platform/xbase/quoting.h"

namespace admin {

namespace {

const QStringList kOperators{"=", "<>", "<", "<=", ">", ">=", "$"};

std::optional<QString> literalFor(const data::TField& f, const QString& value, QString* error) {
    auto fail = [&](const QString& why) -> std::optional<QString> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    switch (f.dataType()) {
        case data::TFieldType::ftString:
        case data::TFieldType::ftMemo: {
            auto q = xbase::quoteString(value.toStdString());
            if (!q)
                return fail(QStringLiteral("The value cannot be used in a condition"));
            return QString::fromStdString(*q);
        }
        case data::TFieldType::ftSmallint:
        case data::TFieldType::ftFloat: {
            bool ok = false;
            const double n = value.trimmed().toDouble(&ok);
            if (!ok)
                return fail(QStringLiteral("'%1' is not a valid number").arg(value));
            return QString::fromStdString(xbase::numberLiteral(n));
        }
        case data::TFieldType::ftDate: {
            if (value.trimmed().isEmpty())
                return QString::fromStdString(xbase::dateLiteral(xbase::Date()));
            const QDate q = data::parseShortDate(value.trimmed());
            const auto d = q.isValid() ? xbase::Date::fromYmd(q.year(), q.month(), q.day()) : std::nullopt;
            if (!d)
                return fail(QStringLiteral("'%1' is not a valid date").arg(value));
            return QString::fromStdString(xbase::dateLiteral(*d));
        }
        case data::TFieldType::ftBoolean: {
            const QString v = value.trimmed().toUpper();
            if (v == "T" || v == "Y" || v == "TRUE" || v == ".T.")
                return QStringLiteral(".T.");
            if (v == "F" || v == "N" || v == "FALSE" || v == ".F.")
                return QStringLiteral(".F.");
            return fail(QStringLiteral("'%1' is not a valid logical value").arg(value));
        }
    }
    return fail(QStringLiteral("Unknown field type"));
}

}  // namespace

std::optional<QString> conditionFor(const data::TTable& table, const QString& field, const QString& op,
                                    const QString& value, QString* error) {
    const data::TField* f = table.findField(field);
    if (!f || f->fieldKind() != data::TFieldKind::fkData || !kOperators.contains(op)) {
        if (error)
            *error = QStringLiteral("Choose a field and an operator");
        return std::nullopt;
    }
    const auto literal = literalFor(*f, value, error);
    if (!literal)
        return std::nullopt;
    if (op == "$") {
        if (f->dataType() != data::TFieldType::ftString && f->dataType() != data::TFieldType::ftMemo) {
            if (error)
                *error = QStringLiteral("'$' needs a text field");
            return std::nullopt;
        }
        return QStringLiteral("%1 $ %2").arg(*literal, f->fieldName());
    }
    return QStringLiteral("%1 %2 %3").arg(f->fieldName(), op, *literal);
}

bool conditionCompiles(data::TTable& table, const QString& condition) {
    if (condition.trimmed().isEmpty())
        return true;
    const QString previous = table.query();
    bool ok = true;
    try {
        table.setQuery(condition);
    } catch (const std::exception&) {
        ok = false;
    }
    try {
        table.setQuery(previous);
    } catch (const std::exception&) {
        table.setQuery({});
    }
    return ok;
}

TfrmFilterBuild::TfrmFilterBuild(data::TTable& table, const QString& initial, QWidget* owner)
    : QDialog(owner), table_(table) {
    setWindowTitle(QStringLiteral("Filter"));
    cbField = new QComboBox(this);
    for (const QString& name : table.fieldNames())
        if (table.findField(name)->fieldKind() == data::TFieldKind::fkData)
            cbField->addItem(name);
    cbOperator = new QComboBox(this);
    cbOperator->addItems(kOperators);
    edValue = new QLineEdit(this);
    // One row builds a condition, with no captions: the names say what each part is.
    cbField->setAccessibleName(QStringLiteral("Field"));
    cbOperator->setAccessibleName(QStringLiteral("Operator"));
    edValue->setAccessibleName(QStringLiteral("Value"));
    auto* add = new QPushButton(QStringLiteral("&Add"), this);
    edExpression = new QPlainTextEdit(initial, this);
    edExpression->setAccessibleName(QStringLiteral("Condition"));

    auto* term = new QHBoxLayout;
    term->addWidget(cbField);
    term->addWidget(cbOperator);
    term->addWidget(edValue, 1);
    term->addWidget(add);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(term);
    layout->addWidget(edExpression, 1);
    layout->addWidget(buttons);
    connect(add, &QPushButton::clicked, this, [this] { addTerm(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmFilterBuild::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString TfrmFilterBuild::expression() const {
    return edExpression->toPlainText().trimmed();
}

bool TfrmFilterBuild::addTerm() {
    QString error;
    const auto term =
        conditionFor(table_, cbField->currentText(), cbOperator->currentText(), edValue->text(), &error);
    if (!term) {
        ui::showError(error, {}, this);
        return false;
    }
    const QString now = expression();
    edExpression->setPlainText(now.isEmpty() ? *term : QStringLiteral("(%1) .AND. (%2)").arg(now, *term));
    return true;
}

void TfrmFilterBuild::accept() {
    // A condition typed by hand is compiled against the table before the caller gets it.
    if (!conditionCompiles(table_, expression())) {
        ui::showError(QStringLiteral("Filter Condition is not Valid"), {}, this);
        return;
    }
    QDialog::accept();
}

std::optional<QString> runFilterBuild(QWidget* owner, data::TTable& table, const QString& title,
                                      const QString& initial) {
    TfrmFilterBuild dialog(table, initial, owner);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.expression();
}

}  // namespace admin
