#include "uWVEnvironmentOptions.h"

#include "uWVComObject.h"

#include <cstring>

namespace wv
{

namespace
{

// The runtime frees what the getters return, with CoTaskMemFree.
HRESULT CopyOut(const std::wstring& Value, LPWSTR* Out)
{
    if (!Out)
        return E_POINTER;
    size_t bytes = (Value.size() + 1) * sizeof(wchar_t);
    *Out = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
    if (!*Out)
        return E_OUTOFMEMORY;
    std::memcpy(*Out, Value.c_str(), bytes);
    return S_OK;
}

HRESULT CopyIn(LPCWSTR Value, std::wstring& Field)
{
    try
    {
        Field = Value ? Value : L"";
        return S_OK;
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
}

class TEnvironmentOptions final : public TComObject<ICoreWebView2EnvironmentOptions>
{
public:
    explicit TEnvironmentOptions(const TEnvironmentSettings& Settings) : FSettings(Settings) {}

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* Value) override
    {
        return CopyOut(FSettings.AdditionalBrowserArguments, Value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR Value) override
    {
        return CopyIn(Value, FSettings.AdditionalBrowserArguments);
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* Value) override
    {
        return CopyOut(FSettings.Language, Value);
    }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR Value) override
    {
        return CopyIn(Value, FSettings.Language);
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* Value) override
    {
        return CopyOut(FSettings.TargetCompatibleBrowserVersion, Value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR Value) override
    {
        return CopyIn(Value, FSettings.TargetCompatibleBrowserVersion);
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* Allow) override
    {
        if (!Allow)
            return E_POINTER;
        *Allow = FSettings.AllowSingleSignOnUsingOSPrimaryAccount ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL Allow) override
    {
        FSettings.AllowSingleSignOnUsingOSPrimaryAccount = Allow != FALSE;
        return S_OK;
    }

private:
    TEnvironmentSettings FSettings;
};

// One request for an environment, as the loader library is handed it.
// Microsoft's loader, when the environment fails in its completion, asks the
// runtime again by itself with the very folder texts and options object it was
// given, whether or not their owner still lives: they stay here, in the
// handler the loader holds, until the host's own handler has been called.
class TEnvironmentRequest final
    : public TComObject<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>
{
public:
    TEnvironmentRequest(const std::wstring& BrowserExecPath, const std::wstring& UserDataFolder,
                        const TEnvironmentSettings& Settings,
                        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* Host)
        : FBrowserExecPath(BrowserExecPath), FUserDataFolder(UserDataFolder),
          FOptions(MakeEnvironmentOptions(Settings)), FHost(Host)
    {
    }

    // An empty path leaves that choice to the runtime.
    HRESULT Send(PFN_CreateCoreWebView2EnvironmentWithOptions Entry)
    {
        return Entry(NullIfEmpty(FBrowserExecPath), NullIfEmpty(FUserDataFolder), FOptions.Get(), this);
    }

    HRESULT STDMETHODCALLTYPE Invoke(HRESULT ErrorCode, ICoreWebView2Environment* Environment) override
    {
        // Once; the options go with the answer, the texts with this object.
        Microsoft::WRL::ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> host =
            std::move(FHost);
        if (host)
            host->Invoke(ErrorCode, Environment);
        FOptions.Reset();
        return S_OK;
    }

private:
    static const wchar_t* NullIfEmpty(const std::wstring& Text)
    {
        return Text.empty() ? nullptr : Text.c_str();
    }

    const std::wstring FBrowserExecPath;
    const std::wstring FUserDataFolder;
    Microsoft::WRL::ComPtr<ICoreWebView2EnvironmentOptions> FOptions;
    Microsoft::WRL::ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> FHost;
};

} // namespace

Microsoft::WRL::ComPtr<ICoreWebView2EnvironmentOptions> MakeEnvironmentOptions(
    const TEnvironmentSettings& Settings)
{
    return MakeComObject<TEnvironmentOptions>(Settings);
}

HRESULT RequestEnvironment(PFN_CreateCoreWebView2EnvironmentWithOptions Entry,
                           const std::wstring& BrowserExecPath, const std::wstring& UserDataFolder,
                           const TEnvironmentSettings& Settings,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* Handler)
{
    auto request = MakeComObject<TEnvironmentRequest>(BrowserExecPath, UserDataFolder, Settings, Handler);
    return request->Send(Entry);
}

} // namespace wv
