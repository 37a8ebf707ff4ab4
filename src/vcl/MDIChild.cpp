#include "MDIChild.h"

#include "Application.h"

namespace vcl
{

TForm* TMDIChildBehaviour::ParentFrame() const
{
    TForm* main = Application ? Application->MainForm() : nullptr;
    return main && main != &Form() && main->FormStyle() == fsMDIForm ? main : nullptr;
}

void TMDIChildBehaviour::CreateParams(TCreateParams& Params)
{
    // No WS_CLIPCHILDREN: under it every repaint of the child's frame also
    // repaints the frames of its controls, which made tiling many windows
    // twice as slow; the form's background erase leaves the controls alone instead.
    Params.Style = WS_OVERLAPPEDWINDOW | WS_CHILD;
    Params.ExStyle |= WS_EX_MDICHILD;
    // The frame's window, and with it its MDI client, comes first.
    TForm* frame = ParentFrame();
    if (frame)
        frame->Handle();
    Params.WndParent = frame ? frame->ClientHandle() : nullptr;
}

LRESULT TMDIChildBehaviour::DefaultHandler(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    return DefMDIChildProcW(Form().HandleIfAllocated(), Msg, WParam, LParam);
}

void TMDIChildBehaviour::DestroyWnd()
{
    HWND wnd = Form().HandleIfAllocated();
    if (HWND client = GetParent(wnd))
        SendMessageW(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(wnd), 0);
    else
        DestroyWindow(wnd);
}

void TMDIChildBehaviour::Shown()
{
    if (Form().WindowState() != wsMinimized)
        SendMessageW(GetParent(Form().HandleIfAllocated()), WM_MDIACTIVATE,
                     reinterpret_cast<WPARAM>(Form().HandleIfAllocated()), 0);
}

} // namespace vcl
