#include "MDIChild.h"

#include "Application.h"
#include "MDIFrame.h"

namespace vcl
{

namespace
{
// While MDIKeyCommand asks, where the command that the system's MDI key
// translation sends goes instead of being carried out.
WPARAM* MDIKeyProbe = nullptr;

TForm* ParentFrame(const TForm& Child)
{
    TForm* main = Application ? Application->MainForm() : nullptr;
    return main && main != &Child && main->FormStyle() == fsMDIForm ? main : nullptr;
}

// The system command (SC_CLOSE, SC_NEXTWINDOW, SC_PREVWINDOW) that the
// message loop would carry out for `Key` pressed in `Child` (`KeyData` is the
// WM_KEYDOWN's lParam), asked of the system's MDI key translation itself, so
// a key the loop never saw (typed into another process's window inside the
// child) moves through the children as it would anywhere else in the frame.
// Nothing is carried out; 0 when the loop would take no command for the key.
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

// The keys the frame's loop takes for itself, with Ctrl held.
bool IsMDIKey(UINT Key, bool Shift)
{
    return (Key == VK_F4 && !Shift) || Key == VK_F6;
}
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

bool TakeMDIKey(TForm& Child, const TForeignKey& Key)
{
    TForm* frame = ParentFrame(Child);
    TMDIFrameBehaviour* mdi = frame ? frame->MDIFrame() : nullptr;
    if (!mdi || Key.Key == 0)
        return false;
    if (Key.Key == mdi->TakenMDIKey() && (!Key.Down || Key.Repeat))
    {
        if (!Key.Down)
            mdi->SetTakenMDIKey(0);
        return true;
    }
    if (!Key.Down || Key.Repeat || Key.Alt || GetKeyState(VK_CONTROL) >= 0 ||
        !IsMDIKey(Key.Key, GetKeyState(VK_SHIFT) < 0))
        return false;
    // What the loop would send the active child for the key; SC_CLOSE closes
    // it exactly as its close box does.
    const WPARAM command = MDIKeyCommand(Child, Key.Key, Key.KeyData);
    if (!command || !Child.PostCall([&Child, command] {
            SendMessageW(Child.HandleIfAllocated(), WM_SYSCOMMAND, command, 0);
        }))
        return false;
    mdi->SetTakenMDIKey(Key.Key);
    return true;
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
