#pragma once
// The purchase-order list's filter expression: the view's status condition followed by one condition
// per criterion that is present. Texts match whole values (see po_match.h), dates are written with
// four-digit years, and the amount as a plain decimal number.

#include <QDate>
#include <QString>
#include <QStringList>

namespace purchasing {

struct POFilterCriteria {
    QString poNum;   // present when not blank
    QString vendor;  // likewise
    QString attn;    // likewise
    QString oper;    // one of amountOperators(); the amount counts only with one and above 0
    double amount = 0;
    QDate from;  // null: no lower bound on PODATE
    QDate to;    // null: no upper bound
};

// ">", "<", "=", "<>", in the order the dialog lists them.
const QStringList& amountOperators();

// The status conditions of the list's views.
QString openOrdersCondition();      // (RECEIVED = CTOD(""))
QString receivedOrdersCondition();  // (.not. (RECEIVED = CTOD("")))

// base + the criteria's conditions, each as ".AND. (...)"; a leading ".AND. " is dropped.
QString buildPOFilter(const QString& base, const POFilterCriteria& criteria);

}  // namespace purchasing
