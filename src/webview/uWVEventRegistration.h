// One event handler registered with a web view or its controller; the
// registration is removed when its owner goes, so no handler of a freed
// browser stays registered.
#pragma once
#include "WebView2.h"

#include <wrl/client.h>

#include <utility>

namespace wv
{

template <class Source>
class TEventRegistrationOf
{
public:
    // The source's remove_ method of the event.
    using TRemove = HRESULT (STDMETHODCALLTYPE Source::*)(EventRegistrationToken);

    // None: a browser keeps one of these for each of its events, held in place
    // rather than allocated, since every browser window has them all.
    TEventRegistrationOf() = default;
    TEventRegistrationOf(Microsoft::WRL::ComPtr<Source> View, TRemove Remove, EventRegistrationToken Token)
        : FView(std::move(View)), FRemove(Remove), FToken(Token)
    {
    }
    TEventRegistrationOf(const TEventRegistrationOf&) = delete;
    TEventRegistrationOf& operator=(const TEventRegistrationOf&) = delete;
    TEventRegistrationOf& operator=(TEventRegistrationOf&& Other) noexcept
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
    ~TEventRegistrationOf() { Remove(); }

    // Removes the registration now; then this holds none.
    void Remove()
    {
        if (!FView)
            return;
        Microsoft::WRL::ComPtr<Source> view = std::move(FView);
        (view.Get()->*FRemove)(FToken);
    }

private:
    Microsoft::WRL::ComPtr<Source> FView;
    TRemove FRemove = nullptr;
    EventRegistrationToken FToken{};
};

using TEventRegistration = TEventRegistrationOf<ICoreWebView2>;
using TControllerEventRegistration = TEventRegistrationOf<ICoreWebView2Controller>;

} // namespace wv
