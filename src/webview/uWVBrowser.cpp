#include "uWVBrowser.h"

#include "uWVComObject.h"
#include "uWVEnvironmentOptions.h"
#include "uWVEventRegistration.h"
#include "uWVLoader.h"
#include "uWVMessageQueue.h"
#include "uWVSystem.h"

#include <iterator>

namespace wv
{

namespace
{

// Calls an event through a copy: the handler may free the browser, and the
// event member with it, while it runs.
template <class Event, class... Args>
void Fire(const Event& Handler, Args... args)
{
    Event handler = Handler;
    if (handler)
        handler(args...);
}

const std::wstring NotCreated = L"The web view could not be created: ";

} // namespace

TWVBrowser::TWVBrowser(vcl::TComponent* AOwner)
    : vcl::TComponent(AOwner), FTargetCompatibleBrowserVersion(TargetRuntimeVersion.ToString()),
      FLink(std::make_shared<TLifeLink<TWVBrowser>>(this))
{
}

TWVBrowser::~TWVBrowser()
{
    FLink->Cut();
    Discard();
}

bool TWVBrowser::CreateBrowser(HWND aHandle, bool aUseDefaultEnvironment)
{
    TWVLoader* loader = GlobalWebView2Loader();
    if (FState != TState::Idle || !loader)
        return false;
    if (aUseDefaultEnvironment ? !loader->Initialized() : !loader->CreateEnvironmentEntry())
        return false;
    FParentWindow = aHandle;
    FLibrary = loader->Library();
    return aUseDefaultEnvironment ? CreateController(loader->CoreWebView2Environment())
                                  : CreateOwnEnvironment();
}

bool TWVBrowser::CreateOwnEnvironment()
{
    TWVLoader* loader = GlobalWebView2Loader();
    FState = TState::CreatingEnvironment;
    HRESULT result = RequestEnvironment(loader->CreateEnvironmentEntry(), loader->BrowserExecPath(),
                                        loader->UserDataFolder(),
                                        {L"", L"", FTargetCompatibleBrowserVersion, FAllowSingleSignOn},
                                        FLink, &TWVBrowser::EnvironmentCompleted);
    return Requested(result, TState::CreatingEnvironment, L"to create its browser environment");
}

void TWVBrowser::EnvironmentCompleted(HRESULT ErrorCode, ICoreWebView2Environment* Environment)
{
    if (FState != TState::CreatingEnvironment)
        return;
    if (FAILED(ErrorCode))
        return Fail(ErrorCode, NotCreated +
                                   L"the WebView2 Runtime could not create its browser environment, "
                                   L"error " +
                                   HResultText(ErrorCode) + L".");
    if (!Environment)
        return Fail(E_FAIL, NotCreated + L"the WebView2 Runtime handed over no browser environment (" +
                                HResultText(E_FAIL) + L").");
    FEnvironment = Environment;
    CreateController(Environment);
}

bool TWVBrowser::CreateController(ICoreWebView2Environment* Environment)
{
    TLifeLinkPtr<TWVBrowser> link = FLink;
    auto handler = MakeCompletionHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                         ICoreWebView2Controller*>(
        [link](HRESULT ErrorCode, ICoreWebView2Controller* Controller) {
            if (TWVBrowser* browser = link->Target())
                browser->ControllerCompleted(ErrorCode, Controller);
            else if (SUCCEEDED(ErrorCode) && Controller)
                Controller->Close(); // its browser is gone: the view must not live on unseen
        });
    FState = TState::CreatingController;
    HRESULT result = Environment->CreateCoreWebView2Controller(FParentWindow, handler.Get());
    return Requested(result, TState::CreatingController, L"to start creating it");
}

bool TWVBrowser::Requested(HRESULT Result, TState While, const wchar_t* Refusal)
{
    if (FAILED(Result) && FState == While)
        Fail(Result, NotCreated + L"the WebView2 Runtime refused " + Refusal + L", error " +
                         HResultText(Result) + L".");
    return SUCCEEDED(Result);
}

void TWVBrowser::ControllerCompleted(HRESULT ErrorCode, ICoreWebView2Controller* Controller)
{
    if (FState != TState::CreatingController)
        return;
    if (ErrorCode == E_ABORT && !::IsWindow(FParentWindow))
        return FailQuietly(ErrorCode);
    if (FAILED(ErrorCode))
        return Fail(ErrorCode,
                    NotCreated + L"the WebView2 Runtime reported error " + HResultText(ErrorCode) + L".");
    if (!Controller)
        return Fail(E_FAIL, NotCreated +
                                L"the WebView2 Runtime reported success but handed over no controller (" +
                                HResultText(E_FAIL) + L").");
    FController = Controller;
    std::wstring failedStep;
    HRESULT result = ConnectWebView(failedStep);
    if (FAILED(result))
        return Fail(result, NotCreated + failedStep + L" failed, error " + HResultText(result) + L".");
    FinishCreation();
}

HRESULT TWVBrowser::ConnectWebView(std::wstring& FailedStep)
{
    HRESULT result = FController->get_CoreWebView2(FWebView.ReleaseAndGetAddressOf());
    if (SUCCEEDED(result) && !FWebView)
        result = E_FAIL;
    if (FAILED(result))
    {
        FailedStep = L"getting its ICoreWebView2";
        return result;
    }
    result = FWebView->get_Settings(FSettings.ReleaseAndGetAddressOf());
    if (SUCCEEDED(result) && !FSettings)
        result = E_FAIL;
    if (FAILED(result))
    {
        FailedStep = L"getting its settings";
        return result;
    }
    return RegisterEvents(FailedStep);
}

namespace
{
template <class Source>
struct TStep
{
    const wchar_t* Event;
    std::function<HRESULT(EventRegistrationToken*)> Add;
    typename TEventRegistrationOf<Source>::TRemove Remove;
};

// Registers every step with `Source`, into the registration of the same place.
template <class Source, size_t N>
HRESULT Register(const Microsoft::WRL::ComPtr<Source>& Sender, const TStep<Source> (&Steps)[N],
                 std::array<TEventRegistrationOf<Source>, N>& Registrations, std::wstring& FailedStep)
{
    for (size_t i = 0; i < N; ++i)
    {
        EventRegistrationToken token{};
        HRESULT result = Steps[i].Add(&token);
        if (FAILED(result))
        {
            FailedStep = std::wstring(L"registering for ") + Steps[i].Event;
            return result;
        }
        Registrations[i] = TEventRegistrationOf<Source>(Sender, Steps[i].Remove, token);
    }
    return S_OK;
}
} // namespace

HRESULT TWVBrowser::RegisterEvents(std::wstring& FailedStep)
{
    TLifeLinkPtr<TWVBrowser> link = FLink;
    auto title = MakeEventHandler<ICoreWebView2DocumentTitleChangedEventHandler, ICoreWebView2*, IUnknown*>(
        [link](ICoreWebView2*, IUnknown*) {
            if (TWVBrowser* browser = link->Target())
                browser->DocumentTitleChanged();
        });
    auto navigation = [link](bool Frame) {
        return MakeEventHandler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                ICoreWebView2NavigationCompletedEventArgs*>(
            [link, Frame](ICoreWebView2* WebView, ICoreWebView2NavigationCompletedEventArgs* Args) {
                if (TWVBrowser* browser = link->Target())
                    browser->NavigationCompleted(Frame, WebView, Args);
            });
    };
    auto document = navigation(false);
    auto frame = navigation(true);
    auto failed = MakeEventHandler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                                   ICoreWebView2ProcessFailedEventArgs*>(
        [link](ICoreWebView2* WebView, ICoreWebView2ProcessFailedEventArgs* Args) {
            if (TWVBrowser* browser = link->Target())
                Fire(browser->OnProcessFailed, static_cast<vcl::TObject*>(browser), WebView, Args);
        });
    auto focus = [link](bool Got) {
        return MakeEventHandler<ICoreWebView2FocusChangedEventHandler, ICoreWebView2Controller*, IUnknown*>(
            [link, Got](ICoreWebView2Controller*, IUnknown*) {
                if (TWVBrowser* browser = link->Target())
                    Fire(Got ? browser->OnGotFocus : browser->OnLostFocus,
                         static_cast<vcl::TObject*>(browser));
            });
    };
    auto gotFocus = focus(true);
    auto lostFocus = focus(false);
    auto key = MakeEventHandler<ICoreWebView2AcceleratorKeyPressedEventHandler, ICoreWebView2Controller*,
                                ICoreWebView2AcceleratorKeyPressedEventArgs*>(
        [link](ICoreWebView2Controller* Controller, ICoreWebView2AcceleratorKeyPressedEventArgs* Args) {
            if (TWVBrowser* browser = link->Target())
                Fire(browser->OnAcceleratorKeyPressed, static_cast<vcl::TObject*>(browser), Controller, Args);
        });

    Microsoft::WRL::ComPtr<ICoreWebView2> view = FWebView;
    Microsoft::WRL::ComPtr<ICoreWebView2Controller> controller = FController;
    const TStep<ICoreWebView2> steps[] = {
        {L"DocumentTitleChanged",
         [view, title](EventRegistrationToken* Token) {
             return view->add_DocumentTitleChanged(title.Get(), Token);
         },
         &ICoreWebView2::remove_DocumentTitleChanged},
        {L"NavigationCompleted",
         [view, document](EventRegistrationToken* Token) {
             return view->add_NavigationCompleted(document.Get(), Token);
         },
         &ICoreWebView2::remove_NavigationCompleted},
        {L"FrameNavigationCompleted",
         [view, frame](EventRegistrationToken* Token) {
             return view->add_FrameNavigationCompleted(frame.Get(), Token);
         },
         &ICoreWebView2::remove_FrameNavigationCompleted},
        {L"ProcessFailed",
         [view, failed](EventRegistrationToken* Token) {
             return view->add_ProcessFailed(failed.Get(), Token);
         },
         &ICoreWebView2::remove_ProcessFailed},
    };
    const TStep<ICoreWebView2Controller> controllerSteps[] = {
        {L"GotFocus",
         [controller, gotFocus](EventRegistrationToken* Token) {
             return controller->add_GotFocus(gotFocus.Get(), Token);
         },
         &ICoreWebView2Controller::remove_GotFocus},
        {L"LostFocus",
         [controller, lostFocus](EventRegistrationToken* Token) {
             return controller->add_LostFocus(lostFocus.Get(), Token);
         },
         &ICoreWebView2Controller::remove_LostFocus},
        {L"AcceleratorKeyPressed",
         [controller, key](EventRegistrationToken* Token) {
             return controller->add_AcceleratorKeyPressed(key.Get(), Token);
         },
         &ICoreWebView2Controller::remove_AcceleratorKeyPressed},
    };
    HRESULT result = Register(view, steps, FRegistrations, FailedStep);
    return SUCCEEDED(result) ? Register(controller, controllerSteps, FControllerRegistrations, FailedStep)
                             : result;
}

void TWVBrowser::FinishCreation()
{
    FState = TState::Created;
    TLifeLinkPtr<TWVBrowser> link = FLink;
    Fire(OnAfterCreated, static_cast<vcl::TObject*>(this));
    if (!link->Target() || FState != TState::Created)
        return; // freed, or closed, by its own handler
    // The host took the focus while there was nothing to hand it to: the
    // user typing into a window that is still coming up means the page.
    if (FParentWindow && ::GetFocus() == FParentWindow)
        MoveFocus();
    if (FDefaultURL.empty())
        return;
    HRESULT result = FWebView->Navigate(FDefaultURL.c_str());
    if (FAILED(result))
        DebugLine(L"WebView2: navigation to " + FDefaultURL + L" refused, error " + HResultText(result));
}

void TWVBrowser::DocumentTitleChanged()
{
    Fire(OnDocumentTitleChanged, static_cast<vcl::TObject*>(this));
}

void TWVBrowser::NavigationCompleted(bool Frame, ICoreWebView2* WebView,
                                     ICoreWebView2NavigationCompletedEventArgs* Args)
{
    Fire(Frame ? OnFrameNavigationCompleted : OnNavigationCompleted, static_cast<vcl::TObject*>(this),
         WebView, Args);
}

std::wstring TWVBrowser::DocumentTitle() const
{
    LPWSTR title = nullptr;
    if (!FWebView || FAILED(FWebView->get_DocumentTitle(&title)))
        return {};
    return TakeCoTaskString(title);
}

void TWVBrowser::NotifyParentWindowPositionChanged()
{
    if (FController)
        FController->NotifyParentWindowPositionChanged();
}

void TWVBrowser::SetBounds(const RECT& Bounds)
{
    if (FController)
        FController->put_Bounds(Bounds);
}

void TWVBrowser::SetVisible(bool Visible)
{
    // The host reports every change it might have seen; the runtime hears only real ones.
    if (!FController || FVisibleSent == Visible)
        return;
    if (SUCCEEDED(FController->put_IsVisible(Visible ? TRUE : FALSE)))
        FVisibleSent = Visible;
}

void TWVBrowser::MoveFocus()
{
    if (FController)
        FController->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void TWVBrowser::Fail(HRESULT ErrorCode, const std::wstring& Message)
{
    FState = TState::Failed;
    Discard();
    DebugLine(Message);
    // Never from inside the runtime's callback or the program's call: the
    // handler typically opens a message box.
    // Made only when needed: most browsers never report a failure.
    if (!FQueue)
        FQueue = std::make_unique<TMessageQueue>();
    if (FQueue->Post([this, ErrorCode, Message] {
            Fire(OnInitializationError, static_cast<vcl::TObject*>(this), ErrorCode, Message);
        }))
        return;
    // Better a box that holds up the runtime's later callbacks than a window
    // that stays empty without a word.
    DebugLine(L"WebView2: the failure could not be queued and is reported at once");
    Fire(OnInitializationError, static_cast<vcl::TObject*>(this), ErrorCode, Message);
}

void TWVBrowser::FailQuietly(HRESULT ErrorCode)
{
    // The host window is gone, and with it whoever would read the message.
    FState = TState::Failed;
    Discard();
    DebugLine(L"WebView2: the host window was destroyed before its web view was created (" +
              HResultText(ErrorCode) + L")");
}

void TWVBrowser::Discard()
{
    for (TEventRegistration& registration : FRegistrations)
        registration.Remove();
    for (TControllerEventRegistration& registration : FControllerRegistrations)
        registration.Remove();
    if (FController)
        FController->Close();
    FSettings.Reset();
    FWebView.Reset();
    FController.Reset();
    FEnvironment.Reset();
}

} // namespace wv
