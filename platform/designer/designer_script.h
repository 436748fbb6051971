#pragma once
// Unattended runs of the designer: a file of commands, one a line, carried out through the same
// commands the menus use, so that a whole session (make a report, save it, print it) can run without
// a person, e.g. on a machine with no screen. Blank lines and lines starting with # are skipped.
//
//   title TEXT                      table ALIAS                  selection FORMULA
//   sort FORMULA                    sort-descending FORMULA      group FORMULA
//   formula NAME TEXT               section AREA HEIGHT          open FILE
//   object AREA KIND X Y W H [TEXT or FORMULA]
//       AREA: report-header page-header group-header-N details group-footer-N report-footer page-footer
//       KIND: text field memo line box special-title special-date special-page special-pages
//             sum count average minimum maximum (with "-report" for a summary over the whole report)
//   save    save-as FILE    print    quit
//
// A message box that would open is written to standard error instead and ends the run.

#include <QString>

namespace designer {

class DesignerWindow;

// Runs the commands of `path`; 0 when every one succeeded, else 2 with the reason on standard error.
int runDesignerScript(DesignerWindow& window, const QString& path);

}  // namespace designer
