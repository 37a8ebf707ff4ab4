// The request for a browser environment, and the options object handed to
// the runtime with it.
#pragma once
#include "WebView2.h"
#include "uWVComObject.h"

#include <wrl/client.h>

#include <string>

namespace wv
{

struct TEnvironmentSettings
{
    std::wstring AdditionalBrowserArguments;
    std::wstring Language;
    std::wstring TargetCompatibleBrowserVersion;
    bool AllowSingleSignOnUsingOSPrimaryAccount = false;
};

Microsoft::WRL::ComPtr<ICoreWebView2EnvironmentOptions> MakeEnvironmentOptions(
    const TEnvironmentSettings& Settings);

// Asks the runtime, through the loader library's entry point, for a browser
// environment; an empty path leaves that choice to the runtime. The answer
// comes later, through the message loop, to `Handler`. What the entry returns
// says only whether the request was taken. The folder texts and the options
// object handed to the entry stay alive until `Handler` has been called,
// however long the library takes, and whoever passed them.
HRESULT RequestEnvironment(PFN_CreateCoreWebView2EnvironmentWithOptions Entry,
                           const std::wstring& BrowserExecPath, const std::wstring& UserDataFolder,
                           const TEnvironmentSettings& Settings,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* Handler);

// The same, with the answer going to `Completed` of the link's target while it lives.
template <class T>
HRESULT RequestEnvironment(PFN_CreateCoreWebView2EnvironmentWithOptions Entry,
                           const std::wstring& BrowserExecPath, const std::wstring& UserDataFolder,
                           const TEnvironmentSettings& Settings, const TLifeLinkPtr<T>& Link,
                           void (T::*Completed)(HRESULT, ICoreWebView2Environment*))
{
    auto handler = MakeCompletionHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                         ICoreWebView2Environment*>(
        [Link, Completed](HRESULT ErrorCode, ICoreWebView2Environment* Environment) {
            if (T* target = Link->Target())
                (target->*Completed)(ErrorCode, Environment);
        });
    return RequestEnvironment(Entry, BrowserExecPath, UserDataFolder, Settings, handler.Get());
}

} // namespace wv
