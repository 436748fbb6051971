#pragma once
// The rules of the purchase-order window, on dmPO's tables and without widgets: numbering a new order,
// renumbering (the lines follow at once), the line commands' lock test, storing the order, and what
// Cancel puts back. The window wires them to its controls; the QWidget* is only the parent of the
// messages (null in tests).
//
// Numbers. Every store of the order record (Save, the line commands' lock test, Print) tests the
// order's number again while it holds the LASTPO.DBF record lock that numbering takes, and posts only
// when no other order has that number. So another user's order stored since the number field was left,
// or a number drawn meanwhile, never ends up on two orders.
//
// Cancel. Lines are stored as they change, and a line command or Print stores the header as well. So
// Cancel does more than drop the unsaved changes: an existing order gets back the number it had when
// the window opened, on the order and on every line, and its subtotal and total are taken again over
// the lines it then has. A new order's lines go with it.
//
// Whose lines. Lines are stored at once and matched to orders by number only, so another user's lines
// can come to carry this window's number (an order stored under it meanwhile, whose Save this window's
// then refuses). The window therefore moves and removes only its own lines, known by record number:
// those an existing order had when the window opened and those added here.
//
// Read Only (purchasing level 2): nothing is ever written; the lock test and Cancel only let go of the
// order's lock.

#include <QSet>
#include <QString>
#include <functional>

class QWidget;

namespace purchasing {

class TdmPO;

class PODetailRules {
public:
    PODetailRules(TdmPO& module, bool readOnly, QWidget* messageParent);

    // The window opens on tblPurch as the list left it: inserting (a new order) or in edit (an
    // existing one, locked). A new order gets today's date, the configured ship-to and bill-to texts
    // and, with automatic numbering, the next free number; when none can be drawn the number stays
    // empty (and the order shows no lines). The line list is restricted to the order's number.
    // Engine errors pass to the caller.
    void open();

    bool IsNewOrder = false;
    bool WasOpen = false;   // no received date when the window opened (always for a new order)
    QString CurrentNumber;  // the accepted number; the line list shows its lines
    QString NumberAtOpen;
    bool FirstNumberExit = true;
    bool LinesChanged = false;

    enum class NumberChange {
        Unchanged,  // the same number as accepted
        Taken,      // another order has it: "That PO Number is already in use" was shown
        Locked,     // the order is locked elsewhere: the table layer's message was shown
        Changed     // PONUM holds it, the lines moved with it (not on a new order's first number)
    };
    // The number field was left holding `number` (not empty, no trailing blanks). Engine errors pass.
    NumberChange changeNumber(const QString& number);

    // Before a line is added, edited or deleted: locks the order; an existing order's header is stored
    // (see Numbers) and its lock let go. False after the message ("Record Locked by another user", a
    // taken number, the counter in use). Read Only: true, nothing written.
    bool lockForLines();

    // Stores the current line and the order record when they are pending, under the numbering lock
    // and only when the order's number is still its own. `beforePost` runs under the lock after the
    // test (Save receives the order there); it returns false to stop. False, with everything left
    // pending, when the number is taken, the counter is in use or `beforePost` stopped. Read Only:
    // true, nothing written.
    bool store(const std::function<bool()>& beforePost = {});
    // The line just added in this window (the line cursor's current record): it is this order's.
    void noteAddedLine(quint32 recno) { ownLines_.insert(recno); }

    // Print stored a new order: Cancel must remove it again.
    void noteStoredNewOrder() { storedNewOrder_ = true; }

    // Cancel and the close box. Engine errors pass after the order's own changes were dropped.
    void cancel();

    // The order's PONUM without trailing blanks.
    QString orderNumber() const;
    // The line list shows the lines of `number` (none for an empty number).
    void setLineQuery(const QString& number);

private:
    // This window's lines under `from` get `to`; another user's under that number stay.
    void moveLines(const QString& from, const QString& to);
    void deleteOwnLines();
    void takeBackNumber();
    bool numberStillFree();

    TdmPO& module_;
    bool readOnly_;
    QWidget* parent_;
    bool storedNewOrder_ = false;
    QSet<quint32> ownLines_;
};

}  // namespace purchasing
