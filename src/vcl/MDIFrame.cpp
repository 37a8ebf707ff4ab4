#include "MDIFrame.h"

#include "Application.h"
#include "MDIChild.h"

namespace vcl
{

// The frame's MDI client window: the workspace behind the MDI children.
class TMDIClient : public TWinControl
{
public:
    explicit TMDIClient(TForm& Frame) : TWinControl(nullptr), FFrame(Frame) {}

protected:
    void CreateParams(TCreateParams& Params) override
    {
        TWinControl::CreateParams(Params);
        Params.WindowClass = L"MDICLIENT";
        Params.SystemClass = true;
        Params.Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL;
        Params.ExStyle = WS_EX_CLIENTEDGE;
        Params.Param = &FCreate;
    }

    // Made with both scroll bars, for when a child extends beyond it, the
    // client shows them until it first looks at its children, which it does
    // through the message loop, after the frame has been drawn: hidden now,
    // they are drawn only once they are needed. Under Wine each drawing of the
    // client's frame with them cost 10-20 ms, three of them before the first
    // browser window.
    void CreateWnd() override { ShowScrollBar(HandleIfAllocated(), SB_BOTH, FALSE); }

    LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override
    {
        if (Msg == WM_ERASEBKGND)
        {
            RECT r;
            GetClientRect(HandleIfAllocated(), &r);
            TBrushHandle brush(FFrame.Color());
            FillRect(reinterpret_cast<HDC>(WParam), &r, brush.Handle());
            return 1;
        }
        if (Msg == WM_MDITILE || Msg == WM_MDICASCADE)
        {
            // Arranged, the active child keeps the keyboard focus, wherever a
            // click on the frame had put it.
            const LRESULT result = TWinControl::WndProc(Msg, WParam, LParam);
            HWND active = ActiveMDIChild(HandleIfAllocated());
            HWND focus = GetFocus();
            if (active && focus != active && !IsChild(active, focus) &&
                GetForegroundWindow() == GetAncestor(active, GA_ROOT))
                SetFocus(active);
            return result;
        }
        return TWinControl::WndProc(Msg, WParam, LParam);
    }

private:
    TForm& FFrame;
    CLIENTCREATESTRUCT FCreate{nullptr, 0xFF00};
};

TMDIFrameBehaviour::TMDIFrameBehaviour() = default;

TMDIFrameBehaviour::~TMDIFrameBehaviour() = default;

HWND TMDIFrameBehaviour::ClientHandle() const
{
    return FClient ? FClient->HandleIfAllocated() : nullptr;
}

void TMDIFrameBehaviour::CreateWnd(TForm& Form)
{
    if (FClient)
        return;
    FClient = std::make_unique<TMDIClient>(Form);
    FClient->SetAlign(alClient);
    FClient->SetParent(&Form);
}

void TMDIFrameBehaviour::DestroyWnd(TForm& Form)
{
    // The workspace and the children in it go with the frame, in one
    // destruction: hidden first, the frame takes them off the screen with it,
    // and none of them is activated or painted on the way out (the client
    // destroyed first was hidden on its own, and the frame painted behind it).
    DestroyWindow(Form.HandleIfAllocated());
    FClient.reset();
}

LRESULT TMDIFrameBehaviour::DefaultHandler(TForm& Form, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    // DefFrameProc would stretch the MDI client over the whole frame; the
    // frame's aligned controls share its client area out instead.
    if (Msg == WM_SIZE)
        return 0;
    return DefFrameProcW(Form.HandleIfAllocated(), ClientHandle(), Msg, WParam, LParam);
}

bool TMDIFrameBehaviour::WndProc(TForm& Form, UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result)
{
    switch (Msg)
    {
    case WM_MOVE:
        // A web view inside a child must hear that its window moved on the screen.
        NotifyMDIChildren(CM_ANCESTORMOVED);
        return false;
    case WM_ERASEBKGND:
        // The toolbar and the client cover the whole frame.
        Result = DefaultHandler(Form, Msg, WParam, LParam);
        return true;
    default:
        return false;
    }
}

void TMDIFrameBehaviour::ShowingChanged(TForm& /*Form*/)
{
    // A minimised or restored frame hides or shows every child with it.
    for (int i = 0; i < MDIChildCount(); ++i)
        NotifyShowingChanged(*MDIChildren(i));
}

void TMDIFrameBehaviour::NotifyMDIChildren(UINT Msg)
{
    for (int i = 0; i < MDIChildCount(); ++i)
        if (HWND child = MDIChildren(i)->HandleIfAllocated())
            SendMessageW(child, Msg, 0, 0);
}

int TMDIFrameBehaviour::MDIChildCount() const
{
    int count = 0;
    if (!ClientHandle() || !Application)
        return 0;
    for (int i = 0; i < Application->FormCount(); ++i)
        if (Application->Forms(i)->FormStyle() == fsMDIChild && Application->Forms(i)->HandleAllocated())
            ++count;
    return count;
}

TForm* TMDIFrameBehaviour::MDIChildren(int Index) const
{
    if (ClientHandle() && Application)
        for (int i = 0; i < Application->FormCount(); ++i)
        {
            TForm* form = Application->Forms(i);
            if (form->FormStyle() == fsMDIChild && form->HandleAllocated() && Index-- == 0)
                return form;
        }
    return nullptr;
}

void TMDIFrameBehaviour::Tile()
{
    if (HWND client = ClientHandle())
        SendMessageW(client, WM_MDITILE, FTileMode == tbHorizontal ? MDITILE_HORIZONTAL : MDITILE_VERTICAL,
                     0);
}

void TMDIFrameBehaviour::Cascade()
{
    if (HWND client = ClientHandle())
        SendMessageW(client, WM_MDICASCADE, 0, 0);
}

} // namespace vcl
