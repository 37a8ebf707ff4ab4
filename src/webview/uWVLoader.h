// The process-wide WebView2 loader: decides at start-up whether the WebView2
// Runtime can be used, loads WebView2Loader.dll and creates the one browser
// environment that every browser of the program shares.
#pragma once
#include "WebView2.h"
#include "uWVEnvironmentOptions.h"
#include "uWVVersion.h"

#include "Classes.h"
#include "Units.h"

#include <wrl/client.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wv
{

// The oldest WebView2Loader.dll accepted. WebView2.h declares the interfaces of
// the release SDK line 1.0; the loader of SDK 1.0.1020.30 is the one those
// declarations were checked against, and the pre-release 0.9 loaders hand out
// objects with other IIDs and shorter vtables, so they must never be loaded.
inline constexpr TVersionNumber MinimumLoaderVersion{1, 0, 1020, 30};

// The runtime the layer targets: the one Microsoft names for full use of SDK
// 1.0.1020.30. An older installed runtime still starts (from 86.0.616 it can
// host a web view); the loader only adds a warning entry to its log. It is also
// the default TargetCompatibleBrowserVersion of the environment options.
inline constexpr TVersionNumber TargetRuntimeVersion{95, 0, 1020, 30};

inline constexpr wchar_t LoaderLibraryName[] = L"WebView2Loader.dll";

// A reference-counted callable: whoever binds it keeps a reference, and the
// loader keeps another until it is destroyed.
using TLoaderNotifyEvent = std::shared_ptr<const std::function<void(vcl::TObject* Sender)>>;
// The answer to a renewal of the shared environment: S_OK, or the runtime's error.
using TOnEnvironmentRenewedEvent = vcl::TMethod<void(vcl::TObject* Sender, HRESULT aResult)>;

class TLibrary;
class TWVBrowser;
template <class T>
class TLifeLink;

class TWVLoader : public vcl::TComponent
{
public:
    explicit TWVLoader(vcl::TComponent* AOwner);
    ~TWVLoader() override;

    // Runs the synchronous steps of the start, stopping at the first failure:
    // runtime installed, loader library usable, library loaded, environment
    // requested. Returns true when the environment request is pending. A
    // failure puts the loader in its error state, logs the failure and (with
    // ShowMessageDlg) shows the whole log in a message box before returning.
    // Runs once; later calls do nothing and report the state.
    bool StartWebView2();

    // Settings, read by StartWebView2.
    const std::wstring& UserDataFolder() const { return FUserDataFolder; }
    void SetUserDataFolder(std::wstring Value) { FUserDataFolder = std::move(Value); }
    bool ShowMessageDlg() const { return FShowMessageDlg; }
    void SetShowMessageDlg(bool Value) { FShowMessageDlg = Value; }
    // The runtime's registration and the loader library's file are checked before loading.
    bool CheckFiles() const { return FCheckFiles; }
    void SetCheckFiles(bool Value) { FCheckFiles = Value; }
    // The executable's folder is the current directory during the checks and the load.
    bool SetCurrentDir() const { return FSetCurrentDir; }
    void SetSetCurrentDir(bool Value) { FSetCurrentDir = Value; }
    // Empty: WebView2Loader.dll in the executable's folder; otherwise the library file to use.
    const std::wstring& LoaderDllPath() const { return FLoaderDllPath; }
    void SetLoaderDllPath(std::wstring Value) { FLoaderDllPath = std::move(Value); }
    // Empty: the installed (Evergreen) runtime; otherwise a fixed-version runtime's folder.
    const std::wstring& BrowserExecPath() const { return FBrowserExecPath; }
    void SetBrowserExecPath(std::wstring Value) { FBrowserExecPath = std::move(Value); }
    // Off: the thread is expected to be a single-threaded COM apartment already.
    bool InitCOMLibrary() const { return FInitCOMLibrary; }
    void SetInitCOMLibrary(bool Value) { FInitCOMLibrary = Value; }

    // The options of the shared environment.
    const std::wstring& AdditionalBrowserArguments() const { return FAdditionalBrowserArguments; }
    void SetAdditionalBrowserArguments(std::wstring Value) { FAdditionalBrowserArguments = std::move(Value); }
    const std::wstring& Language() const { return FLanguage; }
    void SetLanguage(std::wstring Value) { FLanguage = std::move(Value); }
    const std::wstring& TargetCompatibleBrowserVersion() const { return FTargetCompatibleBrowserVersion; }
    void SetTargetCompatibleBrowserVersion(std::wstring Value)
    {
        FTargetCompatibleBrowserVersion = std::move(Value);
    }
    bool AllowSingleSignOnUsingOSPrimaryAccount() const { return FAllowSingleSignOn; }
    void SetAllowSingleSignOnUsingOSPrimaryAccount(bool Value) { FAllowSingleSignOn = Value; }

    // Invoked at most once, from the message loop, once the environment exists
    // and Initialized is already true; never after a failure.
    TLoaderNotifyEvent OnEnvironmentCreated;

    // State. Both false while the environment is pending; never both true;
    // once true, each stays true.
    bool Initialized() const { return FState == TState::Initialized; }
    bool InitializationError() const { return FState == TState::Failed; }
    // The error log: every entry so far, in order, each followed by CR LF.
    const std::wstring& ErrorMessage() const { return FErrorMessage; }

    // The shared environment while Initialized, otherwise null. Once its
    // browser process has ended it is that process's (every request on it
    // fails) until a renewal replaces it.
    ICoreWebView2Environment* CoreWebView2Environment() const { return FEnvironment.Get(); }

    // Renewal. The browser process behind the shared environment has ended
    // and every web view of it with it. This asks the runtime, through the
    // library already loaded, for a new environment with the options and
    // user-data folder of the first request: a new browser process for a run
    // that had one, so none of the start's checks runs again. Initialized and
    // InitializationError keep their values throughout, whatever the answer,
    // and OnEnvironmentCreated is not invoked again. True while the request
    // is pending (a call meanwhile joins it); false when there is nothing to
    // renew (the environment does not exist yet, or the start failed) or the
    // runtime refused at once, which adds an entry to the error log.
    bool RenewEnvironment();
    bool RenewingEnvironment() const { return FRenewing; }
    // `Done` runs once, when the pending renewal is answered, before
    // OnEnvironmentRenewed; a waiter freed before then is forgotten, and a
    // second wait of the same waiter replaces its first. False, and nothing
    // kept, when no renewal is pending: the environment is as it will stay.
    bool WaitForRenewal(vcl::TComponent* Waiter, TOnEnvironmentRenewedEvent Done);
    // Runs inside the runtime's answer to a renewal, from the message loop
    // (post whatever opens a box): S_OK, and CoreWebView2Environment is the
    // new environment; otherwise the runtime's error, which the error log
    // also gets, and the ended one stays. A loader freed meanwhile calls
    // nobody.
    TOnEnvironmentRenewedEvent OnEnvironmentRenewed;

protected:
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    friend class TWVBrowser;
    enum class TState
    {
        NotStarted,
        Pending,
        Initialized,
        Failed
    };

    bool RunChecksAndLoad();
    void ShowErrorBox() const;
    bool CheckRuntime();
    bool CheckLibraryFile(const std::wstring& Path);
    bool LoadLibraryFile(const std::wstring& Path);
    bool InitializeCom();
    bool RequestEnvironment();
    void EnvironmentCompleted(HRESULT ErrorCode, ICoreWebView2Environment* Environment);
    void RenewalCompleted(HRESULT ErrorCode, ICoreWebView2Environment* Environment);
    void TellWaiters(HRESULT Result);
    std::wstring LibraryPath() const;

    void AddEntry(const std::wstring& Entry);
    bool FailStart(const std::wstring& Entry);
    void EnterErrorState(const std::wstring& Entry);

    // Used by browsers: the loaded library and its environment entry point.
    const std::shared_ptr<TLibrary>& Library() const { return FLibrary; }
    PFN_CreateCoreWebView2EnvironmentWithOptions CreateEnvironmentEntry() const { return FCreateEnvironment; }

    std::wstring FUserDataFolder;
    bool FShowMessageDlg = true;
    bool FCheckFiles = true;
    bool FSetCurrentDir = true;
    std::wstring FLoaderDllPath;
    std::wstring FBrowserExecPath;
    bool FInitCOMLibrary = false;
    std::wstring FAdditionalBrowserArguments;
    std::wstring FLanguage;
    std::wstring FTargetCompatibleBrowserVersion;
    bool FAllowSingleSignOn = false;

    // What the first request handed the runtime, for every renewal.
    struct TRequest
    {
        std::wstring BrowserExecPath;
        std::wstring UserDataFolder;
        TEnvironmentSettings Settings;
    };
    struct TWaiter
    {
        vcl::TComponent* Component;
        TOnEnvironmentRenewedEvent Done;
    };

    TState FState = TState::NotStarted;
    TRequest FRequest;
    bool FRenewing = false;
    std::vector<TWaiter> FWaiters;
    std::wstring FErrorMessage;
    bool FComInitialized = false;
    // The library first: members go in reverse order, so the environment is
    // released before the library can be freed.
    std::shared_ptr<TLibrary> FLibrary;
    PFN_CreateCoreWebView2EnvironmentWithOptions FCreateEnvironment = nullptr;
    Microsoft::WRL::ComPtr<ICoreWebView2Environment> FEnvironment;
    std::shared_ptr<TLifeLink<TWVLoader>> FLink;
};

// The process-wide loader, or null before the program's start-up has made one.
TWVLoader* GlobalWebView2Loader();
// Makes `ALoader` the process-wide loader; the layer owns it from then on and
// frees it in the end section of this unit.
void SetGlobalWebView2Loader(std::unique_ptr<TWVLoader> ALoader);

// Start-up and end sections of the unit; the end section frees the process-wide loader.
extern const vcl::TUnit uWVLoaderUnit;

} // namespace wv
