// The window a view adds to its parent as soon as it is asked for, as the
// runtime does. It paints what a screenshot of the program should show in
// place of a page: who draws it, the address it was sent to and the title.
#pragma once
#include <windows.h>

#include <string>

namespace wv2fake
{

class ViewWindow
{
public:
    static constexpr wchar_t kClassName[] = L"WV2FakeView";

    ViewWindow(HWND parent, const RECT& bounds);
    ~ViewWindow();
    ViewWindow(const ViewWindow&) = delete;
    ViewWindow& operator=(const ViewWindow&) = delete;

    // Null once destroyed, by Destroy or along with the parent.
    HWND Handle() const noexcept { return FWindow; }
    void Show(const std::wstring& url, const std::wstring& title);
    void Move(const RECT& bounds);
    void SetVisible(bool visible);
    void Focus();
    void Destroy();

    // On unload, once the class has no windows left.
    static void UnregisterViewClass();

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();

    HWND FWindow = nullptr;
    std::wstring FUrl;
    std::wstring FTitle;
};

} // namespace wv2fake
