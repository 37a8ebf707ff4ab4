// What a test reads from, and does to, a form's window as a user would.
#pragma once
#include "Forms.h"

namespace testing_support
{

// The window's state as the system has it, not as the form recorded it.
inline vcl::TWindowState ActualState(HWND wnd)
{
    return IsIconic(wnd) ? vcl::wsMinimized : IsZoomed(wnd) ? vcl::wsMaximized : vcl::wsNormal;
}

// What the user does with a window's own caption buttons (or its system menu).
inline void UserCommand(vcl::TForm* form, WPARAM sysCommand)
{
    SendMessageW(form->Handle(), WM_SYSCOMMAND, sysCommand, 0);
}

} // namespace testing_support
