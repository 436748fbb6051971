#pragma once
// Draws laid-out pages with QPainter: onto the preview's images, a printer, or a PDF file.

#include <QImage>
#include <QString>
#include <atomic>

#include "platform/report/page_model.h"

class QPainter;
class QPrinter;

namespace report {

// Draws `page`, number `index` of `count`, with `dotsPerPoint` device pixels per point, the paper's
// corner at (0, 0).
void paintPage(QPainter& painter, const Page& page, int index, int count, double dotsPerPoint);
void paintPage(QPainter& painter, const PageModel& model, int index, double dotsPerPoint);

// The page as a white image, `zoom` 1.0 being 72 pixels per inch. Gives up once `stop` is raised
// (looked at while the image is whitened and between items), answering a null image.
QImage renderPageImage(const Page& page, QSizeF paper, int index, int count, double zoom,
                       const std::atomic<bool>* stop = nullptr);
QImage renderPageImage(const PageModel& model, int index, double zoom);
// Called on the drawing thread for each page image drawn (tests count where the work runs).
extern std::atomic<void (*)()> pageImageHook;

// Writes every page to a PDF file, a page at a time as it is laid out; the file is complete or not
// written at all. False with `error` set on failure, naming the folder when it is missing or cannot be
// written to.
bool writePdf(PageSource& pages, const QString& path, QString* error);
bool writePdf(const PageModel& model, const QString& path, QString* error);

// Prints every page on `printer` with the report's paper size, a page at a time as it is laid out; a
// printer set to print to a PDF file writes it as writePdf does. False with `error` set on failure.
bool printPages(PageSource& pages, QPrinter& printer, QString* error);
bool printPages(const PageModel& model, QPrinter& printer, QString* error);

// Empty when a file may be written at `path`; else the message naming the missing or read-only folder.
QString folderProblem(const QString& path);

}  // namespace report
