#pragma once
// A data directory for inventory tests: every table of the dictionary (with the unassigned-equipment
// workstation 999999), a few workstations, departments, locations and networks, and items on them.
//
//   WS 17 Robin Baker   dept 10 Accounting  HQ        NET1  ID_1 "Tag 7"
//   WS 18 Alice Abbot   dept 20 Sales       Branch    NET2
//   WS 19 Abe Brown     dept 10 Accounting  O'Hare "B" NET1
//   WS 20 Bert Cole     dept 20 Sales       HQ        NET2  ID_2 "blue desk"
//   WS 21 Aaron Ames    (nothing else)
//   items: on 17 "Laser Printer 5" X12 / Room 4, "Monitor" with text Desk, a long-named scanner;
//          on 18 "Keyboard" KB-1 with second text BLUE; on 77 (no such workstation) "Stray Mouse" SM-9.

#include <QString>
#include <QTemporaryDir>

namespace invfixture {

class InventoryDirectory {
public:
    InventoryDirectory();
    const QString& path() const { return path_; }
    QString file(const QString& name) const { return path_ + QLatin1Char('/') + name; }
    // Sets CONFIG.DBF HISTORYLOG.
    void setHistoryLog(bool on) const;

private:
    QTemporaryDir dir_;
    QString path_;
};

}  // namespace invfixture
