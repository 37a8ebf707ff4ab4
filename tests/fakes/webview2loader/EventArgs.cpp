/*
 * Supplies the event data that the double hands to the host's handlers. Each class pairs a static
 * table of function slots with members that the table's entries reach through Forwarded, and its
 * constructor passes that table to ComObject. What an event reports is fixed when its object is
 * built; only the handled mark of a key event changes afterwards. Getters refuse a null out
 * pointer with E_POINTER and otherwise return S_OK.
 */
#include "EventArgs.h"

namespace wv2fake
{

// Designated initialisers must follow the order in which the table type declares its slots, and a
// slot left out would be a null pointer that crashes the host's call.
const wv2::ICoreWebView2NavigationCompletedEventArgsVtbl NavigationArgs::kVtbl{
    .QueryInterface = UnknownSlots<NavigationArgs>::QueryInterface,
    .AddRef = UnknownSlots<NavigationArgs>::AddRef,
    .Release = UnknownSlots<NavigationArgs>::Release,
    .get_IsSuccess = Forwarded<&NavigationArgs::GetIsSuccess>,
    .get_WebErrorStatus = Forwarded<&NavigationArgs::GetWebErrorStatus>,
    .get_NavigationId = Forwarded<&NavigationArgs::GetNavigationId>,
};

NavigationArgs::NavigationArgs(UINT64 navigationId, bool success) noexcept
    : ComObject(&kVtbl), FNavigationId(navigationId), FSuccess(success)
{
}

HRESULT NavigationArgs::GetIsSuccess(BOOL* isSuccess)
{
    if (!isSuccess)
        return E_POINTER;
    *isSuccess = FSuccess ? TRUE : FALSE;
    return S_OK;
}

HRESULT NavigationArgs::GetWebErrorStatus(wv2::WebErrorStatus* status)
{
    // Failed and successful navigations both report Unknown, so a host can tell them apart only by
    // get_IsSuccess.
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

// Just the three IUnknown slots: a handler that receives this object learns nothing from it and
// has to ask the sender what changed.
const wv2::UnknownVtbl EmptyArgs::kVtbl{
    .QueryInterface = UnknownSlots<EmptyArgs>::QueryInterface,
    .AddRef = UnknownSlots<EmptyArgs>::AddRef,
    .Release = UnknownSlots<EmptyArgs>::Release,
};

EmptyArgs::EmptyArgs() noexcept : ComObject(&kVtbl) {}

const wv2::ICoreWebView2AcceleratorKeyPressedEventArgsVtbl AcceleratorKeyArgs::kVtbl{
    .QueryInterface = UnknownSlots<AcceleratorKeyArgs>::QueryInterface,
    .AddRef = UnknownSlots<AcceleratorKeyArgs>::AddRef,
    .Release = UnknownSlots<AcceleratorKeyArgs>::Release,
    .get_KeyEventKind = Forwarded<&AcceleratorKeyArgs::GetKeyEventKind>,
    .get_VirtualKey = Forwarded<&AcceleratorKeyArgs::GetVirtualKey>,
    .get_KeyEventLParam = Forwarded<&AcceleratorKeyArgs::GetKeyEventLParam>,
    .get_PhysicalKeyStatus = Forwarded<&AcceleratorKeyArgs::GetPhysicalKeyStatus>,
    .get_Handled = Forwarded<&AcceleratorKeyArgs::GetHandled>,
    .put_Handled = Forwarded<&AcceleratorKeyArgs::PutHandled>,
};

AcceleratorKeyArgs::AcceleratorKeyArgs(wv2::KeyEventKind kind, UINT virtualKey, LPARAM lParam) noexcept
    : ComObject(&kVtbl), FKind(kind), FVirtualKey(virtualKey), FLParam(lParam)
{
}

HRESULT AcceleratorKeyArgs::GetKeyEventKind(wv2::KeyEventKind* kind)
{
    if (!kind)
        return E_POINTER;
    *kind = FKind;
    return S_OK;
}

HRESULT AcceleratorKeyArgs::GetVirtualKey(UINT* virtualKey)
{
    if (!virtualKey)
        return E_POINTER;
    *virtualKey = FVirtualKey;
    return S_OK;
}

HRESULT AcceleratorKeyArgs::GetKeyEventLParam(INT* lParam)
{
    // LPARAM has 64 bits in a 64-bit process, while a key message uses the low 32. The cast keeps
    // those, so a key release such as 0xC01E0001 arrives as a negative INT with the same bits.
    if (!lParam)
        return E_POINTER;
    *lParam = static_cast<INT>(FLParam);
    return S_OK;
}

// The fields as the key message packs them: repeat count in bits 0-15, scan
// code 16-23, extended 24, Alt (context code) 29, previous state 30,
// transition 31.
HRESULT AcceleratorKeyArgs::GetPhysicalKeyStatus(wv2::PhysicalKeyStatus* status)
{
    if (!status)
        return E_POINTER;
    // Unsigned, so that the shift by 31 yields 0 or 1 and not a run of sign bits. For 0xC01E0001
    // the fields become repeat count 1, scan code 0x1E, not extended, no Alt, was down 1, released
    // 1.
    const auto bits = static_cast<UINT32>(FLParam);
    status->RepeatCount = bits & 0xFFFF;
    status->ScanCode = (bits >> 16) & 0xFF;
    status->IsExtendedKey = (bits >> 24) & 1;
    status->IsMenuKeyDown = (bits >> 29) & 1;
    status->WasKeyDown = (bits >> 30) & 1;
    status->IsKeyReleased = (bits >> 31) & 1;
    return S_OK;
}

HRESULT AcceleratorKeyArgs::GetHandled(BOOL* handled)
{
    if (!handled)
        return E_POINTER;
    *handled = FHandled ? TRUE : FALSE;
    return S_OK;
}

HRESULT AcceleratorKeyArgs::PutHandled(BOOL handled)
{
    // Any nonzero BOOL counts as handled. All handlers of one event share this object, so the last
    // one to write decides what View reads through Handled() once the event has gone round.
    FHandled = handled != FALSE;
    return S_OK;
}

const wv2::ICoreWebView2ProcessFailedEventArgsVtbl ProcessFailedArgs::kVtbl{
    .QueryInterface = UnknownSlots<ProcessFailedArgs>::QueryInterface,
    .AddRef = UnknownSlots<ProcessFailedArgs>::AddRef,
    .Release = UnknownSlots<ProcessFailedArgs>::Release,
    .get_ProcessFailedKind = Forwarded<&ProcessFailedArgs::GetProcessFailedKind>,
};

ProcessFailedArgs::ProcessFailedArgs(wv2::ProcessFailedKind kind) noexcept : ComObject(&kVtbl), FKind(kind) {}

HRESULT ProcessFailedArgs::GetProcessFailedKind(wv2::ProcessFailedKind* kind)
{
    if (!kind)
        return E_POINTER;
    *kind = FKind;
    return S_OK;
}

} // namespace wv2fake
