/*
 * Answers the host's controller calls by testing the state of a shared View and passing the work
 * on to it. Getters test their out pointer first, so a null one gets E_POINTER even on a closed
 * view. Calls that need a working view answer kClosed once Usable() is false. Adding and removing
 * event handlers skips that test and returns whatever the view answers.
 */
#include "Controller.h"

namespace wv2fake
{

// The initializers have to keep the declaration order of the vtable struct. A slot left out would
// be null, and a host calling it would crash instead of getting E_NOTIMPL.
const wv2::ICoreWebView2ControllerVtbl Controller::kVtbl{
    .QueryInterface = UnknownSlots<Controller>::QueryInterface,
    .AddRef = UnknownSlots<Controller>::AddRef,
    .Release = UnknownSlots<Controller>::Release,
    .get_IsVisible = Forwarded<&Controller::GetIsVisible>,
    .put_IsVisible = Forwarded<&Controller::PutIsVisible>,
    .get_Bounds = Forwarded<&Controller::GetBounds>,
    .put_Bounds = Forwarded<&Controller::PutBounds>,
    .get_ZoomFactor = NotImplemented,
    .put_ZoomFactor = NotImplemented,
    .add_ZoomFactorChanged = NotImplemented,
    .remove_ZoomFactorChanged = NotImplemented,
    .SetBoundsAndZoomFactor = NotImplemented,
    .MoveFocus = Forwarded<&Controller::MoveFocus>,
    .add_MoveFocusRequested = NotImplemented,
    .remove_MoveFocusRequested = NotImplemented,
    .add_GotFocus = Forwarded<&Controller::AddGotFocus>,
    .remove_GotFocus = Forwarded<&Controller::RemoveGotFocus>,
    .add_LostFocus = Forwarded<&Controller::AddLostFocus>,
    .remove_LostFocus = Forwarded<&Controller::RemoveLostFocus>,
    .add_AcceleratorKeyPressed = Forwarded<&Controller::AddAcceleratorKeyPressed>,
    .remove_AcceleratorKeyPressed = Forwarded<&Controller::RemoveAcceleratorKeyPressed>,
    .get_ParentWindow = Forwarded<&Controller::GetParentWindow>,
    .put_ParentWindow = NotImplemented,
    .NotifyParentWindowPositionChanged = Forwarded<&Controller::NotifyParentWindowPositionChanged>,
    .Close = Forwarded<&Controller::Close>,
    .get_CoreWebView2 = Forwarded<&Controller::GetCoreWebView2>,
};

// Opens the view before making the controller, so on failure `created` is left as it was and the
// error from View::Open goes back to the caller.
HRESULT Controller::Create(HWND parent, std::shared_ptr<const Script> script, Ref<Controller>& created)
{
    HRESULT error = S_OK;
    std::shared_ptr<View> view = View::Open(parent, std::move(script), error);
    if (!view)
        return error;
    created = MakeObject<Controller>(std::move(view));
    return S_OK;
}

// FWebView is built from the member FView, since the parameter has been moved from by then. This
// relies on FView being declared before FWebView in the class.
Controller::Controller(std::shared_ptr<View> view)
    : ComObject(&kVtbl), FView(std::move(view)), FWebView(MakeObject<WebView>(FView))
{
    // The view gets a plain pointer, not a counted reference, so the destructor has to take it
    // back.
    FView->AttachController(this);
}

// The final release closes a view the host did not close itself.
Controller::~Controller()
{
    // Runs after an explicit Close() too. The view is shared and may outlive this object, hence
    // the null that replaces the back pointer.
    FView->Close(false);
    FView->AttachController(nullptr);
}

HRESULT Controller::GetIsVisible(BOOL* isVisible)
{
    if (!isVisible)
        return E_POINTER;
    if (!FView->Usable())
        return kClosed;
    *isVisible = FView->Visible() ? TRUE : FALSE;
    return S_OK;
}

HRESULT Controller::PutIsVisible(BOOL isVisible)
{
    if (!FView->Usable())
        return kClosed;
    // Any nonzero BOOL counts as visible, not just TRUE.
    FView->SetVisible(isVisible != FALSE);
    return S_OK;
}

HRESULT Controller::GetBounds(RECT* bounds)
{
    if (!bounds)
        return E_POINTER;
    if (!FView->Usable())
        return kClosed;
    *bounds = FView->Bounds();
    return S_OK;
}

HRESULT Controller::PutBounds(RECT bounds)
{
    if (!FView->Usable())
        return kClosed;
    FView->SetBounds(bounds);
    return S_OK;
}

HRESULT Controller::MoveFocus(wv2::MoveFocusReason reason)
{
    if (!FView->Usable())
        return kClosed;
    FView->MoveFocus(static_cast<int>(reason));
    return S_OK;
}

HRESULT Controller::AddGotFocus(wv2::ICoreWebView2FocusChangedEventHandler* handler, wv2::Token* token)
{
    return FView->AddHandler(Event::GotFocus, handler, token);
}

HRESULT Controller::RemoveGotFocus(wv2::Token token)
{
    return FView->RemoveHandler(Event::GotFocus, token);
}

HRESULT Controller::AddLostFocus(wv2::ICoreWebView2FocusChangedEventHandler* handler, wv2::Token* token)
{
    return FView->AddHandler(Event::LostFocus, handler, token);
}

HRESULT Controller::RemoveLostFocus(wv2::Token token)
{
    return FView->RemoveHandler(Event::LostFocus, token);
}

HRESULT Controller::AddAcceleratorKeyPressed(wv2::ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                             wv2::Token* token)
{
    // This overload takes no Event; the handler's type selects it.
    return FView->AddHandler(handler, token);
}

HRESULT Controller::RemoveAcceleratorKeyPressed(wv2::Token token)
{
    return FView->RemoveHandler(Event::AcceleratorKeyPressed, token);
}

HRESULT Controller::GetParentWindow(HWND* parentWindow)
{
    if (!parentWindow)
        return E_POINTER;
    if (!FView->Usable())
        return kClosed;
    *parentWindow = FView->Parent();
    return S_OK;
}

HRESULT Controller::NotifyParentWindowPositionChanged()
{
    if (!FView->Usable())
        return kClosed;
    FView->NotifyParentMoved();
    return S_OK;
}

// Works on a view whose browser process is gone, as it does on any open one.
HRESULT Controller::Close()
{
    // Tests Closed() rather than Usable(), which would also turn away a view that lost its browser
    // process.
    if (FView->Closed())
        return kClosed;
    // True marks a close the host asked for; the destructor passes false.
    FView->Close(true);
    return S_OK;
}

// The out pointer is cleared before the state checks, so each failure after that leaves null in
// it. On success the temporary Ref adds a reference and Detach gives it to the host, while
// FWebView keeps its own.
HRESULT Controller::GetCoreWebView2(wv2::ICoreWebView2** coreWebView2)
{
    if (!coreWebView2)
        return E_POINTER;
    *coreWebView2 = nullptr;
    if (!FView->Usable())
        return kClosed;
    if (FView->GetScript().webViewFails)
        return E_FAIL;
    *coreWebView2 = Ref<wv2::ICoreWebView2>(FWebView.get()).Detach();
    return S_OK;
}

} // namespace wv2fake
