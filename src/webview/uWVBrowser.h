// The browser component: creates one web view inside a host window, on the
// loader's shared environment, and passes the web view's events on.
#pragma once
#include "WebView2.h"

#include "Classes.h"
#include "uWVEventRegistration.h"
#include "uWVSystem.h"

#include <wrl/client.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wv
{

using TOnInitializationErrorEvent =
    vcl::TMethod<void(vcl::TObject* Sender, HRESULT aErrorCode, const std::wstring& aErrorMessage)>;
using TOnNavigationCompletedEvent = vcl::TMethod<void(vcl::TObject* Sender, ICoreWebView2* aWebView,
                                                      ICoreWebView2NavigationCompletedEventArgs* aArgs)>;
// Runs while the browser's input waits for it: set Handled to keep the key from
// the page, and post whatever the key should do rather than do it here.
using TOnAcceleratorKeyPressedEvent =
    vcl::TMethod<void(vcl::TObject* Sender, ICoreWebView2Controller* aController,
                      ICoreWebView2AcceleratorKeyPressedEventArgs* aArgs)>;
using TOnProcessFailedEvent = vcl::TMethod<void(vcl::TObject* Sender, ICoreWebView2* aWebView,
                                                ICoreWebView2ProcessFailedEventArgs* aArgs)>;

class TLibrary;

// The events of a browser, all delivered on the UI thread from its message
// loop. They are the browser's (TWVBrowser below), declared before it so that
// its table of web-view events can point at them while the browser itself is
// still being declared.
struct TWVBrowserEvents
{
    vcl::TNotifyEvent OnAfterCreated;
    TOnInitializationErrorEvent OnInitializationError;
    vcl::TNotifyEvent OnDocumentTitleChanged;
    TOnNavigationCompletedEvent OnFrameNavigationCompleted;
    TOnNavigationCompletedEvent OnNavigationCompleted;
    // The page (a window of the browser process) got or lost the keyboard focus.
    vcl::TNotifyEvent OnGotFocus;
    vcl::TNotifyEvent OnLostFocus;
    // A key that may be the host's, pressed or released with the focus in the page.
    TOnAcceleratorKeyPressedEvent OnAcceleratorKeyPressed;
    // A process of the runtime behind this web view ended or stopped answering.
    TOnProcessFailedEvent OnProcessFailed;
};

class TWVBrowser : public vcl::TComponent, public TWVBrowserEvents
{
public:
    explicit TWVBrowser(vcl::TComponent* AOwner);
    // Removes the event registrations and closes the web view. A creation still
    // under way never reaches this browser afterwards; a controller the runtime
    // hands over late is closed at once.
    ~TWVBrowser() override;

    // Starts creating the web view as a child of `aHandle` and returns at once;
    // the outcome arrives later from the message loop, as OnAfterCreated or as
    // OnInitializationError. True uses the loader's shared environment and
    // works only while the process-wide loader is Initialized; false creates
    // an environment of this browser's own with the options below, through the
    // loader's library. Returns false when nothing was started: no loader, a
    // creation already made or under way, or a request the runtime refused at
    // once (which still delivers OnInitializationError later).
    // While the loader renews its environment (its browser process ended)
    // the creation on it waits for the new one; should the renewal fail it
    // ends there without OnInitializationError: the loader's
    // OnEnvironmentRenewed tells the program, once for every browser.
    bool CreateBrowser(HWND aHandle, bool aUseDefaultEnvironment = true);

    // The browser process behind the web view ended and took the view with
    // it, or cut its creation short: makes it again in the same host window,
    // on the loader's environment (waiting while that is renewed), with the
    // same settings and events, and navigates it to the address of the last
    // top-level navigation that completed, or to DefaultURL if none did. It
    // then ends as a creation does, in OnAfterCreated or
    // OnInitializationError. False when there is nothing to make again: no
    // web view was made, or failed to be made, on the loader's environment.
    // Whether the failure of a creation was the end of its browser process is
    // the caller's to tell (CoreWebView2Environment says which it was asked of).
    bool RecreateBrowser();

    // Navigated to right after OnAfterCreated, when not empty.
    std::wstring_view DefaultURL() const { return FDefaultURL.View(); }
    void SetDefaultURL(vcl::TText Value) { FDefaultURL = std::move(Value); }
    // Options of an environment of the browser's own (CreateBrowser with false).
    std::wstring_view TargetCompatibleBrowserVersion() const
    {
        return FTargetCompatibleBrowserVersion.View();
    }
    void SetTargetCompatibleBrowserVersion(vcl::TText Value)
    {
        FTargetCompatibleBrowserVersion = std::move(Value);
    }
    bool AllowSingleSignOnUsingOSPrimaryAccount() const { return FAllowSingleSignOn; }
    void SetAllowSingleSignOnUsingOSPrimaryAccount(bool Value) { FAllowSingleSignOn = Value; }

    // True once the web view exists (from OnAfterCreated on) until the browser
    // goes or makes it again.
    bool Initialized() const { return FState == TState::Created; }
    // The environment the web view was made, or is being made, on, and after
    // a failed creation the one it was asked of; null before that and while
    // waiting for a renewal.
    ICoreWebView2Environment* CoreWebView2Environment() const { return FEnvironment.Get(); }
    // The title of the top-level document; empty while there is no web view.
    std::wstring DocumentTitle() const;
    // Tells the web view that its host window moved on the screen; nothing without a web view.
    void NotifyParentWindowPositionChanged();

    // For the host control; each does nothing while there is no web view. A
    // host that has the focus when the web view comes hands it over then.
    void SetBounds(const RECT& Bounds);
    void SetVisible(bool Visible);
    void MoveFocus();
    // The window `aHandle` is being destroyed. If it is the one the web view
    // was made in, the browser ends now, while the window still exists, as
    // it would when freed: its registrations removed, the web view closed, a
    // creation under way or a failure not yet reported dropped. Nothing
    // reaches it afterwards, and nothing is made again.
    void ParentWindowDestroying(HWND aHandle);

private:
    class THandler;
    // Keeps the address of a top-level navigation that completed, the one a
    // web view made again goes back to.
    void KeepAddress();
    // Every web-view event the browser handles, one row each, in the order
    // they are added: the interface the runtime raises it through, its
    // source's add_ and remove_ methods, its name in the message about a
    // creation that failed, the browser event it is passed on to, and what
    // the browser keeps of it first, if anything. The handler object's
    // interfaces (uWVEventSlots.h), the registrations, their removal and the
    // dispatch follow from the rows. In this layer an event more is a row
    // here, its member in TWVBrowserEvents (and a type for it there, if no
    // event takes its arguments yet) and its interfaces in WebView2.h; the
    // loader's test double and the benchmark's baseline must know it too.
    struct TWebViewEvents
        : TEventTable<
              TEventRow<ICoreWebView2DocumentTitleChangedEventHandler,
                        &ICoreWebView2::add_DocumentTitleChanged, &ICoreWebView2::remove_DocumentTitleChanged,
                        L"DocumentTitleChanged", &TWVBrowserEvents::OnDocumentTitleChanged>,
              TEventRow<ICoreWebView2NavigationCompletedEventHandler, &ICoreWebView2::add_NavigationCompleted,
                        &ICoreWebView2::remove_NavigationCompleted, L"NavigationCompleted",
                        &TWVBrowserEvents::OnNavigationCompleted, &TWVBrowser::KeepAddress>,
              TEventRow<ICoreWebView2NavigationCompletedEventHandler,
                        &ICoreWebView2::add_FrameNavigationCompleted,
                        &ICoreWebView2::remove_FrameNavigationCompleted, L"FrameNavigationCompleted",
                        &TWVBrowserEvents::OnFrameNavigationCompleted>,
              TEventRow<ICoreWebView2ProcessFailedEventHandler, &ICoreWebView2::add_ProcessFailed,
                        &ICoreWebView2::remove_ProcessFailed, L"ProcessFailed",
                        &TWVBrowserEvents::OnProcessFailed>,
              TEventRow<ICoreWebView2FocusChangedEventHandler, &ICoreWebView2Controller::add_GotFocus,
                        &ICoreWebView2Controller::remove_GotFocus, L"GotFocus",
                        &TWVBrowserEvents::OnGotFocus>,
              TEventRow<ICoreWebView2FocusChangedEventHandler, &ICoreWebView2Controller::add_LostFocus,
                        &ICoreWebView2Controller::remove_LostFocus, L"LostFocus",
                        &TWVBrowserEvents::OnLostFocus>,
              TEventRow<ICoreWebView2AcceleratorKeyPressedEventHandler,
                        &ICoreWebView2Controller::add_AcceleratorKeyPressed,
                        &ICoreWebView2Controller::remove_AcceleratorKeyPressed, L"AcceleratorKeyPressed",
                        &TWVBrowserEvents::OnAcceleratorKeyPressed>>
    {
    };

    enum class TState : unsigned char
    {
        Idle,
        WaitingForRenewal,
        CreatingEnvironment,
        CreatingController,
        Created,
        Failed,
        // Its window went (ParentWindowDestroying).
        Closed
    };

    bool CreateOwnEnvironment();
    bool CreateController(ICoreWebView2Environment* Environment);
    // What a request returned: a refusal fails the creation, unless an answer came first.
    bool Requested(HRESULT Result, TState While, const wchar_t* Refusal);
    void EnvironmentCompleted(HRESULT ErrorCode, ICoreWebView2Environment* Environment);
    void EnvironmentRenewed(vcl::TObject* Sender, HRESULT Result);
    void ControllerCompleted(HRESULT ErrorCode, ICoreWebView2Controller* Controller);
    HRESULT ConnectWebView(std::wstring& FailedStep);
    HRESULT RegisterEvents(std::wstring& FailedStep);
    void FinishCreation();
    THandler& Handler() const;

    void Fail(HRESULT ErrorCode, const std::wstring& Message);
    void ReportFailure();
    void FailQuietly(HRESULT ErrorCode);
    void Discard();
    ICoreWebView2Controller* CoreWebView2Controller() const { return FEvents.Get<ICoreWebView2Controller>(); }
    ICoreWebView2* CoreWebView2() const { return FEvents.Get<ICoreWebView2>(); }

    vcl::TText FDefaultURL;
    vcl::TText FTargetCompatibleBrowserVersion;
    // The two flags share a byte: with the two members below, four bytes and
    // no padding. As two bools they would cost every browser four bytes,
    // which the benchmark's memory per window counts.
    bool FAllowSingleSignOn : 1 = false;
    bool FOwnEnvironment : 1 = false;
    // What the runtime was last told about visibility; empty before the first report.
    std::optional<bool> FVisibleSent;
    TState FState = TState::Idle;
    // The source of the last top-level navigation that completed, as the
    // runtime handed it over; empty until one did, and while that was
    // DefaultURL.
    TCoTaskString FAddress;

    HWND FParentWindow = nullptr;
    // A failure waiting for the message loop, with the window it waits in.
    struct TPendingFailure;
    std::unique_ptr<TPendingFailure> FFailure;
    // The one object behind every call the runtime makes to this browser
    // (a THandler, see Handler), held through its first interface; made by
    // CreateBrowser.
    Microsoft::WRL::ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> FHandler;
    // Declared in the order of release, last first: registrations and the
    // web view and controller they are registered with (Controller, WebView),
    // then the environment, then the library that holds their code.
    std::shared_ptr<TLibrary> FLibrary;
    Microsoft::WRL::ComPtr<ICoreWebView2Environment> FEnvironment;
    TEventRegistrations<TWebViewEvents, ICoreWebView2, ICoreWebView2Controller> FEvents;
};

} // namespace wv
