#include "uWVBrowser.h"

#include "uWVComObject.h"
#include "uWVEnvironmentOptions.h"
#include "uWVEventRegistration.h"
#include "uWVLoader.h"
#include "uWVMessageQueue.h"
#include "uWVSystem.h"

#include <atomic>
#include <utility>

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

// The calls the runtime makes to a browser: the interface each comes through
// and the arguments of its Invoke. Each is a type of its own, also where two
// calls share an interface (document and frame navigation, focus got and lost).
template <class AInterface, class ASignature>
struct TCall
{
    using Interface = AInterface;
    using Signature = ASignature;
};
using TFocusChanged = TCall<ICoreWebView2FocusChangedEventHandler, void(ICoreWebView2Controller*, IUnknown*)>;
using TNavigated = TCall<ICoreWebView2NavigationCompletedEventHandler,
                         void(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*)>;

struct TControllerCreated : TCall<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                  void(HRESULT, ICoreWebView2Controller*)>
{
};
struct TEnvironmentCreated : TCall<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                   void(HRESULT, ICoreWebView2Environment*)>
{
};
struct TTitleChanged : TCall<ICoreWebView2DocumentTitleChangedEventHandler, void(ICoreWebView2*, IUnknown*)>
{
};
struct TDocumentNavigated : TNavigated
{
};
struct TFrameNavigated : TNavigated
{
};
struct TProcessFailed : TCall<ICoreWebView2ProcessFailedEventHandler,
                              void(ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*)>
{
};
struct TGotFocus : TFocusChanged
{
};
struct TLostFocus : TFocusChanged
{
};
struct TAcceleratorKey : TCall<ICoreWebView2AcceleratorKeyPressedEventHandler,
                               void(ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs*)>
{
};

// The base of the browser's handler for one call: its Invoke passes the call
// on to the handler's Invoked for `Call`. An interface that serves two events
// is a base twice, once per call, each with an Invoke of its own.
template <class Handler, class Call, class Signature = typename Call::Signature>
class TInvokeSlot;

template <class Handler, class Call, class... Args>
class TInvokeSlot<Handler, Call, void(Args...)> : public Call::Interface
{
public:
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override
    {
        // The call may free the browser, and with it every reference but the runtime's.
        Microsoft::WRL::ComPtr<typename Call::Interface> hold(this);
        try
        {
            static_cast<Handler*>(this)->Invoked(Call{}, args...);
        }
        catch (...)
        {
            DebugLine(L"WebView2: an exception left an event handler and was dropped");
        }
        return S_OK;
    }
};

} // namespace

// Every call the runtime makes to one browser, on one object: the completions
// of its creation and the events it registers for. The runtime may hold it
// longer than the browser lives: the browser clears the back pointer in its
// destructor, and a late call then reaches nothing, except that a controller
// handed over then is closed at once, so that no view lives on unseen.
class TWVBrowser::THandler final : public TInvokeSlot<THandler, TControllerCreated>,
                                   public TInvokeSlot<THandler, TEnvironmentCreated>,
                                   public TInvokeSlot<THandler, TTitleChanged>,
                                   public TInvokeSlot<THandler, TDocumentNavigated>,
                                   public TInvokeSlot<THandler, TFrameNavigated>,
                                   public TInvokeSlot<THandler, TProcessFailed>,
                                   public TInvokeSlot<THandler, TGotFocus>,
                                   public TInvokeSlot<THandler, TLostFocus>,
                                   public TInvokeSlot<THandler, TAcceleratorKey>
{
public:
    explicit THandler(TWVBrowser* ABrowser) : FBrowser(ABrowser) {}
    THandler(const THandler&) = delete;
    THandler& operator=(const THandler&) = delete;

    TWVBrowser* Browser() const { return FBrowser; }
    void Disconnect() { FBrowser = nullptr; }

    // The interface pointer of one call, the one to hand to the runtime for it.
    template <class Call>
    typename Call::Interface* For()
    {
        return static_cast<TInvokeSlot<THandler, Call>*>(this);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Riid, void** Object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return FReferences.Add(); }
    ULONG STDMETHODCALLTYPE Release() override { return FReferences.Release(this); }

    void Invoked(TControllerCreated, HRESULT ErrorCode, ICoreWebView2Controller* Controller);
    void Invoked(TEnvironmentCreated, HRESULT ErrorCode, ICoreWebView2Environment* Environment);
    void Invoked(TTitleChanged, ICoreWebView2*, IUnknown*) { Pass(&TWVBrowser::OnDocumentTitleChanged); }
    void Invoked(TDocumentNavigated, ICoreWebView2* WebView, ICoreWebView2NavigationCompletedEventArgs* Args)
    {
        Pass(&TWVBrowser::OnNavigationCompleted, WebView, Args);
    }
    void Invoked(TFrameNavigated, ICoreWebView2* WebView, ICoreWebView2NavigationCompletedEventArgs* Args)
    {
        Pass(&TWVBrowser::OnFrameNavigationCompleted, WebView, Args);
    }
    void Invoked(TProcessFailed, ICoreWebView2* WebView, ICoreWebView2ProcessFailedEventArgs* Args)
    {
        Pass(&TWVBrowser::OnProcessFailed, WebView, Args);
    }
    void Invoked(TGotFocus, ICoreWebView2Controller*, IUnknown*) { Pass(&TWVBrowser::OnGotFocus); }
    void Invoked(TLostFocus, ICoreWebView2Controller*, IUnknown*) { Pass(&TWVBrowser::OnLostFocus); }
    void Invoked(TAcceleratorKey, ICoreWebView2Controller* Controller,
                 ICoreWebView2AcceleratorKeyPressedEventArgs* Args)
    {
        Pass(&TWVBrowser::OnAcceleratorKeyPressed, Controller, Args);
    }

private:
    friend class TReferenceCount;
    ~THandler() = default;
    template <class Call>
    bool Answer(REFIID Riid, void** Object);
    // Fires one of the browser's events, while there is a browser.
    template <class Event, class... Args>
    void Pass(Event TWVBrowser::*Member, Args... args)
    {
        if (FBrowser)
            Fire(FBrowser->*Member, static_cast<vcl::TObject*>(FBrowser), args...);
    }

    TReferenceCount FReferences;
    TWVBrowser* FBrowser;
    bool FControllerDone = false;
    bool FEnvironmentDone = false;
};

HRESULT STDMETHODCALLTYPE TWVBrowser::THandler::QueryInterface(REFIID Riid, void** Object)
{
    if (!Object)
        return E_POINTER;
    // An interface served twice (navigation of the document and of frames,
    // focus got and lost) answers with its first event's base: a query names
    // an interface, not an event, and either base is a true answer for it.
    // The runtime raises each event through the pointer registered for it
    // (For), so this answer never decides which event runs.
    if (Riid == __uuidof(IUnknown))
    {
        *Object = For<TControllerCreated>();
    }
    else if (!(Answer<TControllerCreated>(Riid, Object) || Answer<TEnvironmentCreated>(Riid, Object) ||
               Answer<TTitleChanged>(Riid, Object) || Answer<TDocumentNavigated>(Riid, Object) ||
               Answer<TProcessFailed>(Riid, Object) || Answer<TGotFocus>(Riid, Object) ||
               Answer<TAcceleratorKey>(Riid, Object)))
    {
        *Object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

template <class Call>
bool TWVBrowser::THandler::Answer(REFIID Riid, void** Object)
{
    using Interface = typename Call::Interface;
    if (Riid != __uuidof(Interface))
        return false;
    *Object = For<Call>();
    return true;
}

void TWVBrowser::THandler::Invoked(TControllerCreated, HRESULT ErrorCode, ICoreWebView2Controller* Controller)
{
    if (std::exchange(FControllerDone, true))
        return; // a runtime that completes twice
    if (FBrowser)
        FBrowser->ControllerCompleted(ErrorCode, Controller);
    else if (SUCCEEDED(ErrorCode) && Controller)
        Controller->Close(); // its browser is gone: the view must not live on unseen
}

void TWVBrowser::THandler::Invoked(TEnvironmentCreated, HRESULT ErrorCode,
                                   ICoreWebView2Environment* Environment)
{
    if (!std::exchange(FEnvironmentDone, true) && FBrowser)
        FBrowser->EnvironmentCompleted(ErrorCode, Environment);
}

TWVBrowser::TWVBrowser(vcl::TComponent* AOwner)
    : vcl::TComponent(AOwner), FTargetCompatibleBrowserVersion(TargetRuntimeVersion.ToString())
{
}

TWVBrowser::~TWVBrowser()
{
    if (FHandler)
        Handler().Disconnect();
    Discard();
}

TWVBrowser::THandler& TWVBrowser::Handler() const
{
    return static_cast<THandler&>(*FHandler.Get());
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
    FHandler = MakeComObject<THandler>(this);
    return aUseDefaultEnvironment ? CreateController(loader->CoreWebView2Environment())
                                  : CreateOwnEnvironment();
}

bool TWVBrowser::CreateOwnEnvironment()
{
    TWVLoader* loader = GlobalWebView2Loader();
    FState = TState::CreatingEnvironment;
    HRESULT result = RequestEnvironment(
        loader->CreateEnvironmentEntry(), loader->BrowserExecPath(), loader->UserDataFolder(),
        {L"", L"", std::wstring(FTargetCompatibleBrowserVersion.View()), FAllowSingleSignOn},
        Handler().For<TEnvironmentCreated>());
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
    FState = TState::CreatingController;
    HRESULT result = Environment->CreateCoreWebView2Controller(FParentWindow, FHandler.Get());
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
    // A step of the creation (a web view without settings fails it), but not
    // kept: nothing here changes them.
    Microsoft::WRL::ComPtr<ICoreWebView2Settings> settings;
    result = FWebView->get_Settings(settings.GetAddressOf());
    if (SUCCEEDED(result) && !settings)
        result = E_FAIL;
    if (FAILED(result))
    {
        FailedStep = L"getting its settings";
        return result;
    }
    return RegisterEvents(FailedStep);
}

HRESULT TWVBrowser::RegisterEvents(std::wstring& FailedStep)
{
    THandler& handler = Handler();
    HRESULT result =
        FWebViewEvents.Add(FWebView, handler.For<TTitleChanged>(), handler.For<TDocumentNavigated>(),
                           handler.For<TFrameNavigated>(), handler.For<TProcessFailed>());
    if (FAILED(result))
    {
        FailedStep = std::wstring(L"registering for ") + WebViewEventNames[FWebViewEvents.Added()];
        return result;
    }
    result = FControllerEvents.Add(FController, handler.For<TGotFocus>(), handler.For<TLostFocus>(),
                                   handler.For<TAcceleratorKey>());
    if (FAILED(result))
        FailedStep = std::wstring(L"registering for ") + ControllerEventNames[FControllerEvents.Added()];
    return result;
}

void TWVBrowser::FinishCreation()
{
    FState = TState::Created;
    // Held here: an OnAfterCreated that frees the browser lets go of its reference.
    Microsoft::WRL::ComPtr<IUnknown> hold = FHandler;
    THandler& handler = Handler();
    Fire(OnAfterCreated, static_cast<vcl::TObject*>(this));
    if (!handler.Browser() || FState != TState::Created)
        return; // freed, or closed, by its own handler
    // The host took the focus while there was nothing to hand it to: the
    // user typing into a window that is still coming up means the page.
    if (FParentWindow && ::GetFocus() == FParentWindow)
        MoveFocus();
    if (FDefaultURL.empty())
        return;
    HRESULT result = FWebView->Navigate(FDefaultURL.c_str());
    if (FAILED(result))
        DebugLine(L"WebView2: navigation to " + std::wstring(FDefaultURL.View()) + L" refused, error " +
                  HResultText(result));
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
    FWebViewEvents.Remove();
    FControllerEvents.Remove();
    if (FController)
        FController->Close();
    FWebView.Reset();
    FController.Reset();
    FEnvironment.Reset();
}

} // namespace wv
