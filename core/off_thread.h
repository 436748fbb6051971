#pragma once
// One long step of the window's work run on a thread of its own, for a caller that needs its result
// before it goes on. Meanwhile the window's thread handles every event but the user's input: windows
// repaint, timers run, work posted from other threads is done; typing and clicks wait, so that no
// command starts on half-done work. The step must touch nothing the window's thread uses meanwhile
// (it reads what the caller gave it, or files through a cursor of its own).

#include <functional>

namespace core {

// Runs `work` on a new thread and returns when it ended; what it threw is thrown here.
void runOffTheWindowsThread(const std::function<void()>& work);

}  // namespace core
