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

// On unload: the calling thread's message window goes, and so do the tasks
// it still had queued.
void CloseDispatcherOfThisThread();

} // namespace wv2fake
