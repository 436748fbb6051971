#pragma once
// Printing a report without freezing the window that asked for it. The pages are opened (their rows
// read and sorted) and printed on a worker thread, while the caller's thread waits in a local event
// loop behind a small application-modal window: "Laying out the pages...", then "Printing page n of
// N", with Cancel. Cancel, Escape and closing that window only raise the caller's cancel flag; the
// report gives up at its next row (the flag is its RunOptions::cancel) or at the next page, and a PDF
// under way is dropped whole (writePdf writes a scratch file renamed into place). The wait ends only
// once the worker has finished, so what the worker uses may live on the caller's stack.

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "platform/report/page_model.h"

class QDialog;
class QWidget;

namespace report {

// Gives the pages to print, on the worker: a twin opened there, or pages opened (not yet read) on the
// caller's thread. May throw Error, or Cancelled once the cancel flag is raised.
using PagesToPrint = std::function<std::unique_ptr<PageSource>()>;
// Prints the pages as printPages or writePdf do, on the worker; false with `error` set on failure.
using PagesPrinter = std::function<bool(PageSource& pages, QString* error)>;

// Runs `open` then `print` on a worker thread, showing the progress over `parent` until they are
// done. True when every page was printed. False with `error` set when a table or the output failed;
// false with `error` empty when cancelled. `*shown` points at the progress window while it is up.
bool printWithProgress(QWidget* parent, std::atomic<bool>& cancel, const PagesToPrint& open,
                       const PagesPrinter& print, QString& error, QDialog** shown = nullptr);

}  // namespace report
