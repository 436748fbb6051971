#pragma once
// Where printed pages go when this machine has no printer set up: a PDF file named after the report,
// in the directory named by VK_PDF_DIR, else the user's documents folder, else the home folder.

#include <QString>

class QPrinter;

namespace report {

// The PDF path for a report titled `title`; characters a file name cannot safely hold become '_'.
QString pdfOutputPath(const QString& title);

// Points the printer at that PDF file when no printer is set up; leaves it alone otherwise.
void fallBackToPdf(QPrinter& printer, const QString& title);

}  // namespace report
