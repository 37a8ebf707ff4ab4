// ICoreWebView2Controller as the double implements it: it owns the view and
// its ICoreWebView2; after Close, or once the host let go of it, the view is
// gone and its calls fail.
#pragma once
#include "ComSupport.h"
#include "View.h"
#include "WebView.h"

#include <memory>

namespace wv2fake
{

class Controller : public ComObject<Controller, wv2::ICoreWebView2Controller>
{
public:
    // Adds the view's window to `parent` at once; fails if it cannot.
    static HRESULT Create(HWND parent, std::shared_ptr<const Script> script, Ref<Controller>& created);

    explicit Controller(std::shared_ptr<View> view);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    View& GetView() noexcept { return *FView; }

private:
    static const wv2::ICoreWebView2ControllerVtbl kVtbl;

    HRESULT GetIsVisible(BOOL* isVisible);
    HRESULT PutIsVisible(BOOL isVisible);
    HRESULT GetBounds(RECT* bounds);
    HRESULT PutBounds(RECT bounds);
    HRESULT MoveFocus(wv2::MoveFocusReason reason);
    HRESULT AddGotFocus(wv2::ICoreWebView2FocusChangedEventHandler* handler, wv2::Token* token);
    HRESULT RemoveGotFocus(wv2::Token token);
    HRESULT AddLostFocus(wv2::ICoreWebView2FocusChangedEventHandler* handler, wv2::Token* token);
    HRESULT RemoveLostFocus(wv2::Token token);
    HRESULT AddAcceleratorKeyPressed(wv2::ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                     wv2::Token* token);
    HRESULT RemoveAcceleratorKeyPressed(wv2::Token token);
    HRESULT GetParentWindow(HWND* parentWindow);
    HRESULT NotifyParentWindowPositionChanged();
    HRESULT Close();
    HRESULT GetCoreWebView2(wv2::ICoreWebView2** coreWebView2);

    std::shared_ptr<View> FView;
    Ref<WebView> FWebView;
};

} // namespace wv2fake
