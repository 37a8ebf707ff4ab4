#include "MDIChild.h"

#include "Application.h"

namespace vcl
{

namespace
{
// While MDIKeyCommand asks, where the command that the system's MDI key
// translation sends goes instead of being carried out.
WPARAM* MDIKeyProbe = nullptr;
} // namespace

HWND ActiveMDIChild(HWND Client)
{
    return Client ? reinterpret_cast<HWND>(SendMessageW(Client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
}

bool IsActiveMDIChild(const TForm& Child)
{
    HWND wnd = Child.HandleIfAllocated();
    return wnd && ActiveMDIChild(GetParent(wnd)) == wnd;
}

WPARAM MDIKeyCommand(const TForm& Child, UINT Key, LPARAM KeyData)
{
    HWND wnd = Child.HandleIfAllocated();
    HWND client = wnd ? GetParent(wnd) : nullptr;
    if (!client)
        return 0;
    MSG msg{};
    msg.hwnd = wnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = Key;
    msg.lParam = KeyData;
    WPARAM command = 0;
    MDIKeyProbe = &command;
    TranslateMDISysAccel(client, &msg);
    MDIKeyProbe = nullptr;
    return command;
}

TForm* TMDIChildBehaviour::ParentFrame(const TForm& Child)
{
    TForm* main = Application ? Application->MainForm() : nullptr;
    return main && main != &Child && main->FormStyle() == fsMDIForm ? main : nullptr;
}

void TMDIChildBehaviour::CreateParams(TForm& Form, TCreateParams& Params)
{
    // No WS_CLIPCHILDREN: under it every repaint of the child's frame also
    // repaints the frames of its controls, which made tiling many windows
    // twice as slow; the form's background erase leaves the controls alone instead.
    Params.Style = WS_OVERLAPPEDWINDOW | WS_CHILD;
    Params.ExStyle |= WS_EX_MDICHILD;
    // The frame's window, and with it its MDI client, comes first.
    TForm* frame = ParentFrame(Form);
    if (frame)
        frame->Handle();
    Params.WndParent = frame ? frame->ClientHandle() : nullptr;
}

bool TMDIChildBehaviour::WndProc(TForm& Form, UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result)
{
    switch (Msg)
    {
    case WM_SYSCOMMAND:
        // What the system's MDI key translation sends while MDIKeyCommand asks it.
        if (!MDIKeyProbe)
            return false;
        *MDIKeyProbe = WParam & 0xFFF0;
        Result = 0;
        return true;
    case WM_SETFOCUS:
        // Activating an MDI child focuses its own window: typing goes to the control it holds.
        Result = ControlWndProc(Form, Msg, WParam, LParam);
        FocusFirstControl(Form);
        return true;
    case WM_SIZE:
        if (WParam == SIZE_MINIMIZED)
            return false;
        // Minimised, the child keeps the focus on its own window; back, the control takes it again.
        Result = ControlWndProc(Form, Msg, WParam, LParam);
        if (GetFocus() == Form.HandleIfAllocated())
            FocusFirstControl(Form);
        return true;
    default:
        return false;
    }
}

void TMDIChildBehaviour::FocusFirstControl(TForm& Child)
{
    // Only the active child's: a child that gets the focus on its way
    // elsewhere (restored one after another, say) must not pull it along.
    HWND wnd = Child.HandleIfAllocated();
    if (!wnd || IsIconic(wnd) || !IsActiveMDIChild(Child))
        return;
    for (TWinControl* c = Child.FirstControl(); c; c = c->NextControl())
        if (HWND control = c->HandleIfAllocated();
            control && IsWindowVisible(control) && IsWindowEnabled(control))
        {
            SetFocus(control);
            return;
        }
}

LRESULT TMDIChildBehaviour::DefaultHandler(TForm& Form, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    return DefMDIChildProcW(Form.HandleIfAllocated(), Msg, WParam, LParam);
}

void TMDIChildBehaviour::DestroyWnd(TForm& Form)
{
    HWND wnd = Form.HandleIfAllocated();
    if (HWND client = GetParent(wnd))
        SendMessageW(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(wnd), 0);
    else
        DestroyWindow(wnd);
}

void TMDIChildBehaviour::Shown(TForm& Form)
{
    HWND wnd = Form.HandleIfAllocated();
    if (Form.WindowState() == wsMinimized)
        return;
    SendMessageW(GetParent(wnd), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(wnd), 0);
    // Activated while it was being created, before it had a control to take the focus.
    if (GetFocus() == wnd)
        FocusFirstControl(Form);
}

} // namespace vcl
