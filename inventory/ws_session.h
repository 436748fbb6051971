#pragma once
// What the workstation window does to the tables, without its widgets: numbering a new workstation,
// taking a typed number, storing (Save, Print, Copy) and undoing (Cancel, the close box).
//
// It works on the current record of dmInv->tblWorkStat and the items cursor dmInv->tblWSItem, as the
// window found them (locked by the list's Edit, appended by its Add, or found and unlocked), and on a
// training-history table of its own.
//
// The rule that holds: the workstation's items, audit result files and training history are on one
// number. A changed number moves the items and files at once and the training history when the number
// is stored; a store that cannot move every training row stores nothing. What Cancel undoes is what
// changed since the last store: after Print or Copy the workstation is saved, so Cancel no longer drops
// a new workstation or moves anything back past that point.
//
// Messages go to `messageParent` (null in tests).

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace data {
class TTable;
}

namespace inventory {

class WorkStationSession {
public:
    // The items query of a workstation number under the window's current filter.
    using ItemsQuery = std::function<QString(int wsNum)>;

    // Takes over the current workstation record; an appended one gets the next free number (the
    // search is shown in `captionWindow`'s title, which may be null).
    WorkStationSession(QWidget* messageParent, QWidget* captionWindow, ItemsQuery itemsQuery);
    ~WorkStationSession();

    int currentNumber() const { return current_; }
    int openingNumber() const { return opening_; }
    // The workstation has not been stored yet (appended for this window, not yet saved).
    bool isNew() const { return new_; }
    data::TTable* training() const { return training_.get(); }

    // The number typed into the number edit. A refused number (reserved, in use, out of range, the
    // unassigned workstation) is told and changes nothing; an accepted one moves the items (and the
    // audit files of a stored workstation) at once. True when the number was taken.
    bool changeNumber(int typed);

    // Save, Print and Copy: moves the training history to a changed number, then posts the item and
    // the workstation. False (after the message) when something could not be stored; then every row is
    // where it was before and the window stays as it is.
    bool store();

    // Cancel: drops the pending changes and puts back what changed since the last store.
    void undo();

    // Puts the current items query in force again (the window's filter changed or a number moved).
    void applyItemsQuery();

private:
    int storedNumber() const;
    void showFailure(const std::exception& e) const;
    void dropNewWorkStation();

    QWidget* messageParent_;
    ItemsQuery itemsQuery_;
    std::unique_ptr<data::TTable> training_;
    int opening_ = 0;
    int current_ = 0;
    bool new_ = false;
};

}  // namespace inventory
