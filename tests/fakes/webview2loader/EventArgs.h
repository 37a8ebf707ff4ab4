// The args objects the double passes to event handlers.
#pragma once
#include "ComSupport.h"

namespace wv2fake
{

// NavigationCompleted and FrameNavigationCompleted: the double's pages load,
// except the error page a render process that ended leaves.
class NavigationArgs : public ComObject<NavigationArgs, wv2::ICoreWebView2NavigationCompletedEventArgs>
{
public:
    NavigationArgs(UINT64 navigationId, bool success) noexcept;

private:
    static const wv2::ICoreWebView2NavigationCompletedEventArgsVtbl kVtbl;

    HRESULT GetIsSuccess(BOOL* isSuccess);
    HRESULT GetWebErrorStatus(wv2::WebErrorStatus* status);
    HRESULT GetNavigationId(UINT64* navigationId);

    UINT64 FNavigationId;
    bool FSuccess;
};

// DocumentTitleChanged, GotFocus and LostFocus pass an IUnknown with nothing
// behind it.
class EmptyArgs : public ComObject<EmptyArgs, wv2::Unknown>
{
public:
    EmptyArgs() noexcept;

private:
    static const wv2::UnknownVtbl kVtbl;
};

class AcceleratorKeyArgs
    : public ComObject<AcceleratorKeyArgs, wv2::ICoreWebView2AcceleratorKeyPressedEventArgs>
{
public:
    AcceleratorKeyArgs(wv2::KeyEventKind kind, UINT virtualKey, LPARAM lParam) noexcept;

    bool Handled() const noexcept { return FHandled; }

private:
    static const wv2::ICoreWebView2AcceleratorKeyPressedEventArgsVtbl kVtbl;

    HRESULT GetKeyEventKind(wv2::KeyEventKind* kind);
    HRESULT GetVirtualKey(UINT* virtualKey);
    HRESULT GetKeyEventLParam(INT* lParam);
    HRESULT GetPhysicalKeyStatus(wv2::PhysicalKeyStatus* status);
    HRESULT GetHandled(BOOL* handled);
    HRESULT PutHandled(BOOL handled);

    wv2::KeyEventKind FKind;
    UINT FVirtualKey;
    LPARAM FLParam;
    bool FHandled = false;
};

class ProcessFailedArgs : public ComObject<ProcessFailedArgs, wv2::ICoreWebView2ProcessFailedEventArgs>
{
public:
    explicit ProcessFailedArgs(wv2::ProcessFailedKind kind) noexcept;

private:
    static const wv2::ICoreWebView2ProcessFailedEventArgsVtbl kVtbl;

    HRESULT GetProcessFailedKind(wv2::ProcessFailedKind* kind);

    wv2::ProcessFailedKind FKind;
};

} // namespace wv2fake
