// The double's browser UI thread. The runtime's view windows belong to the
// browser process: their input never passes through the host's message loop,
// and a host that waits on its own thread does not stop them painting. One
// thread of the double's own stands for that process, for every view, as
// Microsoft's runtime uses one browser process for every view of a profile.
//
// The first view starts it; it runs while any view or any environment is
// left, as a browser process outlives a closed view while its environment
// lives (and because a thread's first window costs Wine a connection to the X
// server, which a thread per view would pay again and again). The last of
// them stops it and waits for it to end. It holds a reference on the double's
// module while it runs, so a host that unloads the library while it still
// holds a view does not pull the code from under the view's window; the
// library then goes when the view and the environment do, or with the
// process. An environment alone starts nothing.
//
// Checked under Wine 8 (a small program, xdotool on Xvfb): a WS_CHILD window
// made by a second thread under a window of the UI thread gets its input
// queue attached to the parent's, as on Windows. SetFocus on either thread
// moves the focus into it, GetFocus on the UI thread then returns it, and
// GetKeyState(VK_CONTROL) on the UI thread reads "down" while Ctrl is held
// with the focus in it; its key messages reach its own thread only. So the
// double does not call AttachThreadInput itself.
#pragma once
#include <windows.h>

#include <functional>

namespace wv2fake
{

class ViewThreadUse
{
public:
    ViewThreadUse();
    ~ViewThreadUse();
    ViewThreadUse(const ViewThreadUse&) = delete;
    ViewThreadUse& operator=(const ViewThreadUse&) = delete;

    // False if the thread could not be started.
    bool Running() const noexcept { return FRunning; }

private:
    bool FRunning;
};

// Held by every environment: keeps a running thread running, starts none.
class ViewThreadHold
{
public:
    ViewThreadHold() noexcept;
    ~ViewThreadHold();
    ViewThreadHold(const ViewThreadHold&) = delete;
    ViewThreadHold& operator=(const ViewThreadHold&) = delete;
};

// Runs `work` on the view thread and returns once it is done; on the view
// thread itself it runs at once. The calling thread meanwhile answers what
// is sent to it (a view window's focus moves send to its parent). False if
// the thread is not running. Nothing `work` throws gets out.
bool RunOnViewThread(const std::function<void()>& work);

bool OnViewThread() noexcept;

// On unload, once the thread is gone.
void UnregisterViewThreadClass();

// On the view thread: waits for `done` at most `timeoutMs`, answering what
// other threads send meanwhile (the host's calls into the views). False when
// the bound passed or the thread is being stopped.
bool WaitOnViewThread(HANDLE done, DWORD timeoutMs);

} // namespace wv2fake
