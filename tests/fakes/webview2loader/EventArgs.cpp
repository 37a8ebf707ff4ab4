#include "EventArgs.h"

namespace wv2fake
{

const wv2::ICoreWebView2NavigationCompletedEventArgsVtbl NavigationArgs::kVtbl{
    .QueryInterface = UnknownSlots<NavigationArgs>::QueryInterface,
    .AddRef = UnknownSlots<NavigationArgs>::AddRef,
    .Release = UnknownSlots<NavigationArgs>::Release,
    .get_IsSuccess = Forwarded<&NavigationArgs::GetIsSuccess>,
    .get_WebErrorStatus = Forwarded<&NavigationArgs::GetWebErrorStatus>,
    .get_NavigationId = Forwarded<&NavigationArgs::GetNavigationId>,
};

NavigationArgs::NavigationArgs(UINT64 navigationId) noexcept : ComObject(&kVtbl), FNavigationId(navigationId)
{
}

HRESULT NavigationArgs::GetIsSuccess(BOOL* isSuccess)
{
    if (!isSuccess)
        return E_POINTER;
    *isSuccess = TRUE;
    return S_OK;
}

HRESULT NavigationArgs::GetWebErrorStatus(wv2::WebErrorStatus* status)
{
    if (!status)
        return E_POINTER;
    *status = wv2::WebErrorStatus::Unknown;
    return S_OK;
}

HRESULT NavigationArgs::GetNavigationId(UINT64* navigationId)
{
    if (!navigationId)
        return E_POINTER;
    *navigationId = FNavigationId;
    return S_OK;
}

const wv2::UnknownVtbl TitleChangedArgs::kVtbl{
    .QueryInterface = UnknownSlots<TitleChangedArgs>::QueryInterface,
    .AddRef = UnknownSlots<TitleChangedArgs>::AddRef,
    .Release = UnknownSlots<TitleChangedArgs>::Release,
};

TitleChangedArgs::TitleChangedArgs() noexcept : ComObject(&kVtbl) {}

} // namespace wv2fake
