// The window a view adds to its parent as soon as it is asked for, as the
// runtime does. It lives on the view thread (ViewThread.h), so it behaves as
// a window of another process would: it takes the focus when clicked without
// activating anything, its keys never pass through the host's loop, and the
// host hears of both only through the view's events. It paints what a
// screenshot of the program should show in place of a page: who draws it,
// the address it was sent to and the title.
#pragma once
#include "ViewThread.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

namespace wv2fake
{

class ViewWindow
{
public:
    static constexpr wchar_t kClassName[] = L"WV2FakeView";

    struct KeyMessage
    {
        UINT message; // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP
        UINT virtualKey;
        LPARAM lParam;
    };

    // What happens in the window, told on the view thread. Shared with that
    // thread, so it may reach the host's objects only by posting to the host.
    class Events
    {
    public:
        virtual ~Events() = default;
        virtual void FocusChanged(bool got) = 0;
        // The key waits for the answer: true keeps it from the page.
        virtual bool AcceleratorKey(const KeyMessage& key) = 0;
        virtual void PageKey(const KeyMessage& key) = 0;
        // One of the messages below arrived.
        virtual void Requested(UINT message) = 0;
    };

    ViewWindow() = default;
    ~ViewWindow();
    ViewWindow(const ViewWindow&) = delete;
    ViewWindow& operator=(const ViewWindow&) = delete;

    // False if the window could not be made; `error` then says why, if known.
    bool Create(HWND parent, const RECT& bounds, std::shared_ptr<Events> events, DWORD& error);
    // Null once destroyed, by Destroy or along with the parent.
    HWND Handle() const noexcept { return FWindow.load(); }
    void Show(const std::wstring& url, const std::wstring& title);
    void Move(const RECT& bounds);
    void SetVisible(bool visible);
    void Focus();
    void Destroy();

    // The runtime's rule, read on the thread whose key state belongs to the
    // key: Ctrl or Alt held, or a key that types no character; never Shift
    // alone; Escape always.
    static bool CountsAsAccelerator(UINT message, UINT virtualKey, LPARAM lParam);
    // The view thread's loop offers every message here before translating
    // it; true: an accelerator key the host handled, which goes no further.
    static bool KeyTakenByHost(const MSG& msg);

    // Anyone may post these to a view's window (the end-to-end driver, from
    // its own process): "WV2FakeFailBrowserProcess", "WV2FakeFailRenderProcess",
    // "WV2FakeFollowLink".
    static UINT FailBrowserProcessMessage();
    static UINT FailRenderProcessMessage();
    static UINT FollowLinkMessage();

    // On unload, once the class has no windows left.
    static void UnregisterViewClass();

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static ViewWindow* FromWindow(HWND window);
    void Paint();

    // First: the thread outlives the window it runs.
    ViewThreadUse FThread;
    std::atomic<HWND> FWindow{nullptr};
    // Set before the window exists; what follows is the view thread's.
    std::shared_ptr<Events> FEvents;
    std::wstring FUrl;
    std::wstring FTitle;
};

} // namespace wv2fake
