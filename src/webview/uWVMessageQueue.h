// Calls that must reach the program later, from the message loop, rather than
// from inside the call that caused them (a box opened inside a runtime
// callback would stall every later callback of the runtime).
#pragma once
#include <windows.h>

#include <functional>
#include <vector>

namespace wv
{

class TMessageQueue
{
public:
    TMessageQueue() = default;
    TMessageQueue(const TMessageQueue&) = delete;
    TMessageQueue& operator=(const TMessageQueue&) = delete;
    // Calls still queued are dropped: their target is going away with the queue.
    ~TMessageQueue();

    // Queues `Call` and posts a message for it to this thread's message loop.
    bool Post(std::function<void()> Call);

private:
    static LRESULT CALLBACK WindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
    bool EnsureWindow();
    void RunNext();

    HWND FWnd = nullptr;
    // Rarely more than one call; a vector costs nothing while it is empty,
    // unlike a deque, which every browser would pay for.
    std::vector<std::function<void()>> FCalls;
};

} // namespace wv
