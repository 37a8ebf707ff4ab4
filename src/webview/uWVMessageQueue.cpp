#include "uWVMessageQueue.h"

#include "uWVSystem.h"

namespace wv
{

namespace
{
constexpr wchar_t QueueWindowClass[] = L"TWVMessageQueue";
constexpr UINT WM_RUNQUEUED = WM_APP + 1;
} // namespace

TMessageQueue::~TMessageQueue()
{
    if (!FWnd)
        return;
    ::SetWindowLongPtrW(FWnd, GWLP_USERDATA, 0);
    ::DestroyWindow(FWnd);
}

bool TMessageQueue::Post(std::function<void()> Call)
{
    if (!EnsureWindow())
        return false;
    FCalls.push_back(std::move(Call));
    if (::PostMessageW(FWnd, WM_RUNQUEUED, 0, 0))
        return true;
    FCalls.pop_back();
    return false;
}

bool TMessageQueue::EnsureWindow()
{
    if (FWnd)
        return true;
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &TMessageQueue::WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = QueueWindowClass;
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    FWnd =
        ::CreateWindowExW(0, QueueWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (FWnd)
        ::SetWindowLongPtrW(FWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return FWnd != nullptr;
}

void TMessageQueue::RunNext()
{
    if (FCalls.empty())
        return;
    std::function<void()> call = std::move(FCalls.front());
    FCalls.erase(FCalls.begin());
    // The call may free the queue's owner, and the queue with it: nothing here touches `this` after it.
    call();
}

LRESULT CALLBACK TMessageQueue::WindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg != WM_RUNQUEUED)
        return ::DefWindowProcW(Wnd, Msg, WParam, LParam);
    auto* queue = reinterpret_cast<TMessageQueue*>(::GetWindowLongPtrW(Wnd, GWLP_USERDATA));
    try
    {
        if (queue)
            queue->RunNext();
    }
    catch (...)
    {
        DebugLine(L"WebView2: an exception left an event handler and was dropped");
    }
    return 0;
}

} // namespace wv
