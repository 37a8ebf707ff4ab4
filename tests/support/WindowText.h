// What the system keeps for a window, read without a message to its owner:
// usable on any process's windows, also from the end-to-end driver.
#pragma once
#include <windows.h>

#include <iterator>
#include <string>

namespace testing_support
{

inline std::wstring TextOf(HWND wnd)
{
    wchar_t text[4096] = {};
    GetWindowTextW(wnd, text, static_cast<int>(std::size(text)));
    return text;
}

inline std::wstring ClassOf(HWND wnd)
{
    wchar_t name[256] = {};
    GetClassNameW(wnd, name, static_cast<int>(std::size(name)));
    return name;
}

} // namespace testing_support
