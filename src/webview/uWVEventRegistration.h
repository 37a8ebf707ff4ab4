// One event handler registered with a web view; the registration is removed
// when its owner goes, so no handler of a freed browser stays registered.
#pragma once
#include "WebView2.h"

#include <wrl/client.h>

#include <utility>

namespace wv
{

class TEventRegistration
{
public:
    // The web view's remove_ method of the event.
    using TRemove = HRESULT (STDMETHODCALLTYPE ICoreWebView2::*)(EventRegistrationToken);

    // None: a browser keeps one of these for each of its events, held in place
    // rather than allocated, since every browser window has them all.
    TEventRegistration() = default;
    TEventRegistration(Microsoft::WRL::ComPtr<ICoreWebView2> View, TRemove Remove,
                       EventRegistrationToken Token)
        : FView(std::move(View)), FRemove(Remove), FToken(Token)
    {
    }
    TEventRegistration(const TEventRegistration&) = delete;
    TEventRegistration& operator=(const TEventRegistration&) = delete;
    TEventRegistration& operator=(TEventRegistration&& Other) noexcept
    {
        if (this != &Other)
        {
            Remove();
            FView.Swap(Other.FView); // MinGW's ComPtr copies on a move assignment
            FRemove = Other.FRemove;
            FToken = Other.FToken;
        }
        return *this;
    }
    ~TEventRegistration() { Remove(); }

    // Removes the registration now; then this holds none.
    void Remove()
    {
        if (!FView)
            return;
        Microsoft::WRL::ComPtr<ICoreWebView2> view = std::move(FView);
        (view.Get()->*FRemove)(FToken);
    }

private:
    Microsoft::WRL::ComPtr<ICoreWebView2> FView;
    TRemove FRemove = nullptr;
    EventRegistrationToken FToken{};
};

} // namespace wv
