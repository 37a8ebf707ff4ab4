#include "ViewWindow.h"

#include "Win32Scope.h"

#include <utility>

namespace wv2fake
{

namespace
{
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
} // namespace

ViewWindow::ViewWindow(HWND parent, const RECT& bounds)
{
    if (!RegisterViewClass(&Proc))
        return;
    FWindow = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, bounds.left,
                              bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                              nullptr, ThisModule(), nullptr);
    if (FWindow)
        SetWindowLongPtrW(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

ViewWindow::~ViewWindow()
{
    Destroy();
}

void ViewWindow::Show(const std::wstring& url, const std::wstring& title)
{
    FUrl = url;
    FTitle = title;
    if (!FWindow)
        return;
    SetWindowTextW(FWindow, FTitle.c_str());
    InvalidateRect(FWindow, nullptr, TRUE);
}

void ViewWindow::Move(const RECT& bounds)
{
    if (FWindow)
        MoveWindow(FWindow, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                   TRUE);
}

void ViewWindow::SetVisible(bool visible)
{
    if (FWindow)
        ShowWindow(FWindow, visible ? SW_SHOWNA : SW_HIDE);
}

void ViewWindow::Focus()
{
    if (FWindow)
        SetFocus(FWindow);
}

void ViewWindow::Destroy()
{
    // A window whose parent went first is gone already (WM_NCDESTROY cleared
    // the handle). Only its own thread may destroy a window: from any other,
    // cut it loose from this object and let its thread close it.
    if (!FWindow)
        return;
    const HWND window = std::exchange(FWindow, nullptr);
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId())
    {
        DestroyWindow(window);
        return;
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    PostMessageW(window, WM_CLOSE, 0, 0);
}

void ViewWindow::UnregisterViewClass()
{
    UnregisterClassW(kClassName, ThisModule());
}

void ViewWindow::Paint()
{
    const PaintScope paint(FWindow);
    RECT client{};
    GetClientRect(FWindow, &client);
    FillRect(paint.Dc(), &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const SelectScope font(paint.Dc(), GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(paint.Dc(), TRANSPARENT);
    SetTextColor(paint.Dc(), RGB(0, 0, 0));
    TEXTMETRICW metrics{};
    GetTextMetricsW(paint.Dc(), &metrics);
    const LONG lineHeight = metrics.tmHeight + metrics.tmExternalLeading + 4;
    const std::wstring lines[] = {L"WebView2 test double", FUrl, FTitle};
    RECT line{client.left + 8, client.top + 8, client.right - 8, client.top + 8 + lineHeight};
    for (const std::wstring& text : lines)
    {
        DrawTextW(paint.Dc(), text.c_str(), static_cast<int>(text.size()), &line,
                  DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        OffsetRect(&line, 0, lineHeight);
    }
}

LRESULT CALLBACK ViewWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message)
    {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        if (!self)
            break;
        try
        {
            self->Paint();
        }
        catch (...)
        {
            // An unpainted frame is better than an exception in the host's loop.
        }
        return 0;
    case WM_NCDESTROY:
        if (self)
            self->FWindow = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace wv2fake
