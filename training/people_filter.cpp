#include "training/people_filter.h"

#include "core/text_helpers.h"
#include "platform/data/code_page.h"
#include "platform/xbase/quoting.h"

namespace training {

namespace {

// The value as a literal of the table's code page; empty when no literal can hold it.
QString literal(const QString& value) {
    const auto quoted =
        xbase::quoteString(data::encodeText(value, data::CodePage::Windows1252).toStdString());
    return quoted ? data::decodeText(*quoted, data::CodePage::Windows1252) : QString();
}

// ".AND. (UPPER(<field>) = UPPER(<literal>))", or with the literal upper-cased beforehand.
QString clause(const char* field, const QString& typed, bool upperLiteral) {
    if (core::TrimBlanks(typed).isEmpty())
        return {};
    const QString lit = literal(upperLiteral ? typed.toUpper() : typed);
    if (lit.isEmpty())
        return QStringLiteral(".AND. (.F.)");
    const QString name = QString::fromLatin1(field);
    return upperLiteral ? QStringLiteral(".AND. (UPPER(%1) = (%2))").arg(name, lit)
                        : QStringLiteral(".AND. (UPPER(%1) = UPPER(%2))").arg(name, lit);
}

}  // namespace

QString buildPeopleFilter(const PeopleCriteria& criteria) {
    QString expression;
    expression += clause("DEPT_NUM", criteria.deptNum, false);
    expression += clause("LOCATION", criteria.location, false);
    expression += clause("NETWORK", criteria.network, false);
    expression += clause("ID_1", criteria.id1, true);
    expression += clause("ID_2", criteria.id2, true);
    if (expression.startsWith(QStringLiteral(".AND.")))
        expression.remove(0, 6);
    return expression;
}

}  // namespace training
