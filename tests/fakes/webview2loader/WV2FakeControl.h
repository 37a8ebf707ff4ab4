// The test double of WebView2Loader.dll: what tests can ask of it besides the
// loader's own exports. Tests find these functions with GetProcAddress on the
// loaded double (see tests/support/FakeRuntime.h), so the program's code never
// links against them.
//
// Scripting. The double reads its script when the environment is requested
// (CreateCoreWebView2EnvironmentWithOptions): first from WV2Fake_SetScript if
// a script was set that way, otherwise from the environment variable
// WV2FAKE_SCRIPT. A script is a list of key=value items separated by ';':
//
//   environment=ok | fail-now:HR | fail-late:HR      (HR in hex, 0x80004005)
//   controller=ok | fail-now:HR | fail-late:HR | null | twice
//        null : completes with S_OK and no controller
//        twice: completes with success a second time, one message later
//   environment-N=..., controller-N=...   the same for the N-th request only
//        (from 1, counted since the library was loaded, the numbers the
//        record gives); it wins over the item without a number for that one
//   webview=ok | fail        get_CoreWebView2 fails with E_FAIL
//   settings=ok | fail       get_Settings fails with E_FAIL
//   delay-ms=N               every completion waits N ms (a timer); default 0:
//                            posted, so it arrives on the next message dispatch
//   title=TEXT               the title every navigation ends with; default:
//                            "Test double: " followed by the URL
//   frames=N                 frame navigations completed after each navigation
//   link=URL                 where a link the page follows leads; default
//                            https://example.org/link
//   refuse-add=NAME[:HR]     add_NAME (DocumentTitleChanged, GotFocus, ... as in
//                            the record) returns HR, E_FAIL when not given, and
//                            keeps nothing; the other events are added as usual
//   record=PATH              append every record line to this file instead of
//                            keeping it for WV2Fake_Record, and a line
//                            "detach live=N" when the library is unloaded
//                            (N as WV2Fake_LiveObjects, once FreeLibrary has
//                            dropped the requests still pending)
//
// Record. One line per call that matters, in order, "\n"-terminated:
//   environment browser=<folder|(null)> userdata=<folder|(null)> options=<no|yes ...>
//        with options: "yes arguments=<text> language=<text> version=<text>
//        sso=<0|1>", the values the getters gave (a getter that failed: empty)
//   controller parent=<HWND as 8 hex digits> environment=<n> process=<n>
//        asked of the n-th environment requested, whose browser process is
//        the one numbered so (the first is 1, see below)
//   controller-done parent=<HWND> hr=<HR>
//   bounds parent=<HWND> <left>,<top>,<right>,<bottom>
//   visible parent=<HWND> <0|1>
//   focus parent=<HWND> reason=<n>
//   moved parent=<HWND>
//   navigate parent=<HWND> <url>
//   follow parent=<HWND> <url>        the page itself went there (a link)
//   add <EventName> parent=<HWND>     remove <EventName> parent=<HWND>
//   close parent=<HWND>
//   got-focus parent=<HWND>           lost-focus parent=<HWND>
//   accelerator parent=<HWND> kind=<n> vk=<2 hex> repeat=<0|1> handled=<0|1>
//   page-key parent=<HWND> vk=<2 hex> <down|up>
//   process-failed parent=<HWND> kind=<n>
//
// Threads. The COM objects live on the thread that requested the environment
// (the host's UI thread); every call comes from there, and completions and
// events arrive through that thread's message loop, never from inside the
// call that caused them. The view windows do not: like the windows of
// Microsoft's browser process, they are made and run by a thread of the
// double's own (one for every view), as WS_CHILD windows of the parent, so
// their messages never pass through the host's loop. The first view starts
// that thread; it runs while a view or an environment is left and holds a
// reference on the library meanwhile (a host that unloads the library while
// it holds a view keeps it loaded until the view and the environment go, or
// the process ends). Wine attaches a child's input queue to its parent's as
// Windows does, so GetFocus and GetKeyState on the host's thread see the
// view's focus and the modifiers held while it has it.
//
// Input, as the runtime documents it and the host sees it:
//   - The view's window takes the focus when clicked and answers
//     WM_MOUSEACTIVATE with MA_NOACTIVATE (and has WS_EX_NOPARENTNOTIFY), so
//     the host learns of a click only through GotFocus. GotFocus and LostFocus
//     (controller, one ICoreWebView2FocusChangedEventHandler) are posted when
//     the window gets or loses the keyboard focus; MoveFocus focuses it.
//   - Keys with the focus in the view: every key down or up that counts as an
//     accelerator (Ctrl or Alt held, or a key that maps to no character; Shift
//     alone never, Escape always) raises AcceleratorKeyPressed on the host's
//     thread while the key waits on the view thread. Handled set: the key goes
//     no further ("accelerator ... handled=1", no "page-key"); otherwise the
//     page takes it. Every key the page takes, accelerator or not, gives a
//     "page-key" line. kind is the KEY_EVENT_KIND (0 down, 1 up, 2 system down,
//     3 system up: with Alt); repeat=1 for an autorepeat (a down with
//     WasKeyDown; every up has WasKeyDown set and says repeat=0). A host
//     that does not answer within 5 s, or whose thread's queue is gone,
//     leaves the key to the page; stopping the view thread ends the wait.
//
// Processes that end (ProcessFailed on ICoreWebView2, kind as
// COREWEBVIEW2_PROCESS_FAILED_KIND), scripted by the control functions below
// or by these registered window messages, which anyone may post to a view's
// window (a test in another process, say): RegisterWindowMessageW(
// L"WV2FakeFailBrowserProcess") and RegisterWindowMessageW(
// L"WV2FakeFailRenderProcess"); wParam and lParam are ignored.
//   - The browser process (kind 0): one for every environment and view of the
//     double. Every usable view dies at once: its window goes, and every call
//     on its controller and web view fails with 0x8007139F except Close, which
//     still works (S_OK, a "close" line, the handlers let go of). ProcessFailed
//     is then posted to each, for the handlers registered at that moment: it
//     reaches them even if the host closes the view or removes them before it
//     arrives. The environments made before are dead:
//     CreateCoreWebView2Controller fails at once with 0x80010108
//     (RPC_E_DISCONNECTED, what COM callers of a dead process meet), and a
//     controller request still pending completes with 0x8007139F
//     (HRESULT_FROM_WIN32(ERROR_INVALID_STATE), the runtime's answer), after
//     the ProcessFailed of every view the end took. The next environment
//     requested starts a new browser process, numbered one more, which can
//     end in turn, as often as a test likes.
//   - The render process of one view (kind 1): ProcessFailed, then the error
//     page: DocumentTitleChanged to "Test double: error page (render process
//     exited)" and a NavigationCompleted with IsSuccess FALSE, each posted; the
//     view keeps working (the source stays the page's address).
//
// The page's own navigation: WV2Fake_FollowLink, or RegisterWindowMessageW(
// L"WV2FakeFollowLink") posted to the view's window, has the page follow a
// link to the script's link=URL: a "follow" line, then the page loads as for
// Navigate (source, title, NavigationCompleted, frames).
//
// What the lines above leave open, as the double does it:
//   runtime-version=TEXT     what GetAvailableCoreWebView2BrowserVersionString
//                            and get_BrowserVersionString report; default
//                            120.0.2210.91 (the version scripts/lib.sh registers)
//   WV2Fake_SetScript(nullptr) forgets a script set before: WV2FAKE_SCRIPT again.
//   A script set after the environment was requested applies from the next
//   controller request on; views made before keep the one they were made with.
//   Record: HWNDs are 8 upper-case hex digits, HRs "0x" and 8 upper-case hex
//   digits (hr=0x00000000, hr=0x80004004 for E_ABORT); the file is UTF-8.
//   "close" is recorded when the host calls Close; the final release of a
//   controller it never closed closes the view without a line.
//   controller=twice keeps the request pending until the second completion.
//   The view's window: a child of the parent, class "WV2FakeView", window text
//   the document title; it paints "WebView2 test double", the URL and the
//   title on white. "got-focus"/"lost-focus" are recorded when the event is
//   raised on the host's thread (handlers or not), "page-key" on the view
//   thread as the page takes the key; none is raised for a closed or dead view.
//   After Close (or that final release) the view's methods fail with
//   0x8007139F (ERROR_INVALID_STATE) and the control functions no longer find
//   it; remove_* with a token it does not know returns E_INVALIDARG.
#pragma once
#include <windows.h>

extern "C"
{
    typedef void(__cdecl* WV2Fake_SetScript_t)(const wchar_t* script);
    // The whole record so far; valid until the next call into the double.
    typedef const wchar_t*(__cdecl* WV2Fake_Record_t)();
    typedef void(__cdecl* WV2Fake_ClearRecord_t)();
    // Objects of the double still alive (environment, controllers, web views,
    // settings, event args) plus references it still holds on the host's handlers.
    typedef long(__cdecl* WV2Fake_LiveObjects_t)();
    // Requests (environment, controllers) whose completion has not been delivered.
    typedef int(__cdecl* WV2Fake_PendingRequests_t)();
    // Acting as the page hosted in the view whose parent window is `parent`; each
    // returns FALSE when no such view exists. The events are posted.
    typedef BOOL(__cdecl* WV2Fake_SetDocumentTitle_t)(HWND parent, const wchar_t* title);
    typedef BOOL(__cdecl* WV2Fake_CompleteFrameNavigation_t)(HWND parent);
    typedef BOOL(__cdecl* WV2Fake_CompleteNavigation_t)(HWND parent);
    // State of the view whose parent window is `parent`; -1 / FALSE when none.
    typedef int(__cdecl* WV2Fake_MoveNotifications_t)(HWND parent);
    typedef BOOL(__cdecl* WV2Fake_GetBounds_t)(HWND parent, RECT* bounds);
    typedef int(__cdecl* WV2Fake_IsVisible_t)(HWND parent);
    // The view's window (a window of the double's view thread), or null.
    typedef HWND(__cdecl* WV2Fake_ViewWindow_t)(HWND parent);
    // Ends the browser process: every usable view dies; FALSE when none runs
    // (no environment of it is alive and no view).
    typedef BOOL(__cdecl* WV2Fake_FailBrowserProcess_t)();
    // Ends the render process of that view; FALSE when there is no usable view.
    typedef BOOL(__cdecl* WV2Fake_FailRenderProcess_t)(HWND parent);
    // The page of that view follows a link (see "follow" above); FALSE when
    // there is no usable view.
    typedef BOOL(__cdecl* WV2Fake_FollowLink_t)(HWND parent);
}
