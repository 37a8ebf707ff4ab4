// Delivers the double's completions and events the way the runtime does:
// later, on the thread that asked, from whatever message loop that thread
// runs at the time (the program's own, or a modal one such as a message box's).
#pragma once
#include <windows.h>

#include <functional>

namespace wv2fake
{

// Runs `task` on the calling thread: at the next message dispatch when
// `delayMs` is 0, when a timer fires otherwise. False if it cannot be queued.
bool PostTask(UINT delayMs, std::function<void()> task);

// Runs `task` on `thread` at its next message dispatch; callable from any
// thread, as the browser's side posts to the host's. False if that thread has
// no queue (it never asked the double for anything, or its window is gone);
// the task is then destroyed on the calling thread.
bool PostTaskTo(DWORD thread, std::function<void()> task);

// Makes the calling thread's queue now, so that later posts from other
// threads find it. False if its window cannot be made.
bool OpenDispatcherOfThisThread();

// On unload: the calling thread's message window goes, and so do the tasks
// it still had queued.
void CloseDispatcherOfThisThread();

} // namespace wv2fake
