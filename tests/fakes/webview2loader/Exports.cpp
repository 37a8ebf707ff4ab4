// The loader's four exports (stdcall, undecorated through WebView2Loader.def)
// and the control functions of WV2FakeControl.h (cdecl).
#include "ComSupport.h"
#include "Dispatcher.h"
#include "Environment.h"
#include "Record.h"
#include "Script.h"
#include "StackBytes.h"
#include "VersionCompare.h"
#include "View.h"
#include "ViewThread.h"
#include "WV2FakeControl.h"
#include "Win32Scope.h"

#include <type_traits>

// Forms the library's outer surface: the loader functions a host calls, the control functions a
// test calls, and the library's entry point. Most calls go through Guarded, which turns an
// exception into a failure value. Control functions that act on one view look it up by its parent
// window on each call and keep no pointer to it. Those that raise events report only that the work
// was accepted, because the events come later from the host's message loop. DllMain sets the
// record file at load and takes down windows and window classes at unload.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace wv2fake
{

HINSTANCE ThisModule() noexcept
{
    // The linker places __ImageBase at the start of the image, so its address is the module handle
    // of this library, whichever program loaded it.
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

namespace
{
// Nothing thrown in the double may reach the host.
template <class R, class F>
R Guarded(R failed, F&& call) noexcept
{
    // The function is noexcept, so an exception that got past this block would end the process. R
    // comes from the first argument, and the result of the lambda is converted to it.
    try
    {
        return call();
    }
    catch (...)
    {
        return failed;
    }
}

template <class F>
void Guarded(F&& call) noexcept
{
    // For calls with no result to report: an exception is dropped and the caller goes on as if the
    // call had returned.
    try
    {
        call();
    }
    catch (...)
    {
    }
}
} // namespace

} // namespace wv2fake

using namespace wv2fake;

STDAPI CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    wv2::ICoreWebView2EnvironmentOptions* environmentOptions,
    wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler)
{
    // The return value covers only the request itself. The environment, or a late failure, reaches
    // the host through the completion handler.
    return Guarded(E_UNEXPECTED, [&] {
        return RequestEnvironment(browserExecutableFolder, userDataFolder, environmentOptions,
                                  environmentCreatedHandler);
    });
}

STDAPI CreateCoreWebView2Environment(
    wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler)
{
    // Null folder and options stand for the defaults, so both exports take the same path and count
    // as the same kind of request.
    return CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, environmentCreatedHandler);
}

// The double stands for one installed runtime, wherever the host looks.
STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR /*browserExecutableFolder*/, LPWSTR* versionInfo)
{
    // The script is read again on each call, so a runtime-version set by a test applies from the
    // next call on.
    return Guarded(E_UNEXPECTED, [&] { return CopyToCaller(CurrentScript().runtimeVersion, versionInfo); });
}

STDAPI CompareBrowserVersions(PCWSTR version1, PCWSTR version2, int* result)
{
    return Guarded(E_UNEXPECTED, [&] {
        if (!version1 || !version2 || !result)
            return E_INVALIDARG;
        // The result is written only when both strings parse; otherwise the caller's variable
        // keeps its value. "120.0.2210.91 beta" against "120.0.2210.100" gives -1, since 91 is
        // less than 100 as a number although it sorts after it as text.
        const auto left = ParseVersion(version1);
        const auto right = ParseVersion(version2);
        if (!left || !right)
            return E_INVALIDARG;
        *result = CompareVersions(*left, *right);
        return S_OK;
    });
}

#if defined(_M_IX86) || defined(__i386__)
// Under stdcall the callee removes the arguments, so a parameter more or less than the host
// expects would shift its stack pointer. Four pointers of 4 bytes make the 16 here.
static_assert(StackBytes<decltype(&CreateCoreWebView2EnvironmentWithOptions)>::value == 16);
static_assert(StackBytes<decltype(&CreateCoreWebView2Environment)>::value == 4);
static_assert(StackBytes<decltype(&GetAvailableCoreWebView2BrowserVersionString)>::value == 8);
static_assert(StackBytes<decltype(&CompareBrowserVersions)>::value == 12);
#endif

extern "C" void __cdecl WV2Fake_SetScript(const wchar_t* script)
{
    // Should copying the new text throw, the earlier script stays in force and its generation
    // number does not move.
    Guarded([&] { SetScript(script); });
}

extern "C" const wchar_t* __cdecl WV2Fake_Record()
{
    // The pointer leads into a buffer that the next call of this function overwrites, so a caller
    // that needs the text longer must copy it. WV2Fake_ClearRecord leaves the buffer as it is.
    return RecordText();
}

extern "C" void __cdecl WV2Fake_ClearRecord()
{
    ClearRecord();
}

extern "C" long __cdecl WV2Fake_LiveObjects()
{
    return LiveCount();
}

extern "C" int __cdecl WV2Fake_PendingRequests()
{
    return PendingCount();
}

extern "C" BOOL __cdecl WV2Fake_SetDocumentTitle(HWND parent, const wchar_t* title)
{
    // TRUE means the change was posted. The title and its event follow when the host's thread
    // handles its messages, so a test must run the loop before it looks for them.
    return Guarded(FALSE, [&] {
        View* view = View::Find(parent);
        return view && title && view->PostTitleChange(title) ? TRUE : FALSE;
    });
}

extern "C" BOOL __cdecl WV2Fake_CompleteFrameNavigation(HWND parent)
{
    return Guarded(FALSE, [&] {
        View* view = View::Find(parent);
        return view && view->PostNavigationCompleted(Event::FrameNavigationCompleted) ? TRUE : FALSE;
    });
}

extern "C" BOOL __cdecl WV2Fake_CompleteNavigation(HWND parent)
{
    return Guarded(FALSE, [&] {
        View* view = View::Find(parent);
        return view && view->PostNavigationCompleted(Event::NavigationCompleted) ? TRUE : FALSE;
    });
}

extern "C" int __cdecl WV2Fake_MoveNotifications(HWND parent)
{
    const View* view = View::Find(parent);
    // -1 says that no open view has this parent, which keeps it apart from a view that was told of
    // no move.
    return view ? view->MoveNotifications() : -1;
}

extern "C" BOOL __cdecl WV2Fake_GetBounds(HWND parent, RECT* bounds)
{
    const View* view = View::Find(parent);
    // On FALSE the caller's rectangle is left untouched.
    if (!view || !bounds)
        return FALSE;
    *bounds = view->Bounds();
    return TRUE;
}

extern "C" int __cdecl WV2Fake_IsVisible(HWND parent)
{
    const View* view = View::Find(parent);
    // Three answers: 1 visible, 0 hidden, -1 no open view under this parent.
    return view ? (view->Visible() ? 1 : 0) : -1;
}

extern "C" HWND __cdecl WV2Fake_ViewWindow(HWND parent)
{
    const View* view = View::Find(parent);
    return view ? view->Window() : nullptr;
}

extern "C" BOOL __cdecl WV2Fake_FailBrowserProcess()
{
    return Guarded(FALSE, [] { return EndBrowserProcess() ? TRUE : FALSE; });
}

extern "C" BOOL __cdecl WV2Fake_FollowLink(HWND parent)
{
    // FALSE covers both a parent without a view and a view that can no longer load anything.
    return Guarded(FALSE, [&] {
        View* view = View::Find(parent);
        return view && view->FollowLink() ? TRUE : FALSE;
    });
}

extern "C" BOOL __cdecl WV2Fake_FailRenderProcess(HWND parent)
{
    return Guarded(FALSE, [&] {
        View* view = View::Find(parent);
        return view && view->FailRenderProcess() ? TRUE : FALSE;
    });
}

// The control functions have exactly the types tests cast GetProcAddress to.
static_assert(std::is_same_v<decltype(&WV2Fake_SetScript), WV2Fake_SetScript_t>);
static_assert(std::is_same_v<decltype(&WV2Fake_Record), WV2Fake_Record_t>);
static_assert(std::is_same_v<decltype(&WV2Fake_ClearRecord), WV2Fake_ClearRecord_t>);
static_assert(std::is_same_v<decltype(&WV2Fake_LiveObjects), WV2Fake_LiveObjects_t>);
static_assert(std::is_same_v<decltype(&WV2Fake_PendingRequests), WV2Fake_PendingRequests_t>);
static_assert(std::is_same_v<decltype(&WV2Fake_SetDocumentTitle), WV2Fake_SetDocumentTitle_t>);
static_assert(std::is_same_v<decltype(&WV2Fake_CompleteFrameNavigation), WV2Fake_CompleteFrameNavigation_t>);
static_assert(std::is_same_v<decltype(&WV2Fake_CompleteNavigation), WV2Fake_CompleteNavigation_t>);
static_assert(std::is_same_v<decltype(&WV2Fake_MoveNotifications), WV2Fake_MoveNotifications_t>);
static_assert(std::is_same_v<decltype(&WV2Fake_GetBounds), WV2Fake_GetBounds_t>);
static_assert(std::is_same_v<decltype(&WV2Fake_IsVisible), WV2Fake_IsVisible_t>);
static_assert(std::is_same_v<decltype(&WV2Fake_ViewWindow), WV2Fake_ViewWindow_t>);
static_assert(std::is_same_v<decltype(&WV2Fake_FailBrowserProcess), WV2Fake_FailBrowserProcess_t>);
static_assert(std::is_same_v<decltype(&WV2Fake_FailRenderProcess), WV2Fake_FailRenderProcess_t>);
static_assert(std::is_same_v<decltype(&WV2Fake_FollowLink), WV2Fake_FollowLink_t>);

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    // Thread attach and detach match neither branch and do nothing. Since exceptions are swallowed
    // and TRUE is returned regardless, trouble with the script or the record file cannot stop the
    // library from loading.
    Guarded([&] {
        if (reason == DLL_PROCESS_ATTACH)
        {
            // A record file named in WV2FAKE_SCRIPT gets the unload line even
            // when the host never asks for an environment.
            SetRecordFile(CurrentScript().recordPath);
        }
        else if (reason == DLL_PROCESS_DETACH)
        {
            // FreeLibrary (not the end of the process): the windows whose
            // procedures live in this library must go before the code does.
            // The view windows are gone already: while any lives, the view
            // thread's reference keeps the library loaded. A request still
            // pending goes with the dispatcher's window, and its reference on
            // the host's handler with it, before the count: the host had
            // no way to take that one back.
            if (!reserved)
                CloseDispatcherOfThisThread();
            // Written for FreeLibrary and for the end of the process alike, but only if a record
            // file is set. It has to follow the closing of the dispatcher, or objects held by
            // pending requests would be counted as live.
            RecordUnload(LiveCount());
            if (!reserved)
            {
                // Windows does not unregister a DLL's window classes when it unloads. A class left
                // behind would point at a window procedure that is no longer mapped, and a second
                // load could fail to register the name. At process exit this is skipped.
                ViewWindow::UnregisterViewClass();
                UnregisterViewThreadClass();
            }
        }
    });
    return TRUE;
}
