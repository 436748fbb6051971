#pragma once
// A modal window that nobody closes would hold a GUI test until the run's timeout, with no word of
// what it waits for. The watchdog, started by the GUI tests' main(), looks at the event loop a few
// times a second: when one modal window has stayed up longer than its patience, the running test
// fails, naming the window's class and title, and the window is closed (a dialog is rejected), so
// the code under test goes on and the run ends. Each test starts with a clean slate.

// Starts watching, with a patience of 20 seconds.
void startModalWatchdog();

// How long one modal window may stay up, in milliseconds; returns the previous patience.
int setModalPatience(int ms);
