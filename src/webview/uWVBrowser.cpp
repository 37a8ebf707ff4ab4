#include "uWVBrowser.h"

#include "uWVComObject.h"
#include "uWVEnvironmentOptions.h"
#include "uWVEventRegistration.h"
#include "uWVEventSlots.h"
#include "uWVLoader.h"
#include "uWVMessageQueue.h"
#include "uWVSystem.h"

#include <cstddef>
#include <type_traits>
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

// The two completions of a browser's creation. They are calls of their own,
// not events: each comes once, through an interface no other call shares.
struct TControllerCreated
{
    using Interface = ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
};
struct TEnvironmentCreated
{
    using Interface = ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
};

} // namespace

// Every call the runtime makes to one browser, on one object: the completions
// of its creation and the events of its table. The runtime may hold it longer
// than the browser lives: the browser clears the back pointer in its
// destructor, and a late call then reaches nothing, except that a controller
// handed over then is closed at once, so that no view lives on unseen.
class TWVBrowser::THandler final
    : public TInvokeSlots<THandler, TWVBrowser::TWebViewEvents, TControllerCreated, TEnvironmentCreated>
{
public:
    explicit THandler(TWVBrowser* ABrowser) : FBrowser(ABrowser) {}
    THandler(const THandler&) = delete;
    THandler& operator=(const THandler&) = delete;

    TWVBrowser* Browser() const { return FBrowser; }
    void Disconnect() { FBrowser = nullptr; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Riid, void** Object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return FReferences.Add(); }
    ULONG STDMETHODCALLTYPE Release() override { return FReferences.Release(this); }

    void Invoked(TControllerCreated, HRESULT ErrorCode, ICoreWebView2Controller* Controller);
    void Invoked(TEnvironmentCreated, HRESULT ErrorCode, ICoreWebView2Environment* Environment);
    // A row's event: its browser event, while there is a browser.
    template <class Table, std::size_t Index, class... Args>
    void Invoked(TTableRow<Table, Index>, Args... args)
    {
        using Row = typename TTableRow<Table, Index>::Row;
        if (!FBrowser)
            return;
        if constexpr (Row::KeepsAnything)
            (FBrowser->*Row::Keeps)();
        Raise(FBrowser->*Row::Raises, static_cast<vcl::TObject*>(FBrowser), args...);
    }

private:
    friend class TReferenceCount;
    ~THandler() = default;

    // A browser event takes the sender and either every argument of the
    // runtime's call or none of them (what it tells is read from the browser).
    template <class Event, class... Args>
    static void Raise(const Event& BrowserEvent, vcl::TObject* Sender, Args... args)
    {
        if constexpr (std::is_invocable_v<const Event&, vcl::TObject*, Args...>)
        {
            Fire(BrowserEvent, Sender, args...);
        }
        else
        {
            static_assert(std::is_same_v<Event, vcl::TNotifyEvent>,
                          "a row's browser event takes the arguments of its interface's Invoke, or none");
            Fire(BrowserEvent, Sender);
        }
    }

    TReferenceCount FReferences;
    TWVBrowser* FBrowser;
    bool FControllerDone = false;
    bool FEnvironmentDone = false;
};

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
    FOwnEnvironment = !aUseDefaultEnvironment;
    FLibrary = loader->Library();
    FHandler = MakeComObject<THandler>(this);
    if (FOwnEnvironment)
        return CreateOwnEnvironment();
    if (loader->WaitForRenewal(this, vcl::Bind<&TWVBrowser::EnvironmentRenewed>(this)))
    {
        FState = TState::WaitingForRenewal;
        return true;
    }
    return CreateController(loader->CoreWebView2Environment());
}

bool TWVBrowser::RecreateBrowser()
{
    const bool failedOnShared = FState == TState::Failed && FEnvironment;
    if (FOwnEnvironment || (FState != TState::Created && !failedOnShared))
        return false;
    // The ended view's calls, late ones included, reach nothing from here on;
    // the new view gets a handler of its own.
    Handler().Disconnect();
    Discard();
    FEnvironment.Reset();
    FHandler.Reset();
    FState = TState::Idle;
    return CreateBrowser(FParentWindow, true);
}

void TWVBrowser::EnvironmentRenewed(vcl::TObject* /*Sender*/, HRESULT Result)
{
    if (FState != TState::WaitingForRenewal)
        return;
    if (SUCCEEDED(Result))
    {
        CreateController(GlobalWebView2Loader()->CoreWebView2Environment());
        return;
    }
    FState = TState::Failed;
    DebugLine(L"WebView2: no web view, the browser environment could not be made again (" +
              HResultText(Result) + L")");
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
    CreateController(Environment);
}

bool TWVBrowser::CreateController(ICoreWebView2Environment* Environment)
{
    FState = TState::CreatingController;
    FEnvironment = Environment;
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
    FEvents.Hold(Microsoft::WRL::ComPtr<ICoreWebView2Controller>(Controller));
    std::wstring failedStep;
    HRESULT result = ConnectWebView(failedStep);
    if (FAILED(result))
        return Fail(result, NotCreated + failedStep + L" failed, error " + HResultText(result) + L".");
    FinishCreation();
}

HRESULT TWVBrowser::ConnectWebView(std::wstring& FailedStep)
{
    Microsoft::WRL::ComPtr<ICoreWebView2> webView;
    HRESULT result = CoreWebView2Controller()->get_CoreWebView2(webView.GetAddressOf());
    if (SUCCEEDED(result) && !webView)
        result = E_FAIL;
    if (FAILED(result))
    {
        FailedStep = L"getting its ICoreWebView2";
        return result;
    }
    FEvents.Hold(webView);
    // A step of the creation (a web view without settings fails it), but not
    // kept: nothing here changes them.
    Microsoft::WRL::ComPtr<ICoreWebView2Settings> settings;
    result = webView->get_Settings(settings.GetAddressOf());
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
    HRESULT result = FEvents.Add(Handler());
    if (FAILED(result))
        FailedStep = std::wstring(L"registering for ") + TWebViewEvents::Names[FEvents.Added()];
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
    // A view made again is told what its host last told the view before.
    if (std::optional<bool> visible = std::exchange(FVisibleSent, std::nullopt))
        SetVisible(*visible);
    // The host took the focus while there was nothing to hand it to: the
    // user typing into a window that is still coming up means the page.
    if (FParentWindow && ::GetFocus() == FParentWindow)
        MoveFocus();
    const wchar_t* address = FAddress ? FAddress.get() : FDefaultURL.c_str();
    if (!*address)
        return;
    HRESULT result = CoreWebView2()->Navigate(address);
    if (FAILED(result))
        DebugLine(L"WebView2: navigation to " + std::wstring(address) + L" refused, error " +
                  HResultText(result));
}

void TWVBrowser::KeepAddress()
{
    LPWSTR source = nullptr;
    ICoreWebView2* webView = CoreWebView2();
    const HRESULT result = webView ? webView->get_Source(&source) : E_FAIL;
    TCoTaskString taken(source);
    if (FAILED(result) || !taken)
        return;
    // A window still on its DefaultURL, as most stay, keeps no copy of it.
    if (FDefaultURL.View() == taken.get())
        FAddress.reset();
    else
        FAddress = std::move(taken);
}

std::wstring TWVBrowser::DocumentTitle() const
{
    LPWSTR title = nullptr;
    ICoreWebView2* webView = CoreWebView2();
    if (!webView || FAILED(webView->get_DocumentTitle(&title)))
        return {};
    return TakeCoTaskString(title);
}

void TWVBrowser::NotifyParentWindowPositionChanged()
{
    if (ICoreWebView2Controller* controller = CoreWebView2Controller())
        controller->NotifyParentWindowPositionChanged();
}

void TWVBrowser::SetBounds(const RECT& Bounds)
{
    if (ICoreWebView2Controller* controller = CoreWebView2Controller())
        controller->put_Bounds(Bounds);
}

void TWVBrowser::SetVisible(bool Visible)
{
    // The host reports every change it might have seen; the runtime hears only real ones.
    ICoreWebView2Controller* controller = CoreWebView2Controller();
    if (!controller || FVisibleSent == Visible)
        return;
    if (SUCCEEDED(controller->put_IsVisible(Visible ? TRUE : FALSE)))
        FVisibleSent = Visible;
}

void TWVBrowser::ParentWindowDestroying(HWND aHandle)
{
    if (!aHandle || aHandle != FParentWindow || FState == TState::Closed)
        return;
    FState = TState::Closed;
    FFailure.reset();
    if (FHandler)
        Handler().Disconnect();
    Discard();
}

void TWVBrowser::MoveFocus()
{
    if (ICoreWebView2Controller* controller = CoreWebView2Controller())
        controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

// Made only when needed: most browsers never report a failure, and none twice.
struct TWVBrowser::TPendingFailure
{
    TPendingFailure(HRESULT Code, std::wstring Text) : ErrorCode(Code), Message(std::move(Text)) {}

    TMessageQueue Queue;
    HRESULT ErrorCode;
    std::wstring Message;
};

void TWVBrowser::Fail(HRESULT ErrorCode, const std::wstring& Message)
{
    FState = TState::Failed;
    Discard();
    DebugLine(Message);
    // Never from inside the runtime's callback or the program's call: the
    // handler typically opens a message box.
    FFailure = std::make_unique<TPendingFailure>(ErrorCode, Message);
    if (FFailure->Queue.Post([this] { ReportFailure(); }))
        return;
    // Better a box that holds up the runtime's later callbacks than a window
    // that stays empty without a word.
    DebugLine(L"WebView2: the failure could not be queued and is reported at once");
    ReportFailure();
}

void TWVBrowser::ReportFailure()
{
    // Copied first: the handler may free the browser, and the failure with it.
    const HRESULT code = FFailure->ErrorCode;
    const std::wstring message = FFailure->Message;
    Fire(OnInitializationError, static_cast<vcl::TObject*>(this), code, message);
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
    const Microsoft::WRL::ComPtr<ICoreWebView2Controller> controller = CoreWebView2Controller();
    FEvents.Remove();
    if (controller)
        controller->Close();
}

// ---------------------------------------------------------------------------
// The handler's calls, passed on to its browser while there is one

HRESULT STDMETHODCALLTYPE TWVBrowser::THandler::QueryInterface(REFIID Riid, void** Object)
{
    if (!Object)
        return E_POINTER;
    *Object = Riid == __uuidof(IUnknown) ? For<TControllerCreated>() : Find(Riid);
    if (!*Object)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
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

} // namespace wv
