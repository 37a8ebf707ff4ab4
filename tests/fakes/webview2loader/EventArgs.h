// The args objects the double passes to event handlers.
#pragma once
#include "ComSupport.h"

namespace wv2fake
{

// NavigationCompleted and FrameNavigationCompleted: the double's pages always
// load, so every navigation succeeds.
class NavigationArgs : public ComObject<NavigationArgs, wv2::ICoreWebView2NavigationCompletedEventArgs>
{
public:
    explicit NavigationArgs(UINT64 navigationId) noexcept;

private:
    static const wv2::ICoreWebView2NavigationCompletedEventArgsVtbl kVtbl;

    HRESULT GetIsSuccess(BOOL* isSuccess);
    HRESULT GetWebErrorStatus(wv2::WebErrorStatus* status);
    HRESULT GetNavigationId(UINT64* navigationId);

    UINT64 FNavigationId;
};

// DocumentTitleChanged passes an IUnknown with nothing behind it.
class TitleChangedArgs : public ComObject<TitleChangedArgs, wv2::Unknown>
{
public:
    TitleChangedArgs() noexcept;

private:
    static const wv2::UnknownVtbl kVtbl;
};

} // namespace wv2fake
