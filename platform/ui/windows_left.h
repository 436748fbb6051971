#pragma once
// What a program does last, before its QApplication goes. A window that starts threads (a preview
// drawing pages, a search) stops and waits for them when it is destroyed; but a window closed just
// before the end is only marked for deletion, and a window of its own that nobody closed is never
// destroyed at all. Their threads would still run while the application's fonts, screens and tables
// are torn down. Every program and test program calls this after its event loop or its tests end.

namespace ui {

// Deletes the windows marked for deletion and every window of its own (no owner) still there, each
// with the windows it owns.
void deleteWindowsLeft();

}  // namespace ui
