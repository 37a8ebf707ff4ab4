#include "uWVWindowParent.h"

#include "uWVBrowser.h"

namespace wv
{

TWVWindowParent::TWVWindowParent(vcl::TComponent* AOwner) : vcl::TWinControl(AOwner) {}

void TWVWindowParent::SetBrowser(TWVBrowser* Value)
{
    if (Value == FBrowser)
        return;
    if (FBrowser)
        RemoveFreeNotification(FBrowser);
    FBrowser = Value;
    if (FBrowser)
        FreeNotification(FBrowser);
}

void TWVWindowParent::UpdateSize()
{
    if (FBrowser && HandleAllocated())
        FBrowser->SetBounds(ClientRect());
}

void TWVWindowParent::CreateParams(vcl::TCreateParams& Params)
{
    vcl::TWinControl::CreateParams(Params);
    Params.WindowClass = L"TWVWindowParent";
}

LRESULT TWVWindowParent::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    // The runtime must close the web view while its window still exists:
    // whoever destroys the window (its form on the way out, or the system
    // with a window above it), the browser ends here.
    if (Msg == WM_DESTROY && FBrowser)
        FBrowser->ParentWindowDestroying(HandleIfAllocated());
    LRESULT result = vcl::TWinControl::WndProc(Msg, WParam, LParam);
    if (!FBrowser)
        return result;
    // Keys typed into the host belong to the page: the web view takes the focus over.
    if (Msg == WM_SETFOCUS)
        FBrowser->MoveFocus();
    // Its accessibility and some of its dialogs need to know where it is.
    if (Msg == vcl::CM_ANCESTORMOVED)
        FBrowser->NotifyParentWindowPositionChanged();
    return result;
}

void TWVWindowParent::Resize()
{
    vcl::TWinControl::Resize();
    UpdateSize();
}

void TWVWindowParent::ShowingChanged()
{
    vcl::TWinControl::ShowingChanged();
    // A minimised or hidden view would go on rendering for nobody.
    if (FBrowser)
        FBrowser->SetVisible(Showing());
}

void TWVWindowParent::Notification(vcl::TComponent* AComponent, vcl::TOperation Operation)
{
    vcl::TWinControl::Notification(AComponent, Operation);
    if (Operation == vcl::opRemove && AComponent == FBrowser)
        FBrowser = nullptr;
}

} // namespace wv
