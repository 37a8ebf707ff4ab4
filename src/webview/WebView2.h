// The part of the WebView2 Win32 COM interface this program calls, declared by
// hand for 32-bit hosts: fifteen interfaces of the release (1.0) SDK line and
// the exports of WebView2Loader.dll.
//
// A COM call goes through a vtable slot by number, so every interface lists
// every method in slot order, including the ones the program never calls. A
// slot out of place does not fail to compile: it calls the wrong method on a
// user's machine. The slot number is noted beside each method; the tests check
// the numbers again through the compiler's own vtable layout.
//
// The interfaces live in the global namespace, where the runtime's names are
// expected, and none declares a destructor (in the GCC ABI it would take slots).
#pragma once

#include <windows.h>
#include <ole2.h>
#include <eventtoken.h>

// Attaches an interface's IID so that __uuidof and ComPtr::As find it. MSVC takes
// the text form, MinGW the numbers; the tests compare both with the documented IIDs.
#if defined(_MSC_VER)
#define WV2_DECLARE_IID(Iface, Text, L, W1, W2, B1, B2, B3, B4, B5, B6, B7, B8)                              \
    struct __declspec(uuid(Text)) Iface
#else
// MinGW's macro specialises a template for the interface, so each use has to stand at global
// scope, after the interface is declared. Text is ignored in this branch, as the numbers are in
// the other, so both spellings must be changed together. The fourth group of the text supplies the
// first two bytes: "8C05" is written 0x8c, 0x05.
#define WV2_DECLARE_IID(Iface, Text, L, W1, W2, B1, B2, B3, B4, B5, B6, B7, B8)                              \
    __CRT_UUID_DECL(Iface, L, W1, W2, B1, B2, B3, B4, B5, B6, B7, B8)
#endif

// Under the 32-bit stdcall convention the called method removes its arguments from the stack: 4
// bytes of object pointer plus 8 of token make 12. A token of another size would leave the stack
// unbalanced after the call.
static_assert(sizeof(EventRegistrationToken) == 8, "remove_* takes the token by value: 8 bytes");
// A struct of two 32-bit halves would pass the size check above and still fail here, since it
// needs an alignment of only 4.
static_assert(alignof(EventRegistrationToken) == 8, "the token holds one 64-bit integer");
// With the object pointer, put_Bounds takes 4 + 16 = 20 bytes of arguments on a 32-bit host.
static_assert(sizeof(RECT) == 16, "put_Bounds takes the RECT by value: 16 bytes");
// The getters write a full 4-byte BOOL through their pointer, so a one-byte C++ bool can't stand
// in for it.
static_assert(sizeof(BOOL) == 4 && sizeof(HWND) == sizeof(void*), "Win32 types");

// Enums travel as 4-byte integers; only the values the program uses are named.
enum COREWEBVIEW2_MOVE_FOCUS_REASON : int
{
    // Passed to MoveFocus when the host itself hands the keyboard to the page, as opposed to the
    // user tabbing into it.
    COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
};

// The type of a slot the program never calls: no value of it is read.
enum COREWEBVIEW2_WEB_ERROR_STATUS : int
{
};

// Gives slots 57 and 58 of ICoreWebView2 a parameter of the right width; the fixed int base makes
// even an enum without values 4 bytes wide.
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : int
{
};

// Needed in the same way by CapturePreview, slot 30 of ICoreWebView2.
enum COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT : int
{
};

// What kind of key message the page's window received; the SYSTEM kinds come with Alt held.
enum COREWEBVIEW2_KEY_EVENT_KIND : int
{
    // Presses are 0 and 2, releases 1 and 3. A handler that looks for shortcuts with and without
    // Alt has to accept both press kinds, since a key pressed with Alt held comes as 2 and not as
    // 0.
    COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN = 0,
    COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP = 1,
    COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN = 2,
    COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP = 3,
};

// Newer runtimes report further kinds (helper processes they restart themselves).
enum COREWEBVIEW2_PROCESS_FAILED_KIND : int
{
    // Treat these values as an open set: the int base can hold a number above 2, so a switch over
    // this type needs a branch for kinds that have no name here.
    COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
    COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
    // Unlike in the two cases above, the process is still running here and may yet answer again.
    COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
};

// The fields of the key message's LPARAM, unpacked.
struct COREWEBVIEW2_PHYSICAL_KEY_STATUS
{
    // Bits 0 to 15 of the LPARAM. For example, 0x401E0003 unpacks to a repeat count of 3, scan
    // code 0x1E and WasKeyDown set, with the other three flags clear.
    UINT32 RepeatCount;
    // Bits 16 to 23: the position of the key on the keyboard, which does not change with the
    // layout as the virtual key can.
    UINT32 ScanCode;
    // Bit 24, which tells apart keys that share a scan code, such as the right Ctrl from the left
    // one.
    BOOL IsExtendedKey;
    // Bit 29, set while Alt is held.
    BOOL IsMenuKeyDown;
    // Bit 30, the state before this message: on a press it tells auto-repeat (TRUE) from the first
    // stroke (FALSE), so a command that must run once per stroke can skip the repeats.
    BOOL WasKeyDown;
    // Bit 31, set for a release.
    BOOL IsKeyReleased;
};

// These hold through the ": int" on each enum; without it the compiler would choose the underlying
// type, and options such as GCC's -fshort-enums could make it narrower.
static_assert(sizeof(COREWEBVIEW2_MOVE_FOCUS_REASON) == 4 && sizeof(COREWEBVIEW2_WEB_ERROR_STATUS) == 4);
static_assert(sizeof(COREWEBVIEW2_KEY_EVENT_KIND) == 4 && sizeof(COREWEBVIEW2_PROCESS_FAILED_KIND) == 4);
// Six fields of 4 bytes, 6 * 4 = 24, with no padding. Were the struct smaller here than in the
// runtime, the runtime would write past the end of the caller's variable.
static_assert(sizeof(COREWEBVIEW2_PHYSICAL_KEY_STATUS) == 24, "written by the runtime through a pointer");

// Interfaces that only appear as parameter types of slots the program never calls.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
struct ICoreWebView2CapturePreviewCompletedHandler;
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler;
struct ICoreWebView2ContentLoadingEventHandler;
struct ICoreWebView2DevToolsProtocolEventReceiver;
struct ICoreWebView2ExecuteScriptCompletedHandler;
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2WindowCloseRequestedEventHandler;
struct ICoreWebView2ZoomFactorChangedEventHandler;

// Declared ahead because the interfaces refer to one another: the environment's first method takes
// the controller's handler, whose Invoke in turn names the controller, and both are defined
// further down. Only pointers to them are used, so the incomplete types are enough.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2AcceleratorKeyPressedEventHandler;
struct ICoreWebView2FocusChangedEventHandler;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2Environment;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2Settings;
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;

// Implemented by the host; the runtime calls the getters and frees their strings.
struct ICoreWebView2EnvironmentOptions : public IUnknown
{
    // IUnknown's QueryInterface, AddRef and Release fill slots 0 to 2, which is why the numbering
    // of every interface here starts at 3. With the 4-byte pointers of a 32-bit host, slot 3 lies
    // 12 bytes into the vtable. The text returned here must come from CoTaskMemAlloc, because the
    // runtime frees it with CoTaskMemFree; a pointer to a literal or to a member's buffer would
    // damage the heap.
    virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;           // 3
    virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;           // 4
    virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;                             // 5
    virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;                             // 6
    // Carries the version as text, so the same allocation rule holds as for the two string getters
    // above.
    virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;       // 7
    virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;       // 8
    // Answers through a BOOL, so unlike the string getters it leaves nothing for the runtime to
    // free.
    virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0; // 9
    virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;  // 10
};
WV2_DECLARE_IID(ICoreWebView2EnvironmentOptions, "2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5", 0x2fde08a8, 0x1e9a,
                0x4766, 0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5);

// Implemented by the host.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : public IUnknown
{
    // Look at errorCode before touching the pointer, which is of use only on success. The
    // reference belongs to the caller, so a host that keeps the environment after returning takes
    // its own with AddRef. The call arrives through the message loop of the thread that asked for
    // the environment: blocking that thread to wait for it, without pumping messages, would wait
    // forever.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode,
                                             ICoreWebView2Environment* createdEnvironment) = 0; // 3
};
WV2_DECLARE_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                "4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D", 0x4e8a3389, 0xc9d8, 0x4bd2, 0xb6, 0xb5, 0x12, 0x4f,
                0xee, 0x6c, 0xc1, 0x4d);

struct ICoreWebView2Environment : public IUnknown
{
    // Only starts the creation: a success code here means that the request was accepted, and the
    // controller or the real error comes later through the handler's Invoke.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) = 0;          // 4
    // The caller owns the string that comes back and frees it with CoTaskMemFree; the other string
    // getters that the runtime implements work alike.
    virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* versionInfo) = 0; // 5
    virtual HRESULT STDMETHODCALLTYPE
    add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler* eventHandler,
                                   EventRegistrationToken* token) = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE
    remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0; // 7
};
WV2_DECLARE_IID(ICoreWebView2Environment, "B96D755E-0319-4E92-A296-23436F46A1FC", 0xb96d755e, 0x0319, 0x4e92,
                0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc);

// Implemented by the host.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : public IUnknown
{
    // Messages go on being handled between the request and this call, so the window the controller
    // was meant for may have been closed by then. The handler has to find out whether its owner
    // still exists before using it.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode,
                                             ICoreWebView2Controller* createdController) = 0; // 3
};
WV2_DECLARE_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                "6C4819F3-C9B7-4260-8127-C9F5BDE7F68C", 0x6c4819f3, 0xc9b7, 0x4260, 0x81, 0x27, 0xc9, 0xf5,
                0xbd, 0xe7, 0xf6, 0x8c);

struct ICoreWebView2Controller : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* isVisible) = 0;     // 3
    // The browser does not work this out from the parent window, so a host that hides or minimises
    // the parent passes the change on here; otherwise the page goes on rendering as if it were
    // seen.
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;      // 4
    virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;           // 5
    // The edges are in the parent's client coordinates, and right and bottom are positions, not
    // sizes: a view of 800 by 600 below a bar 30 high is {0, 30, 800, 630}. The view does not
    // follow its parent's size, so the host sets the bounds again after each resize.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;            // 6 (by value)
    virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoomFactor) = 0; // 7
    virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoomFactor) = 0;  // 8
    virtual HRESULT STDMETHODCALLTYPE
    add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* eventHandler,
                          EventRegistrationToken* token) = 0;                                     // 9
    virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) = 0; // 10
    // Two arguments by value: with the object pointer that is 4 + 16 + 8 = 28 bytes on a 32-bit
    // host. One call changes both, where slots 6 and 8 would lay the page out twice.
    virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoomFactor) = 0; // 11
    // Giving the parent window the focus does not put the caret in the page; the host calls this
    // to pass the focus on.
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;       // 12
    virtual HRESULT STDMETHODCALLTYPE
    add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler* eventHandler,
                           EventRegistrationToken* token) = 0;                                     // 13
    virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) = 0; // 14
    // The focus inside a page lies on a window of the browser's, so the host's own window gets no
    // WM_SETFOCUS for a click in the page. This event is how the host learns of it, for example to
    // mark the form as active.
    virtual HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler* eventHandler,
                                                   EventRegistrationToken* token) = 0;   // 15
    virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) = 0; // 16
    virtual HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler* eventHandler,
                                                    EventRegistrationToken* token) = 0;   // 17
    virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) = 0; // 18
    // Keys typed in the page go to the browser's window and so bypass the host's message loop with
    // its accelerator tables. Shortcuts of the program that should work while the page has the
    // focus have to be caught through this event.
    virtual HRESULT STDMETHODCALLTYPE
    add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* eventHandler,
                              EventRegistrationToken* token) = 0;                                     // 19
    virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0; // 20
    virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parentWindow) = 0;                       // 21
    virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parentWindow) = 0;                        // 22
    // A child window gets no WM_MOVE when only its ancestor moves, yet the browser places pop-ups
    // by screen position. The host therefore has to pass such moves on; for MDI children the frame
    // announces them with CM_ANCESTORMOVED.
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;                        // 23
    // Shuts the view down at once, whatever references are still held; calls made on it afterwards
    // fail. Event handlers that refer to the host are let go with it, so call this before the
    // objects they use are destroyed.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                                    // 24
    // Leads from the window side (bounds, focus, keys) to the page side (navigation, title,
    // history). The pointer comes with a reference that the caller must release.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;             // 25
};
WV2_DECLARE_IID(ICoreWebView2Controller, "4D00C0D1-9434-4EB6-8078-8697A560334F", 0x4d00c0d1, 0x9434, 0x4eb6,
                0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f);

struct ICoreWebView2Settings : public IUnknown
{
    // Nine properties take two slots each, the getter on the odd number and the setter on the next
    // even one, from 3 and 4 up to 19 and 20. A setter called one slot off would run a getter with
    // a BOOL for its pointer.
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* isScriptEnabled) = 0;         // 3
    // A changed setting takes effect with the next navigation, not on the page already loaded, so
    // the settings belong between getting the view and the first Navigate.
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) = 0;          // 4
    virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* isWebMessageEnabled) = 0; // 5
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL isWebMessageEnabled) = 0;  // 6
    virtual HRESULT STDMETHODCALLTYPE
    get_AreDefaultScriptDialogsEnabled(BOOL* areDefaultScriptDialogsEnabled) = 0; // 7
    virtual HRESULT STDMETHODCALLTYPE
    put_AreDefaultScriptDialogsEnabled(BOOL areDefaultScriptDialogsEnabled) = 0;            // 8
    virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* isStatusBarEnabled) = 0; // 9
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL isStatusBarEnabled) = 0;  // 10
    virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* areDevToolsEnabled) = 0; // 11
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL areDevToolsEnabled) = 0;  // 12
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* enabled) = 0; // 13
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;  // 14
    virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* allowed) = 0;         // 15
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) = 0;          // 16
    virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* enabled) = 0;          // 17
    // Concerns only the user's zooming, by Ctrl with the wheel or the keys; the host can still set
    // the factor through the controller.
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;           // 18
    virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* enabled) = 0;     // 19
    // With FALSE a failed navigation leaves a blank page in place of the browser's own
    // explanation, so the host then has to report the error itself.
    virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL enabled) = 0;      // 20
};
WV2_DECLARE_IID(ICoreWebView2Settings, "E562E4F0-D7FA-43AC-8D71-C05150499F00", 0xe562e4f0, 0xd7fa, 0x43ac,
                0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00);

struct ICoreWebView2NavigationCompletedEventArgs : public IUnknown
{
    // The event also comes for navigations that failed, so its arrival alone does not mean that
    // the page is there. The BOOL tells the two apart, and slot 4 gives the reason for a failure.
    virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* isSuccess) = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE
    get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* webErrorStatus) = 0;        // 4
    // Writes 8 bytes, so the variable must be 64 bits wide on a 32-bit host too. The number ties
    // this completion to its own navigation when a second one was started before the first had
    // ended.
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigationId) = 0; // 5
};
WV2_DECLARE_IID(ICoreWebView2NavigationCompletedEventArgs, "30D68B7D-20D9-4752-A9CA-EC8448FBB5C1", 0x30d68b7d,
                0x20d9, 0x4752, 0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1);

// Implemented by the host; serves NavigationCompleted and FrameNavigationCompleted alike.
struct ICoreWebView2NavigationCompletedEventHandler : public IUnknown
{
    // Nothing in the arguments says whether the main page or a frame has finished. A host that
    // must tell them apart registers a separate handler object with slot 15 and with slot 19.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NavigationCompletedEventArgs* args) = 0; // 3
};
WV2_DECLARE_IID(ICoreWebView2NavigationCompletedEventHandler, "D33A35BF-1C49-4F98-93AB-006E0533FE1C",
                0xd33a35bf, 0x1c49, 0x4f98, 0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c);

// Implemented by the host; `args` carries nothing, the title is read from the sender.
struct ICoreWebView2DocumentTitleChangedEventHandler : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0; // 3
};
WV2_DECLARE_IID(ICoreWebView2DocumentTitleChangedEventHandler, "F5F2B923-953E-4042-9F95-F3A118E1AFD4",
                0xf5f2b923, 0x953e, 0x4042, 0x9f, 0x95, 0xf3, 0xa1, 0x18, 0xe1, 0xaf, 0xd4);

// Implemented by the host; serves GotFocus and LostFocus alike. `args` carries nothing.
struct ICoreWebView2FocusChangedEventHandler : public IUnknown
{
    // Neither parameter says whether the focus came or went, so each of the two events needs a
    // handler object that knows which one it was registered for.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Controller* sender, IUnknown* args) = 0; // 3
};
WV2_DECLARE_IID(ICoreWebView2FocusChangedEventHandler, "05EA24BD-6452-4926-9014-4B82B498135D", 0x05ea24bd,
                0x6452, 0x4926, 0x90, 0x14, 0x4b, 0x82, 0xb4, 0x98, 0x13, 0x5d);

struct ICoreWebView2AcceleratorKeyPressedEventArgs : public IUnknown
{
    // Read this first: the event comes for releases as well as presses, and a handler that ignores
    // the kind would run its command twice for one stroke.
    virtual HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* keyEventKind) = 0; // 3
    // The same VK_ code that a WM_KEYDOWN carries in its WPARAM, so it can be compared with the
    // host's shortcut table directly.
    virtual HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* virtualKey) = 0;                            // 4
    // The packed form of what slot 6 returns as separate fields; it suits a host that passes the
    // key on to a window as an ordinary message.
    virtual HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lParam) = 0;                             // 5
    virtual HRESULT STDMETHODCALLTYPE
    get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* physicalKeyStatus) = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;               // 7
    // TRUE keeps the key from the browser and the page. It has to be set before Invoke returns,
    // since the browser then goes on with whatever value it finds. Left FALSE, a shortcut known to
    // both sides would act in both.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;                // 8
};
WV2_DECLARE_IID(ICoreWebView2AcceleratorKeyPressedEventArgs, "9F760F8A-FB79-42BE-9990-7B56900FA9C7",
                0x9f760f8a, 0xfb79, 0x42be, 0x99, 0x90, 0x7b, 0x56, 0x90, 0x0f, 0xa9, 0xc7);

// Implemented by the host; the browser's input waits until Invoke returns.
struct ICoreWebView2AcceleratorKeyPressedEventHandler : public IUnknown
{
    // Because the browser's input stands still meanwhile, a command that takes long or opens a
    // modal dialog is better posted to the host's queue and run after the return.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Controller* sender,
                                             ICoreWebView2AcceleratorKeyPressedEventArgs* args) = 0; // 3
};
WV2_DECLARE_IID(ICoreWebView2AcceleratorKeyPressedEventHandler, "B29C7E28-FA79-41A8-8E44-65811C76DCB2",
                0xb29c7e28, 0xfa79, 0x41a8, 0x8e, 0x44, 0x65, 0x81, 0x1c, 0x76, 0xdc, 0xb2);

struct ICoreWebView2ProcessFailedEventArgs : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE
    get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* processFailedKind) = 0; // 3
};
WV2_DECLARE_IID(ICoreWebView2ProcessFailedEventArgs, "8155A9A4-1474-4A86-8CAE-151B0FA6B8CA", 0x8155a9a4,
                0x1474, 0x4a86, 0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca);

// Implemented by the host.
struct ICoreWebView2ProcessFailedEventHandler : public IUnknown
{
    // What the host can still do depends on the kind in `args`. After a renderer's exit the sender
    // is still usable and Reload can bring the page back; after the browser process itself has
    // gone, calls on the sender fail and the controller has to be created anew.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2ProcessFailedEventArgs* args) = 0; // 3
};
WV2_DECLARE_IID(ICoreWebView2ProcessFailedEventHandler, "79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1", 0x79e0aea4,
                0x990b, 0x42d9, 0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1);

struct ICoreWebView2 : public IUnknown
{
    // Returns an object with a reference for the caller to release. The settings belong to this
    // view, so every new view needs them set again.
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;                        // 4
    // Returns as soon as the navigation has been accepted; whether the page loaded is known only
    // at NavigationCompleted. The address needs its scheme, as a bare host name is refused as an
    // invalid argument.
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;                          // 5
    virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) = 0;          // 6
    virtual HRESULT STDMETHODCALLTYPE
    add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* eventHandler,
                           EventRegistrationToken* token) = 0;                                     // 7
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0; // 8
    virtual HRESULT STDMETHODCALLTYPE
    add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* eventHandler,
                       EventRegistrationToken* token) = 0;                                     // 9
    virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0; // 10
    virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler* eventHandler,
                                                        EventRegistrationToken* token) = 0;   // 11
    virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) = 0; // 12
    virtual HRESULT STDMETHODCALLTYPE
    add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler* eventHandler,
                       EventRegistrationToken* token) = 0;                                     // 13
    virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) = 0; // 14
    // The runtime takes its own reference to the handler, so the host may release its pointer
    // after the call. The handler then lives until it is removed or the view closes; one that
    // holds a counted reference to the view forms a cycle, which keeps both alive until then. The
    // token written here is the only key to slot 16.
    virtual HRESULT STDMETHODCALLTYPE
    add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* eventHandler,
                            EventRegistrationToken* token) = 0;                                     // 15
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0; // 16
    // Navigations inside a page's frames are reported through this event and slot 19, so a handler
    // on slots 7 and 15 alone hears only of the main page.
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
        ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;  // 17
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) = 0; // 18
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(
        ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token) = 0;  // 19
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken token) = 0; // 20
    virtual HRESULT STDMETHODCALLTYPE
    add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* eventHandler,
                            EventRegistrationToken* token) = 0;                                     // 21
    virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) = 0; // 22
    virtual HRESULT STDMETHODCALLTYPE
    add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* eventHandler,
                            EventRegistrationToken* token) = 0;                                     // 23
    virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) = 0; // 24
    // Without a handler here the host does not learn that the page's process has died and is left
    // with a view that no longer answers.
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* eventHandler,
                                                        EventRegistrationToken* token) = 0;   // 25
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0; // 26
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR javaScript,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;       // 27
    virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0; // 28
    // The script runs in another process, so its result comes only through the handler and not
    // with the return value.
    virtual HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR javaScript,
                  ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0; // 29
    virtual HRESULT STDMETHODCALLTYPE
    CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream* imageStream,
                   ICoreWebView2CapturePreviewCompletedHandler* handler) = 0;                 // 30
    // Also the way back after a renderer has exited, since it loads the current page in a new one.
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;                                           // 31
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;     // 32
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR webMessageAsString) = 0; // 33
    virtual HRESULT STDMETHODCALLTYPE
    add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                           EventRegistrationToken* token) = 0;                                     // 34
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0; // 35
    virtual HRESULT STDMETHODCALLTYPE
    CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR parametersAsJson,
                               ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) = 0; // 36
    // Identifies the browser's main process, which views sharing one user data folder have in
    // common; it is not the id of this page's renderer.
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) = 0;                        // 37
    // Reports the state at this moment only. Buttons that depend on it have to ask again when the
    // history changes, for instance once a navigation has completed.
    virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* canGoBack) = 0;                             // 38
    virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* canGoForward) = 0;                       // 39
    // Starts a navigation like any other, so the same completion events follow.
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;                                                   // 40
    virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;                                                // 41
    virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(
        LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver** receiver) = 0; // 42
    // Ends the loading in progress; a navigation stopped this way still counts as finished without
    // success.
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;                                      // 43
    virtual HRESULT STDMETHODCALLTYPE
    add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* eventHandler,
                           EventRegistrationToken* token) = 0;                                     // 44
    virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0; // 45
    // A page may change its title at any time after loading, so reading it once at
    // NavigationCompleted would miss later changes. The handler reads the new text through slot
    // 48.
    virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
        ICoreWebView2DocumentTitleChangedEventHandler* eventHandler, EventRegistrationToken* token) = 0; // 46
    virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) = 0;     // 47
    virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;                              // 48
    virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;          // 49
    virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;                      // 50
    virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;                                          // 51
    virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
        ICoreWebView2ContainsFullScreenElementChangedEventHandler* eventHandler,
        EventRegistrationToken* token) = 0; // 52
    virtual HRESULT STDMETHODCALLTYPE
    remove_ContainsFullScreenElementChanged(EventRegistrationToken token) = 0; // 53
    virtual HRESULT STDMETHODCALLTYPE
    get_ContainsFullScreenElement(BOOL* containsFullScreenElement) = 0; // 54
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0; // 55
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;     // 56
    // Slot 55 alone brings no events: requests are reported only where a filter added here matches
    // them, and slot 58 needs the same pair of arguments to take that filter away.
    virtual HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0; // 57
    virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0; // 58
    virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(
        ICoreWebView2WindowCloseRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0; // 59
    // The last slot, at byte 60 * 4 = 240 of a 32-bit vtable. A published COM interface does not
    // change, so newer abilities come as further interfaces asked for with QueryInterface, and
    // nothing may be appended here under the same IID.
    virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) = 0;     // 60
};
WV2_DECLARE_IID(ICoreWebView2, "76ECEACB-0462-4D94-AC83-423A6793775E", 0x76eceacb, 0x0462, 0x4d94, 0xac, 0x83,
                0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e);

// The exports of WebView2Loader.dll. The 32-bit library exports them undecorated,
// so GetProcAddress takes the plain names below.
extern "C"
{
    // The calling convention is part of the type: these are stdcall functions that remove their
    // own arguments, here 4 * 4 = 16 bytes, and a pointer type without it would unbalance the
    // stack. A null browser folder selects the installed runtime, and a null data folder a default
    // place beside the executable, which fails where the program may not write there.
    typedef HRESULT(STDAPICALLTYPE* PFN_CreateCoreWebView2EnvironmentWithOptions)(
        PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
        ICoreWebView2EnvironmentOptions* environmentOptions,
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);
    // The short form, equal to the one above with its first three arguments null.
    typedef HRESULT(STDAPICALLTYPE* PFN_CreateCoreWebView2Environment)(
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);
    // Fails when no runtime is installed, so it can serve as a test for one before any environment
    // is requested. The version string is the caller's to free with CoTaskMemFree.
    typedef HRESULT(STDAPICALLTYPE* PFN_GetAvailableCoreWebView2BrowserVersionString)(
        PCWSTR browserExecutableFolder, LPWSTR* versionInfo);
    // Sets the result to -1, 0 or 1 as version1 is older than, equal to or newer than version2.
    // The parts are compared as numbers: 100.0 ranks above 99.0, where a comparison of the texts
    // would put it below.
    typedef HRESULT(STDAPICALLTYPE* PFN_CompareBrowserVersions)(PCWSTR version1, PCWSTR version2,
                                                                int* result);
}

// Narrow characters, because GetProcAddress takes export names as char even in a Unicode program.
// The spelling has to match the export exactly, case included, or the lookup returns null.
inline constexpr char CreateCoreWebView2EnvironmentWithOptionsName[] =
    "CreateCoreWebView2EnvironmentWithOptions";
