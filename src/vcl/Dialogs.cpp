#include "Dialogs.h"

#include "Application.h"

#include <windows.h>

namespace vcl
{

namespace
{
// While it lives, centres on the screen each dialog box the thread opens, the
// first time the box is activated; a box the user has moved stays where it
// was put when it is activated again. The box itself carries the mark.
class TCentreDialogs
{
public:
    TCentreDialogs() : FHook(SetWindowsHookExW(WH_CBT, &HookProc, nullptr, GetCurrentThreadId())) {}
    ~TCentreDialogs()
    {
        if (FHook)
            UnhookWindowsHookEx(FHook);
    }
    TCentreDialogs(const TCentreDialogs&) = delete;
    TCentreDialogs& operator=(const TCentreDialogs&) = delete;

private:
    static constexpr const wchar_t* CentredMark = L"Zafirel.vcl.Centred";

    static LRESULT CALLBACK HookProc(int Code, WPARAM WParam, LPARAM LParam)
    {
        HWND wnd = reinterpret_cast<HWND>(WParam);
        if (Code == HCBT_ACTIVATE && IsDialogBox(wnd) && !GetPropW(wnd, CentredMark))
        {
            SetPropW(wnd, CentredMark, wnd);
            CentreOnScreen(wnd);
        }
        else if (Code == HCBT_DESTROYWND)
            RemovePropW(wnd, CentredMark);
        return CallNextHookEx(nullptr, Code, WParam, LParam);
    }

    static bool IsDialogBox(HWND Wnd)
    {
        wchar_t cls[16] = {};
        GetClassNameW(Wnd, cls, 16);
        return lstrcmpW(cls, L"#32770") == 0;
    }

    static void CentreOnScreen(HWND Dialog)
    {
        RECT r;
        GetWindowRect(Dialog, &r);
        const int w = r.right - r.left, h = r.bottom - r.top;
        const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
        const int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
        SetWindowPos(Dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    HHOOK FHook;
};
} // namespace

void ShowMessage(const std::wstring& Msg)
{
    const std::wstring title = Application ? Application->Title() : std::wstring();
    TCentreDialogs centre;
    MessageBoxW(nullptr, Msg.c_str(), title.c_str(), MB_OK | MB_TASKMODAL);
}

} // namespace vcl
