// The double's own declarations of the WebView2 COM interfaces it implements
// or calls, written as C-style vtables: every slot is a named function pointer,
// so WebView2AbiChecks.cpp can check each slot's position and the bytes it pops
// at compile time. Deliberately independent of the program's header: a slot
// mistake on either side shows up as a failing test instead of two matching
// mistakes.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <oaidl.h>

namespace wv2
{

// 8 bytes, 8-aligned; remove_* takes it by value.
struct Token
{
    // Passed by value it takes two stack words in a 32-bit build, so a remove_* slot pops 4 bytes
    // for self and 8 for the token, 12 in all. Declared as a pointer it would pop 8 and leave the
    // caller's stack off by 4.
    INT64 value;
};

// The number after "reason=" in a "focus" line of the record is one of these, so reason=1 stands
// for Next. The fixed INT32 makes the argument 4 bytes wide.
enum class MoveFocusReason : INT32
{
    Programmatic = 0,
    Next = 1,
    Previous = 2,
};
// One value is named, but the underlying type matters more: get_WebErrorStatus writes through a
// pointer to this, and the host has set aside 4 bytes for it.
enum class WebErrorStatus : INT32
{
    Unknown = 0,
};
// KeyDown/KeyUp: WM_KEYDOWN/WM_KEYUP; the System kinds: WM_SYSKEYDOWN/WM_SYSKEYUP.
enum class KeyEventKind : INT32
{
    KeyDown = 0,
    KeyUp = 1,
    SystemKeyDown = 2,
    SystemKeyUp = 3,
};
// These are the numbers after "kind=" in a "process-failed" line. The ends that can be scripted,
// as WV2FakeControl.h lists them, use 0 and 1.
enum class ProcessFailedKind : INT32
{
    BrowserProcessExited = 0,
    RenderProcessExited = 1,
    RenderProcessUnresponsive = 2,
};

// The fields a key message packs into its LPARAM.
struct PhysicalKeyStatus
{
    // Bits 0 to 15. Pressing A on a US keyboard gives 0x001E0001: a count of 1, scan code 0x1E and
    // the four flags FALSE.
    UINT32 RepeatCount;
    // Bits 16 to 23, so (lParam >> 16) & 0xFF.
    UINT32 ScanCode;
    // Bit 24. The right arrow key arrives as 0x014D0001; without this flag its scan code 0x4D
    // would be the 6 of the numeric keypad.
    BOOL IsExtendedKey;
    // Bit 29, set while Alt is held.
    BOOL IsMenuKeyDown;
    // Bit 30. Holding A down repeats as 0x401E0001. It is also set on every release, so a repeat
    // can be told only together with the kind of the event.
    BOOL WasKeyDown;
    // Bit 31. Releasing A gives 0xC01E0001, which sets this and WasKeyDown.
    BOOL IsKeyReleased;
};
// Has no enumerators because no value of it is ever looked at. It still has to be a 4-byte type,
// or CapturePreview would pop the wrong number of bytes.
enum class CapturePreviewImageFormat : INT32
{
};
// Empty for the same reason: it only gives the two filter slots an argument of the right width.
enum class WebResourceContext : INT32
{
};

// A compile-time constant, so that Unknown::iid below can be one too. Being inline, it can sit in
// a header that several sources include.
inline constexpr GUID IID_Unknown{
    0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Interfaces the double only passes around; their slots are never called.
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;
struct ICoreWebView2ZoomFactorChangedEventHandler;
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2ContentLoadingEventHandler;
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
struct ICoreWebView2ExecuteScriptCompletedHandler;
struct ICoreWebView2CapturePreviewCompletedHandler;
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
struct ICoreWebView2DevToolsProtocolEventReceiver;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler;
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2WindowCloseRequestedEventHandler;

// Named ahead because the tables refer to interfaces defined further down, and each table's self
// parameter names the struct that follows it. Pointers to incomplete types are enough for that.
struct Unknown;
struct ICoreWebView2Environment;
struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
struct ICoreWebView2Controller;
struct ICoreWebView2;
struct ICoreWebView2Settings;
struct ICoreWebView2NavigationCompletedEventHandler;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2DocumentTitleChangedEventHandler;
struct ICoreWebView2FocusChangedEventHandler;
struct ICoreWebView2AcceleratorKeyPressedEventHandler;
struct ICoreWebView2AcceleratorKeyPressedEventArgs;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2ProcessFailedEventArgs;

// Every COM interface starts with these three slots in this order, so the macro has to come first
// in each table. It takes the interface as a parameter to give self its exact type. The last slot
// brings its own semicolon, which is why the uses have none. STDMETHODCALLTYPE is stdcall in
// 32-bit builds: the called function removes the arguments, so a wrong parameter list corrupts the
// caller's stack even if the function ignores its arguments.
#define WV2_UNKNOWN_SLOTS(Self)                                                                              \
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(Self * self, REFIID riid, void** object);                     \
    ULONG(STDMETHODCALLTYPE* AddRef)(Self * self);                                                           \
    ULONG(STDMETHODCALLTYPE* Release)(Self * self);

// Three slots and nothing more, the common beginning of all tables here.
struct UnknownVtbl
{
    WV2_UNKNOWN_SLOTS(Unknown)
};

// All interface structs below have this shape: Vtbl lets templates find the table type from the
// interface, iid identifies it, and lpVtbl is the only data.
struct Unknown
{
    using Vtbl = UnknownVtbl;
    // Static, so it takes no room in the object and lpVtbl stays at offset 0, where a COM caller
    // looks for the table.
    static constexpr GUID iid = IID_Unknown;
    const Vtbl* lpVtbl;
};

// Eight slots, 0 to 7. A caller compiled against another header knows nothing but the position, so
// slots the double does not need must still be declared to keep the later ones in place.
struct ICoreWebView2EnvironmentVtbl
{
    WV2_UNKNOWN_SLOTS(ICoreWebView2Environment)
    HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)
    (ICoreWebView2Environment* self, HWND parentWindow,
     ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);
    // Six arguments of 4 bytes each in a 32-bit build, 24 to pop. Here IStream and the response
    // are only pointers, so their types need not be known.
    HRESULT(STDMETHODCALLTYPE* CreateWebResourceResponse)
    (ICoreWebView2Environment* self, IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
     ICoreWebView2WebResourceResponse** response);
    HRESULT(STDMETHODCALLTYPE* get_BrowserVersionString)(ICoreWebView2Environment* self, LPWSTR* versionInfo);
    HRESULT(STDMETHODCALLTYPE* add_NewBrowserVersionAvailable)
    (ICoreWebView2Environment* self, ICoreWebView2NewBrowserVersionAvailableEventHandler* eventHandler,
     Token* token);
    // Pops 12 bytes like the add_ slot above it: self, handler and token pointer there, self and
    // an 8-byte token here. Swapping such a pair would leave the stack balanced, so only the
    // position can give the mistake away.
    HRESULT(STDMETHODCALLTYPE* remove_NewBrowserVersionAvailable)
    (ICoreWebView2Environment* self, Token token);
};

struct ICoreWebView2Environment
{
    using Vtbl = ICoreWebView2EnvironmentVtbl;
    // What a QueryInterface call names to get this interface. A wrong digit still compiles; it
    // shows when the other side asks with its own copy of the id and is turned down.
    static constexpr GUID iid{0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
    const Vtbl* lpVtbl;
};

// Implemented by the host; the double only calls the getters.
struct ICoreWebView2EnvironmentOptionsVtbl
{
    // The roles are reversed here: the table belongs to the host, and the double reaches a getter
    // as options->lpVtbl->get_Language(options, &value), passing the object explicitly as self.
    WV2_UNKNOWN_SLOTS(ICoreWebView2EnvironmentOptions)
    HRESULT(STDMETHODCALLTYPE* get_AdditionalBrowserArguments)
    (ICoreWebView2EnvironmentOptions* self, LPWSTR* value);
    // Setters take LPCWSTR and getters LPWSTR*, both one pointer wide, so each of the string slots
    // pops 8 bytes in a 32-bit build and a swapped pair goes unnoticed by a size check.
    HRESULT(STDMETHODCALLTYPE* put_AdditionalBrowserArguments)
    (ICoreWebView2EnvironmentOptions* self, LPCWSTR value);
    HRESULT(STDMETHODCALLTYPE* get_Language)(ICoreWebView2EnvironmentOptions* self, LPWSTR* value);
    HRESULT(STDMETHODCALLTYPE* put_Language)(ICoreWebView2EnvironmentOptions* self, LPCWSTR value);
    HRESULT(STDMETHODCALLTYPE* get_TargetCompatibleBrowserVersion)
    (ICoreWebView2EnvironmentOptions* self, LPWSTR* value);
    HRESULT(STDMETHODCALLTYPE* put_TargetCompatibleBrowserVersion)
    (ICoreWebView2EnvironmentOptions* self, LPCWSTR value);
    // A BOOL of 4 bytes, unlike the C++ bool, of which a getter would fill just one byte and leave
    // the rest of the host's variable undefined.
    HRESULT(STDMETHODCALLTYPE* get_AllowSingleSignOnUsingOSPrimaryAccount)
    (ICoreWebView2EnvironmentOptions* self, BOOL* allow);
    HRESULT(STDMETHODCALLTYPE* put_AllowSingleSignOnUsingOSPrimaryAccount)
    (ICoreWebView2EnvironmentOptions* self, BOOL allow);
};

struct ICoreWebView2EnvironmentOptions
{
    using Vtbl = ICoreWebView2EnvironmentOptionsVtbl;
    static constexpr GUID iid{0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
    const Vtbl* lpVtbl;
};

// Completion handlers have one slot of their own, Invoke, at index 3 behind the three of Unknown.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl
{
    WV2_UNKNOWN_SLOTS(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
    HRESULT(STDMETHODCALLTYPE* Invoke)
    (ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* self, HRESULT errorCode,
     ICoreWebView2Environment* createdEnvironment);
};

// Implemented by the host and called by the double, which has to hold a reference from the request
// until the completion is delivered.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler
{
    using Vtbl = ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl;
    static constexpr GUID iid{0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
    const Vtbl* lpVtbl;
};

// Success does not promise a controller: with controller=null the host gets S_OK and a null
// pointer, so both arguments have to be tested. With controller=twice Invoke runs a second time on
// the same handler.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl
{
    WV2_UNKNOWN_SLOTS(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
    HRESULT(STDMETHODCALLTYPE* Invoke)
    (ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* self, HRESULT errorCode,
     ICoreWebView2Controller* createdController);
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler
{
    using Vtbl = ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl;
    static constexpr GUID iid{0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
    const Vtbl* lpVtbl;
};

// Twenty-six slots, 0 to 25. Add, remove, get and put slots alternate here, and many of them pop
// the same number of bytes, so the order of these lines carries the meaning.
struct ICoreWebView2ControllerVtbl
{
    WV2_UNKNOWN_SLOTS(ICoreWebView2Controller)
    HRESULT(STDMETHODCALLTYPE* get_IsVisible)(ICoreWebView2Controller* self, BOOL* isVisible);
    // The flag itself, not a pointer to it as in the getter. Both are 4 bytes in a 32-bit build,
    // so calling the wrong one of the two would have the value 1 used as an address.
    HRESULT(STDMETHODCALLTYPE* put_IsVisible)(ICoreWebView2Controller* self, BOOL isVisible);
    HRESULT(STDMETHODCALLTYPE* get_Bounds)(ICoreWebView2Controller* self, RECT* bounds);
    // The rectangle is passed by value: 16 bytes plus 4 for self, 20 to pop in a 32-bit build. The
    // getter takes a pointer and pops 8.
    HRESULT(STDMETHODCALLTYPE* put_Bounds)(ICoreWebView2Controller* self, RECT bounds);
    HRESULT(STDMETHODCALLTYPE* get_ZoomFactor)(ICoreWebView2Controller* self, double* zoomFactor);
    // A double takes two stack words, so this pops 12 bytes in a 32-bit build.
    HRESULT(STDMETHODCALLTYPE* put_ZoomFactor)(ICoreWebView2Controller* self, double zoomFactor);
    HRESULT(STDMETHODCALLTYPE* add_ZoomFactorChanged)
    (ICoreWebView2Controller* self, ICoreWebView2ZoomFactorChangedEventHandler* eventHandler, Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_ZoomFactorChanged)(ICoreWebView2Controller* self, Token token);
    // The largest argument list of this table: 4 for self, 16 for the rectangle and 8 for the
    // factor make 28 bytes in a 32-bit build.
    HRESULT(STDMETHODCALLTYPE* SetBoundsAndZoomFactor)
    (ICoreWebView2Controller* self, RECT bounds, double zoomFactor);
    HRESULT(STDMETHODCALLTYPE* MoveFocus)(ICoreWebView2Controller* self, MoveFocusReason reason);
    HRESULT(STDMETHODCALLTYPE* add_MoveFocusRequested)
    (ICoreWebView2Controller* self, ICoreWebView2MoveFocusRequestedEventHandler* eventHandler, Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_MoveFocusRequested)(ICoreWebView2Controller* self, Token token);
    // Got and lost focus take the same handler type, so one host object may serve both. Invoke
    // does not say which of the two happened; a host that needs to know registers separate
    // handlers.
    HRESULT(STDMETHODCALLTYPE* add_GotFocus)
    (ICoreWebView2Controller* self, ICoreWebView2FocusChangedEventHandler* eventHandler, Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_GotFocus)(ICoreWebView2Controller* self, Token token);
    HRESULT(STDMETHODCALLTYPE* add_LostFocus)
    (ICoreWebView2Controller* self, ICoreWebView2FocusChangedEventHandler* eventHandler, Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_LostFocus)(ICoreWebView2Controller* self, Token token);
    HRESULT(STDMETHODCALLTYPE* add_AcceleratorKeyPressed)
    (ICoreWebView2Controller* self, ICoreWebView2AcceleratorKeyPressedEventHandler* eventHandler,
     Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_AcceleratorKeyPressed)(ICoreWebView2Controller* self, Token token);
    // Writes an HWND, whose size follows the build: 4 bytes in 32-bit, 8 in 64-bit.
    HRESULT(STDMETHODCALLTYPE* get_ParentWindow)(ICoreWebView2Controller* self, HWND* parentWindow);
    HRESULT(STDMETHODCALLTYPE* put_ParentWindow)(ICoreWebView2Controller* self, HWND parentWindow);
    // With no argument but self it pops 4 bytes, as does Close below.
    HRESULT(STDMETHODCALLTYPE* NotifyParentWindowPositionChanged)(ICoreWebView2Controller* self);
    HRESULT(STDMETHODCALLTYPE* Close)(ICoreWebView2Controller* self);
    // The last slot, index 25. The web view is an object of its own: the host gets a reference it
    // must release separately from the controller's.
    HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(ICoreWebView2Controller* self, ICoreWebView2** coreWebView2);
};

struct ICoreWebView2Controller
{
    using Vtbl = ICoreWebView2ControllerVtbl;
    static constexpr GUID iid{0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
    const Vtbl* lpVtbl;
};

// Sixty-one slots, 0 to 60. WebView::kVtbl fills them by name, and designated initializers must
// follow this order, so a slot moved here without moving it there stops the build.
struct ICoreWebView2Vtbl
{
    WV2_UNKNOWN_SLOTS(ICoreWebView2)
    HRESULT(STDMETHODCALLTYPE* get_Settings)(ICoreWebView2* self, ICoreWebView2Settings** settings);
    // Strings returned through LPWSTR* belong to the caller, who frees them with CoTaskMemFree;
    // this holds for get_DocumentTitle too.
    HRESULT(STDMETHODCALLTYPE* get_Source)(ICoreWebView2* self, LPWSTR* uri);
    HRESULT(STDMETHODCALLTYPE* Navigate)(ICoreWebView2* self, LPCWSTR uri);
    HRESULT(STDMETHODCALLTYPE* NavigateToString)(ICoreWebView2* self, LPCWSTR htmlContent);
    HRESULT(STDMETHODCALLTYPE* add_NavigationStarting)
    (ICoreWebView2* self, ICoreWebView2NavigationStartingEventHandler* eventHandler, Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_NavigationStarting)(ICoreWebView2* self, Token token);
    HRESULT(STDMETHODCALLTYPE* add_ContentLoading)
    (ICoreWebView2* self, ICoreWebView2ContentLoadingEventHandler* eventHandler, Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_ContentLoading)(ICoreWebView2* self, Token token);
    HRESULT(STDMETHODCALLTYPE* add_SourceChanged)
    (ICoreWebView2* self, ICoreWebView2SourceChangedEventHandler* eventHandler, Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_SourceChanged)(ICoreWebView2* self, Token token);
    HRESULT(STDMETHODCALLTYPE* add_HistoryChanged)
    (ICoreWebView2* self, ICoreWebView2HistoryChangedEventHandler* eventHandler, Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_HistoryChanged)(ICoreWebView2* self, Token token);
    // Index 15, byte offset 60 in a 32-bit build and 120 in a 64-bit one. The frame version at
    // index 19 takes the same handler type, so nothing but the position tells them apart.
    HRESULT(STDMETHODCALLTYPE* add_NavigationCompleted)
    (ICoreWebView2* self, ICoreWebView2NavigationCompletedEventHandler* eventHandler, Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_NavigationCompleted)(ICoreWebView2* self, Token token);
    HRESULT(STDMETHODCALLTYPE* add_FrameNavigationStarting)
    (ICoreWebView2* self, ICoreWebView2NavigationStartingEventHandler* eventHandler, Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_FrameNavigationStarting)(ICoreWebView2* self, Token token);
    HRESULT(STDMETHODCALLTYPE* add_FrameNavigationCompleted)
    (ICoreWebView2* self, ICoreWebView2NavigationCompletedEventHandler* eventHandler, Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_FrameNavigationCompleted)(ICoreWebView2* self, Token token);
    HRESULT(STDMETHODCALLTYPE* add_ScriptDialogOpening)
    (ICoreWebView2* self, ICoreWebView2ScriptDialogOpeningEventHandler* eventHandler, Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_ScriptDialogOpening)(ICoreWebView2* self, Token token);
    HRESULT(STDMETHODCALLTYPE* add_PermissionRequested)
    (ICoreWebView2* self, ICoreWebView2PermissionRequestedEventHandler* eventHandler, Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_PermissionRequested)(ICoreWebView2* self, Token token);
    // Index 25, far from the other events the double implements. ProcessFailed goes to handlers on
    // the web view, while focus and accelerator events go to those on the controller.
    HRESULT(STDMETHODCALLTYPE* add_ProcessFailed)
    (ICoreWebView2* self, ICoreWebView2ProcessFailedEventHandler* eventHandler, Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_ProcessFailed)(ICoreWebView2* self, Token token);
    HRESULT(STDMETHODCALLTYPE* AddScriptToExecuteOnDocumentCreated)
    (ICoreWebView2* self, LPCWSTR javaScript,
     ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler);
    HRESULT(STDMETHODCALLTYPE* RemoveScriptToExecuteOnDocumentCreated)(ICoreWebView2* self, LPCWSTR id);
    HRESULT(STDMETHODCALLTYPE* ExecuteScript)
    (ICoreWebView2* self, LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler);
    // The format is a 4-byte enum passed by value, so with three pointers the slot pops 16 bytes
    // in a 32-bit build.
    HRESULT(STDMETHODCALLTYPE* CapturePreview)
    (ICoreWebView2* self, CapturePreviewImageFormat imageFormat, IStream* imageStream,
     ICoreWebView2CapturePreviewCompletedHandler* handler);
    HRESULT(STDMETHODCALLTYPE* Reload)(ICoreWebView2* self);
    HRESULT(STDMETHODCALLTYPE* PostWebMessageAsJson)(ICoreWebView2* self, LPCWSTR webMessageAsJson);
    HRESULT(STDMETHODCALLTYPE* PostWebMessageAsString)(ICoreWebView2* self, LPCWSTR webMessageAsString);
    HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)
    (ICoreWebView2* self, ICoreWebView2WebMessageReceivedEventHandler* handler, Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_WebMessageReceived)(ICoreWebView2* self, Token token);
    HRESULT(STDMETHODCALLTYPE* CallDevToolsProtocolMethod)
    (ICoreWebView2* self, LPCWSTR methodName, LPCWSTR parametersAsJson,
     ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler);
    HRESULT(STDMETHODCALLTYPE* get_BrowserProcessId)(ICoreWebView2* self, UINT32* value);
    HRESULT(STDMETHODCALLTYPE* get_CanGoBack)(ICoreWebView2* self, BOOL* canGoBack);
    HRESULT(STDMETHODCALLTYPE* get_CanGoForward)(ICoreWebView2* self, BOOL* canGoForward);
    HRESULT(STDMETHODCALLTYPE* GoBack)(ICoreWebView2* self);
    HRESULT(STDMETHODCALLTYPE* GoForward)(ICoreWebView2* self);
    // Returns an object rather than taking a handler; the receiver stays an incomplete type, as
    // the double never makes one.
    HRESULT(STDMETHODCALLTYPE* GetDevToolsProtocolEventReceiver)
    (ICoreWebView2* self, LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver** receiver);
    HRESULT(STDMETHODCALLTYPE* Stop)(ICoreWebView2* self);
    HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)
    (ICoreWebView2* self, ICoreWebView2NewWindowRequestedEventHandler* eventHandler, Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_NewWindowRequested)(ICoreWebView2* self, Token token);
    // Index 46. Every slot between the ProcessFailed pair and this one is unimplemented in the
    // double, yet dropping a single one would make a host that asks for this event call something
    // else.
    HRESULT(STDMETHODCALLTYPE* add_DocumentTitleChanged)
    (ICoreWebView2* self, ICoreWebView2DocumentTitleChangedEventHandler* eventHandler, Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_DocumentTitleChanged)(ICoreWebView2* self, Token token);
    // Index 48. The title event carries no text, so this is where a handler gets the new title.
    HRESULT(STDMETHODCALLTYPE* get_DocumentTitle)(ICoreWebView2* self, LPWSTR* title);
    // The VARIANT is passed by pointer; by value it would take 16 bytes in a 32-bit build instead
    // of 4.
    HRESULT(STDMETHODCALLTYPE* AddHostObjectToScript)(ICoreWebView2* self, LPCWSTR name, VARIANT* object);
    HRESULT(STDMETHODCALLTYPE* RemoveHostObjectFromScript)(ICoreWebView2* self, LPCWSTR name);
    HRESULT(STDMETHODCALLTYPE* OpenDevToolsWindow)(ICoreWebView2* self);
    HRESULT(STDMETHODCALLTYPE* add_ContainsFullScreenElementChanged)
    (ICoreWebView2* self, ICoreWebView2ContainsFullScreenElementChangedEventHandler* eventHandler,
     Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_ContainsFullScreenElementChanged)(ICoreWebView2* self, Token token);
    HRESULT(STDMETHODCALLTYPE* get_ContainsFullScreenElement)
    (ICoreWebView2* self, BOOL* containsFullScreenElement);
    HRESULT(STDMETHODCALLTYPE* add_WebResourceRequested)
    (ICoreWebView2* self, ICoreWebView2WebResourceRequestedEventHandler* eventHandler, Token* token);
    HRESULT(STDMETHODCALLTYPE* remove_WebResourceRequested)(ICoreWebView2* self, Token token);
    // Both filter slots take self, a string and a 4-byte context, 12 bytes in a 32-bit build.
    HRESULT(STDMETHODCALLTYPE* AddWebResourceRequestedFilter)
    (ICoreWebView2* self, LPCWSTR uri, WebResourceContext resourceContext);
    HRESULT(STDMETHODCALLTYPE* RemoveWebResourceRequestedFilter)
    (ICoreWebView2* self, LPCWSTR uri, WebResourceContext resourceContext);
    HRESULT(STDMETHODCALLTYPE* add_WindowCloseRequested)
    (ICoreWebView2* self, ICoreWebView2WindowCloseRequestedEventHandler* eventHandler, Token* token);
    // Index 60, the end of the table. Later versions of the interface are separate interfaces with
    // their own ids, so nothing may be appended here.
    HRESULT(STDMETHODCALLTYPE* remove_WindowCloseRequested)(ICoreWebView2* self, Token token);
};

struct ICoreWebView2
{
    using Vtbl = ICoreWebView2Vtbl;
    static constexpr GUID iid{0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
    const Vtbl* lpVtbl;
};

// Twenty-one slots: the three of Unknown and nine get/put pairs. Every one of the pairs pops 8
// bytes per call in a 32-bit build, so a wrong order cannot show in the sizes.
struct ICoreWebView2SettingsVtbl
{
    WV2_UNKNOWN_SLOTS(ICoreWebView2Settings)
    HRESULT(STDMETHODCALLTYPE* get_IsScriptEnabled)(ICoreWebView2Settings* self, BOOL* isScriptEnabled);
    // A BOOL by value; Settings::Put turns whatever nonzero value arrives into TRUE.
    HRESULT(STDMETHODCALLTYPE* put_IsScriptEnabled)(ICoreWebView2Settings* self, BOOL isScriptEnabled);
    HRESULT(STDMETHODCALLTYPE* get_IsWebMessageEnabled)
    (ICoreWebView2Settings* self, BOOL* isWebMessageEnabled);
    HRESULT(STDMETHODCALLTYPE* put_IsWebMessageEnabled)
    (ICoreWebView2Settings* self, BOOL isWebMessageEnabled);
    HRESULT(STDMETHODCALLTYPE* get_AreDefaultScriptDialogsEnabled)
    (ICoreWebView2Settings* self, BOOL* areDefaultScriptDialogsEnabled);
    HRESULT(STDMETHODCALLTYPE* put_AreDefaultScriptDialogsEnabled)
    (ICoreWebView2Settings* self, BOOL areDefaultScriptDialogsEnabled);
    HRESULT(STDMETHODCALLTYPE* get_IsStatusBarEnabled)(ICoreWebView2Settings* self, BOOL* isStatusBarEnabled);
    HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(ICoreWebView2Settings* self, BOOL isStatusBarEnabled);
    HRESULT(STDMETHODCALLTYPE* get_AreDevToolsEnabled)(ICoreWebView2Settings* self, BOOL* areDevToolsEnabled);
    HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(ICoreWebView2Settings* self, BOOL areDevToolsEnabled);
    HRESULT(STDMETHODCALLTYPE* get_AreDefaultContextMenusEnabled)(ICoreWebView2Settings* self, BOOL* enabled);
    HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)(ICoreWebView2Settings* self, BOOL enabled);
    HRESULT(STDMETHODCALLTYPE* get_AreHostObjectsAllowed)(ICoreWebView2Settings* self, BOOL* allowed);
    HRESULT(STDMETHODCALLTYPE* put_AreHostObjectsAllowed)(ICoreWebView2Settings* self, BOOL allowed);
    HRESULT(STDMETHODCALLTYPE* get_IsZoomControlEnabled)(ICoreWebView2Settings* self, BOOL* enabled);
    HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(ICoreWebView2Settings* self, BOOL enabled);
    HRESULT(STDMETHODCALLTYPE* get_IsBuiltInErrorPageEnabled)(ICoreWebView2Settings* self, BOOL* enabled);
    HRESULT(STDMETHODCALLTYPE* put_IsBuiltInErrorPageEnabled)(ICoreWebView2Settings* self, BOOL enabled);
};

struct ICoreWebView2Settings
{
    using Vtbl = ICoreWebView2SettingsVtbl;
    static constexpr GUID iid{0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
    const Vtbl* lpVtbl;
};

// Page and frame completions both come through this one Invoke. The sender is the web view in
// either case, so a handler registered for both cannot tell them apart by it.
struct ICoreWebView2NavigationCompletedEventHandlerVtbl
{
    WV2_UNKNOWN_SLOTS(ICoreWebView2NavigationCompletedEventHandler)
    HRESULT(STDMETHODCALLTYPE* Invoke)
    (ICoreWebView2NavigationCompletedEventHandler* self, ICoreWebView2* sender,
     ICoreWebView2NavigationCompletedEventArgs* args);
};

struct ICoreWebView2NavigationCompletedEventHandler
{
    using Vtbl = ICoreWebView2NavigationCompletedEventHandlerVtbl;
    static constexpr GUID iid{0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
    const Vtbl* lpVtbl;
};

// Implemented by the double and read by the host during Invoke. A host that keeps args for later
// needs a reference of its own.
struct ICoreWebView2NavigationCompletedEventArgsVtbl
{
    WV2_UNKNOWN_SLOTS(ICoreWebView2NavigationCompletedEventArgs)
    HRESULT(STDMETHODCALLTYPE* get_IsSuccess)
    (ICoreWebView2NavigationCompletedEventArgs* self, BOOL* isSuccess);
    HRESULT(STDMETHODCALLTYPE* get_WebErrorStatus)
    (ICoreWebView2NavigationCompletedEventArgs* self, WebErrorStatus* webErrorStatus);
    // The pointer takes one stack word in a 32-bit build, but 8 bytes are written through it, so
    // the host's variable must be a full UINT64.
    HRESULT(STDMETHODCALLTYPE* get_NavigationId)
    (ICoreWebView2NavigationCompletedEventArgs* self, UINT64* navigationId);
};

struct ICoreWebView2NavigationCompletedEventArgs
{
    using Vtbl = ICoreWebView2NavigationCompletedEventArgsVtbl;
    static constexpr GUID iid{0x30d68b7d, 0x20d9, 0x4752, {0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1}};
    const Vtbl* lpVtbl;
};

// The args are a bare Unknown with nothing to read. A handler calls get_DocumentTitle on the
// sender instead.
struct ICoreWebView2DocumentTitleChangedEventHandlerVtbl
{
    WV2_UNKNOWN_SLOTS(ICoreWebView2DocumentTitleChangedEventHandler)
    HRESULT(STDMETHODCALLTYPE* Invoke)
    (ICoreWebView2DocumentTitleChangedEventHandler* self, ICoreWebView2* sender, Unknown* args);
};

struct ICoreWebView2DocumentTitleChangedEventHandler
{
    using Vtbl = ICoreWebView2DocumentTitleChangedEventHandlerVtbl;
    static constexpr GUID iid{0xf5f2b923, 0x953e, 0x4042, {0x9f, 0x95, 0xf3, 0xa1, 0x18, 0xe1, 0xaf, 0xd4}};
    const Vtbl* lpVtbl;
};

// GotFocus and LostFocus share this handler; args has nothing behind it.
struct ICoreWebView2FocusChangedEventHandlerVtbl
{
    WV2_UNKNOWN_SLOTS(ICoreWebView2FocusChangedEventHandler)
    HRESULT(STDMETHODCALLTYPE* Invoke)
    (ICoreWebView2FocusChangedEventHandler* self, ICoreWebView2Controller* sender, Unknown* args);
};

struct ICoreWebView2FocusChangedEventHandler
{
    using Vtbl = ICoreWebView2FocusChangedEventHandlerVtbl;
    static constexpr GUID iid{0x05ea24bd, 0x6452, 0x4926, {0x90, 0x14, 0x4b, 0x82, 0xb4, 0x98, 0x13, 0x5d}};
    const Vtbl* lpVtbl;
};

// The sender is the controller, not the web view, because the event is registered there.
struct ICoreWebView2AcceleratorKeyPressedEventHandlerVtbl
{
    WV2_UNKNOWN_SLOTS(ICoreWebView2AcceleratorKeyPressedEventHandler)
    HRESULT(STDMETHODCALLTYPE* Invoke)
    (ICoreWebView2AcceleratorKeyPressedEventHandler* self, ICoreWebView2Controller* sender,
     ICoreWebView2AcceleratorKeyPressedEventArgs* args);
};

struct ICoreWebView2AcceleratorKeyPressedEventHandler
{
    using Vtbl = ICoreWebView2AcceleratorKeyPressedEventHandlerVtbl;
    static constexpr GUID iid{0xb29c7e28, 0xfa79, 0x41a8, {0x8e, 0x44, 0x65, 0x81, 0x1c, 0x76, 0xdc, 0xb2}};
    const Vtbl* lpVtbl;
};

// Nine slots. The first four of its own describe the key in different forms, the last two carry
// the answer back to the double.
struct ICoreWebView2AcceleratorKeyPressedEventArgsVtbl
{
    WV2_UNKNOWN_SLOTS(ICoreWebView2AcceleratorKeyPressedEventArgs)
    HRESULT(STDMETHODCALLTYPE* get_KeyEventKind)
    (ICoreWebView2AcceleratorKeyPressedEventArgs* self, KeyEventKind* keyEventKind);
    HRESULT(STDMETHODCALLTYPE* get_VirtualKey)
    (ICoreWebView2AcceleratorKeyPressedEventArgs* self, UINT* virtualKey);
    // An INT, so in a 64-bit build the LPARAM is narrowed to its low 32 bits. Nothing is lost, as
    // a key message uses no higher ones. A release has bit 31 set and therefore reads as a
    // negative number.
    HRESULT(STDMETHODCALLTYPE* get_KeyEventLParam)
    (ICoreWebView2AcceleratorKeyPressedEventArgs* self, INT* lParam);
    // Fills all 24 bytes of the caller's struct: six fields of 4 bytes without padding.
    HRESULT(STDMETHODCALLTYPE* get_PhysicalKeyStatus)
    (ICoreWebView2AcceleratorKeyPressedEventArgs* self, PhysicalKeyStatus* physicalKeyStatus);
    HRESULT(STDMETHODCALLTYPE* get_Handled)(ICoreWebView2AcceleratorKeyPressedEventArgs* self, BOOL* handled);
    // The one setter among the args interfaces. The answer is kept in the args object, so the
    // double has to hold that object beyond Invoke to read it.
    HRESULT(STDMETHODCALLTYPE* put_Handled)(ICoreWebView2AcceleratorKeyPressedEventArgs* self, BOOL handled);
};

struct ICoreWebView2AcceleratorKeyPressedEventArgs
{
    using Vtbl = ICoreWebView2AcceleratorKeyPressedEventArgsVtbl;
    static constexpr GUID iid{0x9f760f8a, 0xfb79, 0x42be, {0x99, 0x90, 0x7b, 0x56, 0x90, 0x0f, 0xa9, 0xc7}};
    const Vtbl* lpVtbl;
};

// Sent for the end of either process. After a browser process exit the sender is already unusable,
// so calls on it from within Invoke fail; after a render process exit they still work.
struct ICoreWebView2ProcessFailedEventHandlerVtbl
{
    WV2_UNKNOWN_SLOTS(ICoreWebView2ProcessFailedEventHandler)
    HRESULT(STDMETHODCALLTYPE* Invoke)
    (ICoreWebView2ProcessFailedEventHandler* self, ICoreWebView2* sender,
     ICoreWebView2ProcessFailedEventArgs* args);
};

struct ICoreWebView2ProcessFailedEventHandler
{
    using Vtbl = ICoreWebView2ProcessFailedEventHandlerVtbl;
    static constexpr GUID iid{0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
    const Vtbl* lpVtbl;
};

// The kind is all there is to read: index 3, with no exit code or reason beside it.
struct ICoreWebView2ProcessFailedEventArgsVtbl
{
    WV2_UNKNOWN_SLOTS(ICoreWebView2ProcessFailedEventArgs)
    HRESULT(STDMETHODCALLTYPE* get_ProcessFailedKind)
    (ICoreWebView2ProcessFailedEventArgs* self, ProcessFailedKind* processFailedKind);
};

struct ICoreWebView2ProcessFailedEventArgs
{
    using Vtbl = ICoreWebView2ProcessFailedEventArgsVtbl;
    static constexpr GUID iid{0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
    const Vtbl* lpVtbl;
};

#undef WV2_UNKNOWN_SLOTS

} // namespace wv2
