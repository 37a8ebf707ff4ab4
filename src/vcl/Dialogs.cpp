#include "Dialogs.h"

#include "Application.h"

#include <windows.h>

namespace vcl
{

namespace
{
// Centres the next dialog the thread activates on the screen, then steps aside.
class TCentreNextDialog
{
public:
    TCentreNextDialog() : FHook(SetWindowsHookExW(WH_CBT, &HookProc, nullptr, GetCurrentThreadId())) {}
    ~TCentreNextDialog()
    {
        if (FHook)
            UnhookWindowsHookEx(FHook);
    }
    TCentreNextDialog(const TCentreNextDialog&) = delete;
    TCentreNextDialog& operator=(const TCentreNextDialog&) = delete;

private:
    static LRESULT CALLBACK HookProc(int Code, WPARAM WParam, LPARAM LParam)
    {
        if (Code == HCBT_ACTIVATE)
            CentreOnScreen(reinterpret_cast<HWND>(WParam));
        return CallNextHookEx(nullptr, Code, WParam, LParam);
    }

    static void CentreOnScreen(HWND Dialog)
    {
        wchar_t cls[16] = {};
        GetClassNameW(Dialog, cls, 16);
        if (lstrcmpW(cls, L"#32770") != 0)
            return;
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
    TCentreNextDialog centre;
    MessageBoxW(nullptr, Msg.c_str(), title.c_str(), MB_OK | MB_TASKMODAL);
}

} // namespace vcl
