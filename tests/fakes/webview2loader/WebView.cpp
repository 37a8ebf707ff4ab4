/*
 * Answers the host's COM calls on a web view and its settings. A call enters through a static
 * table of function pointers, where Forwarded turns the slot into a member function call. That
 * member checks its arguments, then mostly hands over to the shared View, which holds the source,
 * the title and the event handlers. WebView itself keeps just its link to the View and a settings
 * object made on first request. It announces itself to the View when built and withdraws when
 * destroyed, so the View has a sender for that time only.
 */
#include "WebView.h"

namespace wv2fake
{

// Designated initializers must follow the order in which the slots are declared, so a misplaced
// line does not compile. A slot left out would be null and crash its caller. The initializer is
// looked up in the scope of Settings, which is why it can use the private flags and templates by
// their bare names.
const wv2::ICoreWebView2SettingsVtbl Settings::kVtbl{
    .QueryInterface = UnknownSlots<Settings>::QueryInterface,
    .AddRef = UnknownSlots<Settings>::AddRef,
    .Release = UnknownSlots<Settings>::Release,
    .get_IsScriptEnabled = Forwarded<&Settings::Get<ScriptEnabled>>,
    .put_IsScriptEnabled = Forwarded<&Settings::Put<ScriptEnabled>>,
    .get_IsWebMessageEnabled = Forwarded<&Settings::Get<WebMessageEnabled>>,
    .put_IsWebMessageEnabled = Forwarded<&Settings::Put<WebMessageEnabled>>,
    .get_AreDefaultScriptDialogsEnabled = Forwarded<&Settings::Get<DefaultScriptDialogsEnabled>>,
    .put_AreDefaultScriptDialogsEnabled = Forwarded<&Settings::Put<DefaultScriptDialogsEnabled>>,
    .get_IsStatusBarEnabled = Forwarded<&Settings::Get<StatusBarEnabled>>,
    .put_IsStatusBarEnabled = Forwarded<&Settings::Put<StatusBarEnabled>>,
    .get_AreDevToolsEnabled = Forwarded<&Settings::Get<DevToolsEnabled>>,
    .put_AreDevToolsEnabled = Forwarded<&Settings::Put<DevToolsEnabled>>,
    .get_AreDefaultContextMenusEnabled = Forwarded<&Settings::Get<DefaultContextMenusEnabled>>,
    .put_AreDefaultContextMenusEnabled = Forwarded<&Settings::Put<DefaultContextMenusEnabled>>,
    .get_AreHostObjectsAllowed = Forwarded<&Settings::Get<HostObjectsAllowed>>,
    .put_AreHostObjectsAllowed = Forwarded<&Settings::Put<HostObjectsAllowed>>,
    .get_IsZoomControlEnabled = Forwarded<&Settings::Get<ZoomControlEnabled>>,
    .put_IsZoomControlEnabled = Forwarded<&Settings::Put<ZoomControlEnabled>>,
    .get_IsBuiltInErrorPageEnabled = Forwarded<&Settings::Get<BuiltInErrorPageEnabled>>,
    .put_IsBuiltInErrorPageEnabled = Forwarded<&Settings::Put<BuiltInErrorPageEnabled>>,
};

// The table is shared by all instances; what differs per object is FFlags, filled by its
// initializer in the header.
Settings::Settings() noexcept : ComObject(&kVtbl) {}

// The flag is a template argument because a COM slot has no spare parameter to carry it: each flag
// gets a function of its own. There is no check of the view's state, so a settings object the host
// still holds goes on answering after the view is closed.
template <Settings::Flag F>
HRESULT Settings::Get(BOOL* value)
{
    if (!value)
        return E_POINTER;
    *value = FFlags[F];
    return S_OK;
}

template <Settings::Flag F>
HRESULT Settings::Put(BOOL value)
{
    // Any nonzero value is stored as TRUE, so putting 5 reads back as 1. Nothing in this class
    // acts on the flag; it is kept for Get.
    FFlags[F] = value ? TRUE : FALSE;
    return S_OK;
}

// Slots without an implementation are still filled, so that a host calling one gets an error code
// instead of jumping through null. To implement one, replace its NotImplemented here and leave the
// position alone.
const wv2::ICoreWebView2Vtbl WebView::kVtbl{
    .QueryInterface = UnknownSlots<WebView>::QueryInterface,
    .AddRef = UnknownSlots<WebView>::AddRef,
    .Release = UnknownSlots<WebView>::Release,
    .get_Settings = Forwarded<&WebView::GetSettings>,
    .get_Source = Forwarded<&WebView::GetSource>,
    .Navigate = Forwarded<&WebView::Navigate>,
    .NavigateToString = NotImplemented,
    .add_NavigationStarting = NotImplemented,
    .remove_NavigationStarting = NotImplemented,
    .add_ContentLoading = NotImplemented,
    .remove_ContentLoading = NotImplemented,
    .add_SourceChanged = NotImplemented,
    .remove_SourceChanged = NotImplemented,
    .add_HistoryChanged = NotImplemented,
    .remove_HistoryChanged = NotImplemented,
    .add_NavigationCompleted = Forwarded<&WebView::AddNavigationCompleted>,
    .remove_NavigationCompleted = Forwarded<&WebView::RemoveNavigationCompleted>,
    .add_FrameNavigationStarting = NotImplemented,
    .remove_FrameNavigationStarting = NotImplemented,
    .add_FrameNavigationCompleted = Forwarded<&WebView::AddFrameNavigationCompleted>,
    .remove_FrameNavigationCompleted = Forwarded<&WebView::RemoveFrameNavigationCompleted>,
    .add_ScriptDialogOpening = NotImplemented,
    .remove_ScriptDialogOpening = NotImplemented,
    .add_PermissionRequested = NotImplemented,
    .remove_PermissionRequested = NotImplemented,
    .add_ProcessFailed = Forwarded<&WebView::AddProcessFailed>,
    .remove_ProcessFailed = Forwarded<&WebView::RemoveProcessFailed>,
    .AddScriptToExecuteOnDocumentCreated = NotImplemented,
    .RemoveScriptToExecuteOnDocumentCreated = NotImplemented,
    .ExecuteScript = NotImplemented,
    .CapturePreview = NotImplemented,
    .Reload = NotImplemented,
    .PostWebMessageAsJson = NotImplemented,
    .PostWebMessageAsString = NotImplemented,
    .add_WebMessageReceived = NotImplemented,
    .remove_WebMessageReceived = NotImplemented,
    .CallDevToolsProtocolMethod = NotImplemented,
    .get_BrowserProcessId = NotImplemented,
    .get_CanGoBack = NotImplemented,
    .get_CanGoForward = NotImplemented,
    .GoBack = NotImplemented,
    .GoForward = NotImplemented,
    .GetDevToolsProtocolEventReceiver = NotImplemented,
    .Stop = NotImplemented,
    .add_NewWindowRequested = NotImplemented,
    .remove_NewWindowRequested = NotImplemented,
    .add_DocumentTitleChanged = Forwarded<&WebView::AddDocumentTitleChanged>,
    .remove_DocumentTitleChanged = Forwarded<&WebView::RemoveDocumentTitleChanged>,
    .get_DocumentTitle = Forwarded<&WebView::GetDocumentTitle>,
    .AddHostObjectToScript = NotImplemented,
    .RemoveHostObjectFromScript = NotImplemented,
    .OpenDevToolsWindow = NotImplemented,
    .add_ContainsFullScreenElementChanged = NotImplemented,
    .remove_ContainsFullScreenElementChanged = NotImplemented,
    .get_ContainsFullScreenElement = NotImplemented,
    .add_WebResourceRequested = NotImplemented,
    .remove_WebResourceRequested = NotImplemented,
    .AddWebResourceRequestedFilter = NotImplemented,
    .RemoveWebResourceRequestedFilter = NotImplemented,
    .add_WindowCloseRequested = NotImplemented,
    .remove_WindowCloseRequested = NotImplemented,
};

// The view must not be null: the body uses it at once.
WebView::WebView(std::shared_ptr<View> view) : ComObject(&kVtbl), FView(std::move(view))
{
    // Goes through FView because the parameter has been moved from and is empty by now.
    FView->AttachSender(this);
}

WebView::~WebView()
{
    // The View is shared and can outlive this object, so it must not be left with a pointer to it.
    FView->AttachSender(nullptr);
}

// Tests run in a fixed order: the pointer, the view's state, then the script. A null pointer on a
// closed view therefore gives E_POINTER, not kClosed, and every later failure leaves the caller's
// pointer null.
HRESULT WebView::GetSettings(wv2::ICoreWebView2Settings** settings)
{
    if (!settings)
        return E_POINTER;
    *settings = nullptr;
    if (!FView->Usable())
        return kClosed;
    // Asked on each call and before the cached object is looked at, so a script that refuses
    // settings refuses them even if one exists.
    if (FView->GetScript().settingsFail)
        return E_FAIL;
    // Made once and kept, so flags the host changed are still there when it asks for the settings
    // again.
    if (!FSettings)
        FSettings = MakeObject<Settings>();
    *settings = Ref<wv2::ICoreWebView2Settings>(FSettings.get()).Detach();
    return S_OK;
}

// The result is set to null first, so a host that ignores the error of a closed view does not read
// a stale pointer.
HRESULT WebView::GetSource(LPWSTR* uri)
{
    if (!uri)
        return E_POINTER;
    *uri = nullptr;
    return !FView->Usable() ? kClosed : CopyToCaller(FView->Source(), uri);
}

HRESULT WebView::Navigate(LPCWSTR uri)
{
    // An input string, hence E_INVALIDARG where the getters say E_POINTER. An empty string is not
    // refused here but passed to the View.
    if (!uri)
        return E_INVALIDARG;
    return !FView->Usable() ? kClosed : FView->Navigate(uri);
}

// Main and frame navigations use the same handler type, so the event has to be named. Neither this
// nor the other add and remove methods test Usable() here: the View gets the call in any state and
// its result goes back unchanged.
HRESULT WebView::AddNavigationCompleted(wv2::ICoreWebView2NavigationCompletedEventHandler* handler,
                                        wv2::Token* token)
{
    return FView->AddHandler(Event::NavigationCompleted, handler, token);
}

HRESULT WebView::RemoveNavigationCompleted(wv2::Token token)
{
    return FView->RemoveHandler(Event::NavigationCompleted, token);
}

// Differs from AddNavigationCompleted in the Event value alone; mixing up the two would compile
// and deliver frame completions as page ones.
HRESULT WebView::AddFrameNavigationCompleted(wv2::ICoreWebView2NavigationCompletedEventHandler* handler,
                                             wv2::Token* token)
{
    return FView->AddHandler(Event::FrameNavigationCompleted, handler, token);
}

HRESULT WebView::RemoveFrameNavigationCompleted(wv2::Token token)
{
    return FView->RemoveHandler(Event::FrameNavigationCompleted, token);
}

// No Event is passed: the overload is picked by the handler's type, which no other event of this
// class uses. Removal has just a token and must name the event. AddProcessFailed works the same
// way.
HRESULT WebView::AddDocumentTitleChanged(wv2::ICoreWebView2DocumentTitleChangedEventHandler* handler,
                                         wv2::Token* token)
{
    return FView->AddHandler(handler, token);
}

HRESULT WebView::RemoveDocumentTitleChanged(wv2::Token token)
{
    return FView->RemoveHandler(Event::DocumentTitleChanged, token);
}

HRESULT WebView::AddProcessFailed(wv2::ICoreWebView2ProcessFailedEventHandler* handler, wv2::Token* token)
{
    return FView->AddHandler(handler, token);
}

HRESULT WebView::RemoveProcessFailed(wv2::Token token)
{
    return FView->RemoveHandler(Event::ProcessFailed, token);
}

// Reads the title the View has at the time of the call, which need not be the one that caused a
// DocumentTitleChanged still on its way.
HRESULT WebView::GetDocumentTitle(LPWSTR* title)
{
    if (!title)
        return E_POINTER;
    *title = nullptr;
    return !FView->Usable() ? kClosed : CopyToCaller(FView->Title(), title);
}

} // namespace wv2fake
