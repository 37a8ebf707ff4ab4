/*
 * Keeps one child window that paints a page's address and title and reports its input. The methods
 * that touch the window do so through RunOnViewThread, so it is created, changed and destroyed on
 * the thread that also runs Proc. Proc finds its object through the window's user data and passes
 * focus changes, keys and registered requests to the Events object given to Create. The stored
 * handle links both sides: Create sets it, WM_NCDESTROY clears it, and later calls that find it
 * null do nothing. Key messages pass KeyTakenByHost in the thread's loop first and reach Proc only
 * when it returns false.
 */
#include "ViewWindow.h"

#include "Win32Scope.h"

#include <utility>

namespace wv2fake
{

namespace
{
// A class left registered by an earlier view counts as success, since registering the same name
// again in this module would fail.
bool RegisterViewClass(WNDPROC proc)
{
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    if (GetClassInfoExW(ThisModule(), ViewWindow::kClassName, &info))
        return true;
    info = {};
    info.cbSize = sizeof(info);
    info.lpfnWndProc = proc;
    info.hInstance = ThisModule();
    info.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    info.lpszClassName = ViewWindow::kClassName;
    return RegisterClassExW(&info) != 0;
}

// Character messages are left out: TranslateMessage makes them from these, so a key the host takes
// never produces one.
bool IsKeyMessage(UINT message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}
} // namespace

ViewWindow::~ViewWindow()
{
    // The window's user data points at this object, so the window has to go before the members do.
    Destroy();
}

// Go by the result, not by `error`, which stays ERROR_SUCCESS when the view thread is not running
// and the work is skipped.
bool ViewWindow::Create(HWND parent, const RECT& bounds, std::shared_ptr<Events> events, DWORD& error)
{
    error = ERROR_SUCCESS;
    // Set before the window exists, because creating it already sends messages to Proc.
    FEvents = std::move(events);
    // No WM_PARENTNOTIFY: Wine's MDI would activate the child on a click,
    // which a window of the browser process does not make it do.
    RunOnViewThread([&] {
        if (!RegisterViewClass(&Proc))
        {
            // The last error belongs to the thread that failed, so it is read here and not after
            // the return to the caller.
            error = GetLastError();
            return;
        }
        const HWND window =
            CreateWindowExW(WS_EX_NOPARENTNOTIFY, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                            bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                            parent, nullptr, ThisModule(), this);
        if (!window)
            error = GetLastError();
        FWindow = window;
    });
    return Handle() != nullptr;
}

void ViewWindow::Show(const std::wstring& url, const std::wstring& title)
{
    RunOnViewThread([&] {
        // Written on the view thread because Paint reads both there, which spares them a lock.
        FUrl = url;
        FTitle = title;
        if (const HWND window = Handle())
        {
            SetWindowTextW(window, FTitle.c_str());
            InvalidateRect(window, nullptr, TRUE);
        }
    });
}

void ViewWindow::Move(const RECT& bounds)
{
    RunOnViewThread([&] {
        if (const HWND window = Handle())
            MoveWindow(window, bounds.left, bounds.top, bounds.right - bounds.left,
                       bounds.bottom - bounds.top, TRUE);
    });
}

void ViewWindow::SetVisible(bool visible)
{
    RunOnViewThread([&] {
        if (const HWND window = Handle())
            ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
    });
}

void ViewWindow::Focus()
{
    RunOnViewThread([&] {
        // If the focus was elsewhere, WM_SETFOCUS reaches Proc, and so FocusChanged, before this
        // call returns.
        if (const HWND window = Handle())
            SetFocus(window);
    });
}

// A window whose parent went first is gone already (WM_NCDESTROY cleared
// the handle); the parent's thread has the view thread destroy it, which
// the view thread does in order with this.
void ViewWindow::Destroy()
{
    // DestroyWindow works only on the thread that created the window. A second call finds a null
    // handle and does nothing.
    RunOnViewThread([&] {
        if (const HWND window = Handle())
            DestroyWindow(window);
    });
}

// Runs on the thread that took the message from its queue, since GetKeyState answers for that
// thread. Plain A maps to a character and does not count, Ctrl+A does, and F5 counts because it
// maps to none. Escape maps to a character too, hence its own test.
bool ViewWindow::CountsAsAccelerator(UINT message, UINT virtualKey, LPARAM lParam)
{
    if (virtualKey == VK_SHIFT || virtualKey == VK_LSHIFT || virtualKey == VK_RSHIFT)
        return false;
    if (virtualKey == VK_ESCAPE)
        return true;
    // The message alone does not prove Alt: F10 arrives as WM_SYSKEYDOWN with this bit clear.
    const bool alt = (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) && (HIWORD(lParam) & KF_ALTDOWN);
    if (alt || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0)
        return true;
    return MapVirtualKeyW(virtualKey, MAPVK_VK_TO_CHAR) == 0;
}

// True makes the message loop drop the key, so Proc never reports it through PageKey.
bool ViewWindow::KeyTakenByHost(const MSG& msg)
{
    if (!IsKeyMessage(msg.message))
        return false;
    ViewWindow* self = FromWindow(msg.hwnd);
    const UINT key = static_cast<UINT>(msg.wParam);
    if (!self || !CountsAsAccelerator(msg.message, key, msg.lParam))
        return false;
    // The host may close the view, and free this object, while the key waits.
    const std::shared_ptr<Events> events = self->FEvents;
    return events && events->AcceleratorKey({msg.message, key, msg.lParam});
}

UINT ViewWindow::FailBrowserProcessMessage()
{
    // The system picks the number at run time and gives every process the same one for this
    // string, so another process can send the request.
    static const UINT message = RegisterWindowMessageW(L"WV2FakeFailBrowserProcess");
    return message;
}

UINT ViewWindow::FailRenderProcessMessage()
{
    static const UINT message = RegisterWindowMessageW(L"WV2FakeFailRenderProcess");
    return message;
}

UINT ViewWindow::FollowLinkMessage()
{
    static const UINT message = RegisterWindowMessageW(L"WV2FakeFollowLink");
    return message;
}

void ViewWindow::UnregisterViewClass()
{
    // Fails while a window of the class still exists, so the views have to be gone first.
    UnregisterClassW(kClassName, ThisModule());
}

ViewWindow* ViewWindow::FromWindow(HWND window)
{
    // Another class may keep anything in its user data, so the procedure is compared before the
    // value is used as a pointer.
    if (!window || GetWindowLongPtrW(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&Proc))
        return nullptr;
    return reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void ViewWindow::Paint()
{
    const PaintScope paint(FWindow);
    RECT client{};
    GetClientRect(FWindow, &client);
    // Covers the whole client area, because WM_ERASEBKGND reports the background as erased without
    // drawing it.
    FillRect(paint.Dc(), &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const SelectScope font(paint.Dc(), GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(paint.Dc(), TRANSPARENT);
    SetTextColor(paint.Dc(), RGB(0, 0, 0));
    TEXTMETRICW metrics{};
    GetTextMetricsW(paint.Dc(), &metrics);
    // With a height of 13 and no external leading this gives 17, so the three lines start at 8, 25
    // and 42.
    const LONG lineHeight = metrics.tmHeight + metrics.tmExternalLeading + 4;
    const std::wstring lines[] = {L"WebView2 test double", FUrl, FTitle};
    RECT line{client.left + 8, client.top + 8, client.right - 8, client.top + 8 + lineHeight};
    for (const std::wstring& text : lines)
    {
        // DT_NOPREFIX keeps an ampersand in an address from turning into an underline.
        DrawTextW(paint.Dc(), text.c_str(), static_cast<int>(text.size()), &line,
                  DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        OffsetRect(&line, 0, lineHeight);
    }
}

LRESULT CALLBACK ViewWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(
            window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    // Null until WM_NCCREATE has stored the pointer and again after WM_NCDESTROY, so the cases
    // below check it.
    auto* self = reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    Events* events = self ? self->FEvents.get() : nullptr;
    try
    {
        switch (message)
        {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            if (!self)
                break;
            self->Paint();
            return 0;
        // The page takes the focus itself and leaves activation alone: the
        // host learns of the click through GotFocus only.
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (GetFocus() != window)
                SetFocus(window);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            if (events)
                events->FocusChanged(message == WM_SETFOCUS);
            return 0;
        // Whatever reaches the window is the page's; nothing goes on to the
        // parent (no menu for Alt, no beep for a character).
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            if (events)
                events->PageKey({message, static_cast<UINT>(wParam), lParam});
            return 0;
        case WM_CHAR:
        case WM_SYSCHAR:
        case WM_DEADCHAR:
        case WM_SYSDEADCHAR:
            return 0;
        case WM_NCDESTROY:
            // Both links are cut, so the object no longer uses a dead handle and late messages no
            // longer reach the object.
            if (self)
                self->FWindow = nullptr;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            break;
        default:
            // Registered numbers are not compile-time constants and cannot be case labels.
            if (events && (message == FailBrowserProcessMessage() || message == FailRenderProcessMessage() ||
                           message == FollowLinkMessage()))
            {
                events->Requested(message);
                return 0;
            }
        }
    }
    catch (...)
    {
        // An unpainted frame or a lost event is better than an exception in a loop.
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace wv2fake
