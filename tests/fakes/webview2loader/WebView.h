// ICoreWebView2 and its settings, as the double implements them: navigation,
// the title, the source, and four events; every other slot is E_NOTIMPL.
#pragma once
#include "ComSupport.h"
#include "View.h"

#include <memory>

namespace wv2fake
{

// Holds no link to the View, so it can outlive it. WebView::GetSettings creates it.
class Settings : public ComObject<Settings, wv2::ICoreWebView2Settings>
{
public:
    Settings() noexcept;

private:
    // Each value is both an index into FFlags and the template argument that ties a slot pair to
    // its flag.
    enum Flag
    {
        ScriptEnabled,
        WebMessageEnabled,
        DefaultScriptDialogsEnabled,
        StatusBarEnabled,
        DevToolsEnabled,
        DefaultContextMenusEnabled,
        HostObjectsAllowed,
        ZoomControlEnabled,
        BuiltInErrorPageEnabled,
        // Must stay last, as it gives the array its size. A flag added before it also needs one
        // more TRUE in FFlags: elements without an initializer become FALSE.
        FlagCount
    };
    static const wv2::ICoreWebView2SettingsVtbl kVtbl;

    // Defined in WebView.cpp, the one place that instantiates them, for the table.
    template <Flag F>
    HRESULT Get(BOOL* value);
    template <Flag F>
    HRESULT Put(BOOL value);

    // All nine default to TRUE, as the runtime's do.
    BOOL FFlags[FlagCount] = {TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE};
};

class WebView : public ComObject<WebView, wv2::ICoreWebView2>
{
public:
    explicit WebView(std::shared_ptr<View> view);
    ~WebView();
    // The View is given this object's address, which a copy would not share.
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

private:
    static const wv2::ICoreWebView2Vtbl kVtbl;

    HRESULT GetSettings(wv2::ICoreWebView2Settings** settings);
    HRESULT GetSource(LPWSTR* uri);
    HRESULT Navigate(LPCWSTR uri);
    HRESULT AddNavigationCompleted(wv2::ICoreWebView2NavigationCompletedEventHandler* handler,
                                   wv2::Token* token);
    HRESULT RemoveNavigationCompleted(wv2::Token token);
    HRESULT AddFrameNavigationCompleted(wv2::ICoreWebView2NavigationCompletedEventHandler* handler,
                                        wv2::Token* token);
    HRESULT RemoveFrameNavigationCompleted(wv2::Token token);
    HRESULT AddDocumentTitleChanged(wv2::ICoreWebView2DocumentTitleChangedEventHandler* handler,
                                    wv2::Token* token);
    HRESULT RemoveDocumentTitleChanged(wv2::Token token);
    HRESULT AddProcessFailed(wv2::ICoreWebView2ProcessFailedEventHandler* handler, wv2::Token* token);
    HRESULT RemoveProcessFailed(wv2::Token token);
    HRESULT GetDocumentTitle(LPWSTR* title);

    // Shared, so the View stays alive at least as long as the host holds this object.
    std::shared_ptr<View> FView;
    // Null until the first GetSettings that succeeds.
    Ref<Settings> FSettings;
};

} // namespace wv2fake
