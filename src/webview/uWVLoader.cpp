/*
 * Takes the start through a chain of steps, each of which returns false once it has logged its
 * failure, and then holds the environment the runtime hands back. The runtime's answer arrives
 * separately in EnvironmentCompleted, and answers to later renewals in RenewalCompleted. FState
 * guards the order: a start runs only from NotStarted, its answer counts only in Pending, and a
 * renewal needs Initialized. Failures and warnings share one log, but only EnterErrorState also
 * changes the state. The process-wide instance lives in a slot that the unit's end section
 * empties.
 */
#include "uWVLoader.h"

#include "uWVComObject.h"
#include "uWVEnvironmentOptions.h"
#include "uWVLibraryFile.h"
#include "uWVRuntimeInfo.h"
#include "uWVSystem.h"

#include <objbase.h>

namespace wv
{

namespace
{

std::wstring DescribeUserDataFolder(const std::wstring& Folder)
{
    return L"User data folder: " + (Folder.empty() ? std::wstring(L"(the runtime's default)") : Folder) +
           L".";
}

} // namespace

TWVLoader::TWVLoader(vcl::TComponent* AOwner)
    : vcl::TComponent(AOwner), FTargetCompatibleBrowserVersion(TargetRuntimeVersion.ToString()),
      FLink(std::make_shared<TLifeLink<TWVLoader>>(this))
{
}

// The order matters. Cutting the link first keeps a pending answer from reaching a loader being
// destroyed. The environment is released while the library is still held, and COM is closed last,
// only if this loader opened it.
TWVLoader::~TWVLoader()
{
    FLink->Cut();
    FEnvironment.Reset();
    FCreateEnvironment = nullptr;
    FLibrary.reset();
    if (FComInitialized)
        ::CoUninitialize();
}

bool TWVLoader::StartWebView2()
{
    // A repeated call gives true in Pending and Initialized, false in Failed.
    if (FState != TState::NotStarted)
        return FState != TState::Failed;
    bool requested = RunChecksAndLoad() && InitializeCom() && RequestEnvironment();
    // The current directory is already restored here, also while the box is up.
    if (!requested && FState == TState::Failed && FShowMessageDlg)
        ShowErrorBox();
    // The state is read again because an answer arriving during the request may already have set
    // Failed.
    return requested && FState != TState::Failed;
}

bool TWVLoader::RunChecksAndLoad()
{
    TCurrentDirectorySwitch executableFolder(ExecutableFolder(), FSetCurrentDir);
    std::wstring path = LibraryPath();
    // The runtime is checked first, so if both are missing the log names only the runtime. With
    // FCheckFiles off, an unusable library shows up only when it is loaded.
    if (FCheckFiles && !(CheckRuntime() && CheckLibraryFile(path)))
        return false;
    return LoadLibraryFile(path);
}

std::wstring TWVLoader::LibraryPath() const
{
    // The name is appended without a separator, so ExecutableFolder must end in one.
    return FLoaderDllPath.empty() ? ExecutableFolder() + LoaderLibraryName : FullPathName(FLoaderDllPath);
}

bool TWVLoader::CheckRuntime()
{
    // A fixed folder is only checked for existence; its version is not compared, so it never
    // causes the warning below.
    if (!FBrowserExecPath.empty())
    {
        std::wstring folder = FullPathName(FBrowserExecPath);
        DWORD attributes = ::GetFileAttributesW(folder.c_str());
        // INVALID_FILE_ATTRIBUTES has all bits set and would pass the directory test, so it is
        // tested separately.
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return FailStart(L"The fixed-version WebView2 Runtime folder was not found: " + folder +
                             L". Install the runtime there, or leave the browser folder empty to use the "
                             L"installed WebView2 Runtime.");
        return true;
    }
    std::optional<TInstalledRuntime> runtime = FindInstalledRuntime();
    if (!runtime)
        return FailStart(
            L"The Microsoft Edge WebView2 Runtime is not installed: no version of it is registered "
            L"for this computer or this user. Install the WebView2 Runtime (Evergreen) from "
            L"Microsoft and start the program again.");
    if (runtime->Version < TargetRuntimeVersion)
        AddEntry(L"Warning: the installed WebView2 Runtime is version " + runtime->Version.ToString() +
                 L" (registered in " + runtime->Key + L"); this program is made for version " +
                 TargetRuntimeVersion.ToString() +
                 L" or later. Update the WebView2 Runtime if pages do not "
                 L"work as they should.");
    return true;
}

bool TWVLoader::CheckLibraryFile(const std::wstring& Path)
{
    std::wstring problem = LoaderLibraryFileProblem(Path, MinimumLoaderVersion);
    return problem.empty() || FailStart(problem);
}

bool TWVLoader::LoadLibraryFile(const std::wstring& Path)
{
    DWORD error = ERROR_SUCCESS;
    // Held in a local until the entry point is found, so a failure leaves both members unset.
    std::shared_ptr<TLibrary> library = TLibrary::Load(Path, error);
    if (!library)
        return FailStart(L"The WebView2 loader library could not be loaded: " + Path + L". " +
                         LastErrorText(error) + L".");
    auto entry = library->Entry<PFN_CreateCoreWebView2EnvironmentWithOptions>(
        CreateCoreWebView2EnvironmentWithOptionsName);
    if (!entry)
    {
        // Read before the message is built, since calls made for the text could overwrite the
        // thread's last error.
        error = ::GetLastError();
        return FailStart(L"The WebView2 loader library has no entry point "
                         L"CreateCoreWebView2EnvironmentWithOptions: " +
                         Path + L". " + LastErrorText(error) +
                         L". Replace it with the 32-bit WebView2Loader.dll of the WebView2 SDK.");
    }
    FLibrary = std::move(library);
    FCreateEnvironment = entry;
    return true;
}

bool TWVLoader::InitializeCom()
{
    if (!FInitCOMLibrary)
        return true;
    HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE, for a thread already initialized the same way, passes as success and also needs its
    // CoUninitialize. A thread already in the multithreaded apartment fails here.
    if (FAILED(result))
        return FailStart(L"COM could not be made ready for the WebView2 Runtime on this thread: " +
                         HResultText(result) + L".");
    FComInitialized = true;
    return true;
}

bool TWVLoader::RequestEnvironment()
{
    // Set before the call, because EnvironmentCompleted ignores an answer in any other state.
    FState = TState::Pending;
    // A copy of the settings, so setters called later do not change what a renewal asks for.
    FRequest = {
        FBrowserExecPath,
        FUserDataFolder,
        {FAdditionalBrowserArguments, FLanguage, FTargetCompatibleBrowserVersion, FAllowSingleSignOn}};
    HRESULT result =
        wv::RequestEnvironment(FCreateEnvironment, FRequest.BrowserExecPath, FRequest.UserDataFolder,
                               FRequest.Settings, FLink, &TWVLoader::EnvironmentCompleted);
    if (SUCCEEDED(result))
        return true;
    // If an answer has already settled the state, no second entry is logged.
    if (FState == TState::Pending)
        FailStart(L"The WebView2 Runtime refused to create the browser environment: " + HResultText(result) +
                  L". " + DescribeUserDataFolder(FUserDataFolder));
    return false;
}

void TWVLoader::EnvironmentCompleted(HRESULT ErrorCode, ICoreWebView2Environment* Environment)
{
    if (FState != TState::Pending)
        return;
    if (FAILED(ErrorCode))
        return EnterErrorState(L"The WebView2 Runtime could not create the browser environment: " +
                               HResultText(ErrorCode) + L". " + DescribeUserDataFolder(FUserDataFolder));
    // Success without an object counts as failure, so Initialized implies a non-null environment.
    if (!Environment)
        return EnterErrorState(
            L"The WebView2 Runtime reported the browser environment created but handed over "
            L"none. " +
            DescribeUserDataFolder(FUserDataFolder));
    FEnvironment = Environment;
    FState = TState::Initialized;
    // A copy: the callable stays alive even if the handler rebinds the event.
    TLoaderNotifyEvent handler = OnEnvironmentCreated;
    // Both the pointer and the function it holds may be empty.
    if (handler && *handler)
        (*handler)(this);
}

bool TWVLoader::RenewEnvironment()
{
    if (FState != TState::Initialized)
        return false;
    if (FRenewing)
        return true;
    // Set before the request, since RenewalCompleted drops an answer when no renewal is marked as
    // running.
    FRenewing = true;
    HRESULT result =
        wv::RequestEnvironment(FCreateEnvironment, FRequest.BrowserExecPath, FRequest.UserDataFolder,
                               FRequest.Settings, FLink, &TWVLoader::RenewalCompleted);
    if (SUCCEEDED(result))
        return true;
    // Nobody waits yet: the waits begin once this has returned true.
    FRenewing = false;
    AddEntry(L"The WebView2 Runtime refused to create a new browser environment after its browser process "
             L"ended: " +
             HResultText(result) + L". " + DescribeUserDataFolder(FRequest.UserDataFolder));
    return false;
}

void TWVLoader::RenewalCompleted(HRESULT ErrorCode, ICoreWebView2Environment* Environment)
{
    if (!FRenewing)
        return;
    // Cleared before anyone is told, so waiters and the event handler see the renewal as finished.
    FRenewing = false;
    // S_OK with a null environment becomes E_FAIL; a failing code passes through unchanged.
    HRESULT result = SUCCEEDED(ErrorCode) && !Environment ? E_FAIL : ErrorCode;
    if (SUCCEEDED(result))
        FEnvironment = Environment;
    else
        AddEntry(L"The WebView2 Runtime could not create a new browser environment after its browser "
                 L"process ended: " +
                 HResultText(result) + L". " + DescribeUserDataFolder(FRequest.UserDataFolder));
    TellWaiters(result);
    // A copy: the handler may rebind the event.
    TOnEnvironmentRenewedEvent handler = OnEnvironmentRenewed;
    if (handler)
        handler(this, result);
}

bool TWVLoader::WaitForRenewal(vcl::TComponent* Waiter, TOnEnvironmentRenewedEvent Done)
{
    if (!FRenewing || !Waiter)
        return false;
    for (TWaiter& waiter : FWaiters)
        if (waiter.Component == Waiter)
        {
            // The entry keeps its place in the queue; only its callback changes.
            waiter.Done = Done;
            return true;
        }
    FWaiters.push_back({Waiter, Done});
    // The list holds bare pointers. This makes the waiter's destruction reach Notification, which
    // removes its entry.
    FreeNotification(Waiter);
    return true;
}

void TWVLoader::TellWaiters(HRESULT Result)
{
    // One at a time from the list itself: a waiter's call may free another
    // waiter, whose free notification then takes it off the list.
    while (!FWaiters.empty())
    {
        // Copied and erased before the call, because the callback may change FWaiters and
        // invalidate a reference into it.
        TWaiter waiter = FWaiters.front();
        FWaiters.erase(FWaiters.begin());
        RemoveFreeNotification(waiter.Component);
        if (waiter.Done)
            waiter.Done(this, Result);
    }
}

void TWVLoader::Notification(vcl::TComponent* AComponent, vcl::TOperation Operation)
{
    vcl::TComponent::Notification(AComponent, Operation);
    if (Operation == vcl::opRemove)
        std::erase_if(FWaiters,
                      [AComponent](const TWaiter& waiter) { return waiter.Component == AComponent; });
}

void TWVLoader::AddEntry(const std::wstring& Entry)
{
    // Entries accumulate: "A." and then "B." give "A.\r\nB.\r\n".
    FErrorMessage += Entry + L"\r\n";
    DebugLine(Entry);
}

// Returns false every time, so a step can log its failure and leave in one statement.
bool TWVLoader::FailStart(const std::wstring& Entry)
{
    EnterErrorState(Entry);
    return false;
}

void TWVLoader::EnterErrorState(const std::wstring& Entry)
{
    AddEntry(Entry);
    FState = TState::Failed;
}

void TWVLoader::ShowErrorBox() const
{
    ::MessageBoxW(nullptr, FErrorMessage.c_str(), L"Error", MB_OK | MB_ICONERROR | MB_TOPMOST);
}

namespace
{

// A local static is created on first use, so the slot does not depend on the initialization order
// of other source files.
std::unique_ptr<TWVLoader>& GlobalLoaderSlot()
{
    static std::unique_ptr<TWVLoader> loader;
    return loader;
}

void InitializeLoaderUnit() {}

void FinalizeLoaderUnit()
{
    GlobalLoaderSlot().reset();
}

} // namespace

TWVLoader* GlobalWebView2Loader()
{
    return GlobalLoaderSlot().get();
}

void SetGlobalWebView2Loader(std::unique_ptr<TWVLoader> ALoader)
{
    // Destroys the loader held before, so pointers obtained earlier from GlobalWebView2Loader
    // become invalid. Passing null just empties the slot.
    GlobalLoaderSlot() = std::move(ALoader);
}

const vcl::TUnit uWVLoaderUnit{"uWVLoader", &InitializeLoaderUnit, &FinalizeLoaderUnit};

} // namespace wv
