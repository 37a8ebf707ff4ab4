// Compile-time checks of WebView2Abi.h against the ABI tables: the slot of
// every method, the bytes it pops on x86 (`this` included), and the number
// of slots of each interface. A declaration that drifts fails the build.
#include "StackBytes.h"
#include "WebView2Abi.h"

#include <cstddef>

namespace
{

#if defined(_M_IX86) || defined(__i386__)
using wv2fake::StackBytes;

// Takes the pointer-to-function type of the table member with decltype, so nothing is called, and
// lets StackBytes add up its arguments. Under the x86 stdcall convention the callee removes its
// own arguments, so a declaration with a wrong total would leave the caller's stack pointer off
// after the call. For example, put_Bounds pops 4 for `this` plus 16 for a RECT passed by value,
// which is 20. The semicolon is part of the macro, so its uses need none.
#define WV2_CHECK_BYTES(Vtbl, Method, Bytes)                                                                 \
    static_assert(StackBytes<decltype(wv2::Vtbl::Method)>::value == (Bytes),                                 \
                  #Vtbl "::" #Method " pops " #Bytes);

// The remove_ methods take a Token by value, which is why they pop 12: 4 for `this` and 8 for the
// token. A 4-byte Token would bring that down to 8.
static_assert(sizeof(wv2::Token) == 8 && alignof(wv2::Token) == 8);
// The byte counts below rest on these sizes. SetBoundsAndZoomFactor, for instance, pops 4 + 16 for
// the RECT + 8 for a double, which is 28. WebErrorStatus needs its own check because
// get_WebErrorStatus hands it back through a pointer: the method pops 8 whatever the size of the
// pointed-to type, so the stack count can't notice a wrong enum width.
static_assert(sizeof(RECT) == 16 && sizeof(BOOL) == 4 && sizeof(wv2::WebErrorStatus) == 4);
// Both enums travel by value, so each must fill exactly one 4-byte stack slot. MoveFocus pops
// `this` plus the reason, 8 in total, and AddWebResourceRequestedFilter pops `this`, a string
// pointer and the context, 12 in total.
static_assert(sizeof(wv2::MoveFocusReason) == 4 && sizeof(wv2::WebResourceContext) == 4);
// One of the three 4-byte arguments that, together with `this`, make up the 16 bytes of
// CapturePreview.
static_assert(sizeof(wv2::CapturePreviewImageFormat) == 4);
// These two come back through out pointers, so the 8 bytes popped by their getters say nothing
// about how much memory the callee writes. A narrower enum here would let that write run past the
// caller's variable.
static_assert(sizeof(wv2::KeyEventKind) == 4 && sizeof(wv2::ProcessFailedKind) == 4);
// get_PhysicalKeyStatus fills this structure through a pointer and pops 8 regardless of its size,
// so this line is what ties the structure to 24 bytes.
static_assert(sizeof(wv2::PhysicalKeyStatus) == 24);
#else
// Expands to nothing on other targets, where WV2_CHECK is left with its slot test alone. The byte
// totals in the tables are x86 figures built on 4-byte pointers and don't hold for 64-bit builds,
// so a changed signature may show up only when the x86 build is compiled.
#define WV2_CHECK_BYTES(Vtbl, Method, Bytes)
#endif

// Slots count from 0 and are scaled by the pointer size, so one table serves both widths: slot 25
// lies at byte 100 on x86 and at byte 200 on a 64-bit target. A COM call goes through the position
// and not the name, so a method that is missing or out of order would send the call to a different
// function. One missing method shifts all the later ones, so the first failing slot is the place
// to look.
#define WV2_CHECK(Vtbl, Method, Slot, Bytes)                                                                 \
    static_assert(offsetof(wv2::Vtbl, Method) == (Slot) * sizeof(void*),                                     \
                  #Vtbl "::" #Method " is slot " #Slot);                                                     \
    WV2_CHECK_BYTES(Vtbl, Method, Bytes)

// Slot is the index of the last method, hence the + 1: a table ending at slot 7 must be 8 pointers
// long, 32 bytes on x86. This catches an extra method appended after the last one, which the
// offset checks would not notice because none of the listed slots would move.
#define WV2_CHECK_LAST(Vtbl, Slot)                                                                           \
    static_assert(sizeof(wv2::Vtbl) == ((Slot) + 1) * sizeof(void*), #Vtbl " ends at slot " #Slot);

// The first three slots of a COM interface are the IUnknown methods, so each table below starts
// with this check and numbers its own methods from 3. QueryInterface pops 12 for `this`, the IID
// reference and the out pointer; the other two take only `this`.
#define WV2_CHECK_UNKNOWN(Vtbl)                                                                              \
    WV2_CHECK(Vtbl, QueryInterface, 0, 12)                                                                   \
    WV2_CHECK(Vtbl, AddRef, 1, 4)                                                                            \
    WV2_CHECK(Vtbl, Release, 2, 4)

// The uses below read alike: 4 means no argument besides `this`, and 8 means one 4-byte argument,
// such as the out pointer of a getter. A total of 12 can arise in different ways: an add_ method
// takes a handler and a token pointer, a remove_ method takes one 8-byte Token by value, and
// put_ZoomFactor takes one double. When a method is added to a table, its slot, its bytes and the
// WV2_CHECK_LAST line have to change together.
WV2_CHECK_UNKNOWN(UnknownVtbl)
WV2_CHECK_LAST(UnknownVtbl, 2)

WV2_CHECK_UNKNOWN(ICoreWebView2EnvironmentVtbl)
WV2_CHECK(ICoreWebView2EnvironmentVtbl, CreateCoreWebView2Controller, 3, 12)
WV2_CHECK(ICoreWebView2EnvironmentVtbl, CreateWebResourceResponse, 4, 24)
WV2_CHECK(ICoreWebView2EnvironmentVtbl, get_BrowserVersionString, 5, 8)
WV2_CHECK(ICoreWebView2EnvironmentVtbl, add_NewBrowserVersionAvailable, 6, 12)
WV2_CHECK(ICoreWebView2EnvironmentVtbl, remove_NewBrowserVersionAvailable, 7, 12)
WV2_CHECK_LAST(ICoreWebView2EnvironmentVtbl, 7)

WV2_CHECK_UNKNOWN(ICoreWebView2EnvironmentOptionsVtbl)
WV2_CHECK(ICoreWebView2EnvironmentOptionsVtbl, get_AdditionalBrowserArguments, 3, 8)
WV2_CHECK(ICoreWebView2EnvironmentOptionsVtbl, put_AdditionalBrowserArguments, 4, 8)
WV2_CHECK(ICoreWebView2EnvironmentOptionsVtbl, get_Language, 5, 8)
WV2_CHECK(ICoreWebView2EnvironmentOptionsVtbl, put_Language, 6, 8)
WV2_CHECK(ICoreWebView2EnvironmentOptionsVtbl, get_TargetCompatibleBrowserVersion, 7, 8)
WV2_CHECK(ICoreWebView2EnvironmentOptionsVtbl, put_TargetCompatibleBrowserVersion, 8, 8)
WV2_CHECK(ICoreWebView2EnvironmentOptionsVtbl, get_AllowSingleSignOnUsingOSPrimaryAccount, 9, 8)
WV2_CHECK(ICoreWebView2EnvironmentOptionsVtbl, put_AllowSingleSignOnUsingOSPrimaryAccount, 10, 8)
WV2_CHECK_LAST(ICoreWebView2EnvironmentOptionsVtbl, 10)

WV2_CHECK_UNKNOWN(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl)
WV2_CHECK(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl, Invoke, 3, 12)
WV2_CHECK_LAST(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl, 3)

WV2_CHECK_UNKNOWN(ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl)
WV2_CHECK(ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl, Invoke, 3, 12)
WV2_CHECK_LAST(ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl, 3)

WV2_CHECK_UNKNOWN(ICoreWebView2ControllerVtbl)
WV2_CHECK(ICoreWebView2ControllerVtbl, get_IsVisible, 3, 8)
WV2_CHECK(ICoreWebView2ControllerVtbl, put_IsVisible, 4, 8)
WV2_CHECK(ICoreWebView2ControllerVtbl, get_Bounds, 5, 8)
WV2_CHECK(ICoreWebView2ControllerVtbl, put_Bounds, 6, 20)
WV2_CHECK(ICoreWebView2ControllerVtbl, get_ZoomFactor, 7, 8)
WV2_CHECK(ICoreWebView2ControllerVtbl, put_ZoomFactor, 8, 12)
WV2_CHECK(ICoreWebView2ControllerVtbl, add_ZoomFactorChanged, 9, 12)
WV2_CHECK(ICoreWebView2ControllerVtbl, remove_ZoomFactorChanged, 10, 12)
WV2_CHECK(ICoreWebView2ControllerVtbl, SetBoundsAndZoomFactor, 11, 28)
WV2_CHECK(ICoreWebView2ControllerVtbl, MoveFocus, 12, 8)
WV2_CHECK(ICoreWebView2ControllerVtbl, add_MoveFocusRequested, 13, 12)
WV2_CHECK(ICoreWebView2ControllerVtbl, remove_MoveFocusRequested, 14, 12)
WV2_CHECK(ICoreWebView2ControllerVtbl, add_GotFocus, 15, 12)
WV2_CHECK(ICoreWebView2ControllerVtbl, remove_GotFocus, 16, 12)
WV2_CHECK(ICoreWebView2ControllerVtbl, add_LostFocus, 17, 12)
WV2_CHECK(ICoreWebView2ControllerVtbl, remove_LostFocus, 18, 12)
WV2_CHECK(ICoreWebView2ControllerVtbl, add_AcceleratorKeyPressed, 19, 12)
WV2_CHECK(ICoreWebView2ControllerVtbl, remove_AcceleratorKeyPressed, 20, 12)
WV2_CHECK(ICoreWebView2ControllerVtbl, get_ParentWindow, 21, 8)
WV2_CHECK(ICoreWebView2ControllerVtbl, put_ParentWindow, 22, 8)
WV2_CHECK(ICoreWebView2ControllerVtbl, NotifyParentWindowPositionChanged, 23, 4)
WV2_CHECK(ICoreWebView2ControllerVtbl, Close, 24, 4)
WV2_CHECK(ICoreWebView2ControllerVtbl, get_CoreWebView2, 25, 8)
WV2_CHECK_LAST(ICoreWebView2ControllerVtbl, 25)

WV2_CHECK_UNKNOWN(ICoreWebView2Vtbl)
WV2_CHECK(ICoreWebView2Vtbl, get_Settings, 3, 8)
WV2_CHECK(ICoreWebView2Vtbl, get_Source, 4, 8)
WV2_CHECK(ICoreWebView2Vtbl, Navigate, 5, 8)
WV2_CHECK(ICoreWebView2Vtbl, NavigateToString, 6, 8)
WV2_CHECK(ICoreWebView2Vtbl, add_NavigationStarting, 7, 12)
WV2_CHECK(ICoreWebView2Vtbl, remove_NavigationStarting, 8, 12)
WV2_CHECK(ICoreWebView2Vtbl, add_ContentLoading, 9, 12)
WV2_CHECK(ICoreWebView2Vtbl, remove_ContentLoading, 10, 12)
WV2_CHECK(ICoreWebView2Vtbl, add_SourceChanged, 11, 12)
WV2_CHECK(ICoreWebView2Vtbl, remove_SourceChanged, 12, 12)
WV2_CHECK(ICoreWebView2Vtbl, add_HistoryChanged, 13, 12)
WV2_CHECK(ICoreWebView2Vtbl, remove_HistoryChanged, 14, 12)
WV2_CHECK(ICoreWebView2Vtbl, add_NavigationCompleted, 15, 12)
WV2_CHECK(ICoreWebView2Vtbl, remove_NavigationCompleted, 16, 12)
WV2_CHECK(ICoreWebView2Vtbl, add_FrameNavigationStarting, 17, 12)
WV2_CHECK(ICoreWebView2Vtbl, remove_FrameNavigationStarting, 18, 12)
WV2_CHECK(ICoreWebView2Vtbl, add_FrameNavigationCompleted, 19, 12)
WV2_CHECK(ICoreWebView2Vtbl, remove_FrameNavigationCompleted, 20, 12)
WV2_CHECK(ICoreWebView2Vtbl, add_ScriptDialogOpening, 21, 12)
WV2_CHECK(ICoreWebView2Vtbl, remove_ScriptDialogOpening, 22, 12)
WV2_CHECK(ICoreWebView2Vtbl, add_PermissionRequested, 23, 12)
WV2_CHECK(ICoreWebView2Vtbl, remove_PermissionRequested, 24, 12)
WV2_CHECK(ICoreWebView2Vtbl, add_ProcessFailed, 25, 12)
WV2_CHECK(ICoreWebView2Vtbl, remove_ProcessFailed, 26, 12)
WV2_CHECK(ICoreWebView2Vtbl, AddScriptToExecuteOnDocumentCreated, 27, 12)
WV2_CHECK(ICoreWebView2Vtbl, RemoveScriptToExecuteOnDocumentCreated, 28, 8)
WV2_CHECK(ICoreWebView2Vtbl, ExecuteScript, 29, 12)
WV2_CHECK(ICoreWebView2Vtbl, CapturePreview, 30, 16)
WV2_CHECK(ICoreWebView2Vtbl, Reload, 31, 4)
WV2_CHECK(ICoreWebView2Vtbl, PostWebMessageAsJson, 32, 8)
WV2_CHECK(ICoreWebView2Vtbl, PostWebMessageAsString, 33, 8)
WV2_CHECK(ICoreWebView2Vtbl, add_WebMessageReceived, 34, 12)
WV2_CHECK(ICoreWebView2Vtbl, remove_WebMessageReceived, 35, 12)
WV2_CHECK(ICoreWebView2Vtbl, CallDevToolsProtocolMethod, 36, 16)
WV2_CHECK(ICoreWebView2Vtbl, get_BrowserProcessId, 37, 8)
WV2_CHECK(ICoreWebView2Vtbl, get_CanGoBack, 38, 8)
WV2_CHECK(ICoreWebView2Vtbl, get_CanGoForward, 39, 8)
WV2_CHECK(ICoreWebView2Vtbl, GoBack, 40, 4)
WV2_CHECK(ICoreWebView2Vtbl, GoForward, 41, 4)
WV2_CHECK(ICoreWebView2Vtbl, GetDevToolsProtocolEventReceiver, 42, 12)
WV2_CHECK(ICoreWebView2Vtbl, Stop, 43, 4)
WV2_CHECK(ICoreWebView2Vtbl, add_NewWindowRequested, 44, 12)
WV2_CHECK(ICoreWebView2Vtbl, remove_NewWindowRequested, 45, 12)
WV2_CHECK(ICoreWebView2Vtbl, add_DocumentTitleChanged, 46, 12)
WV2_CHECK(ICoreWebView2Vtbl, remove_DocumentTitleChanged, 47, 12)
WV2_CHECK(ICoreWebView2Vtbl, get_DocumentTitle, 48, 8)
WV2_CHECK(ICoreWebView2Vtbl, AddHostObjectToScript, 49, 12)
WV2_CHECK(ICoreWebView2Vtbl, RemoveHostObjectFromScript, 50, 8)
WV2_CHECK(ICoreWebView2Vtbl, OpenDevToolsWindow, 51, 4)
WV2_CHECK(ICoreWebView2Vtbl, add_ContainsFullScreenElementChanged, 52, 12)
WV2_CHECK(ICoreWebView2Vtbl, remove_ContainsFullScreenElementChanged, 53, 12)
WV2_CHECK(ICoreWebView2Vtbl, get_ContainsFullScreenElement, 54, 8)
WV2_CHECK(ICoreWebView2Vtbl, add_WebResourceRequested, 55, 12)
WV2_CHECK(ICoreWebView2Vtbl, remove_WebResourceRequested, 56, 12)
WV2_CHECK(ICoreWebView2Vtbl, AddWebResourceRequestedFilter, 57, 12)
WV2_CHECK(ICoreWebView2Vtbl, RemoveWebResourceRequestedFilter, 58, 12)
WV2_CHECK(ICoreWebView2Vtbl, add_WindowCloseRequested, 59, 12)
WV2_CHECK(ICoreWebView2Vtbl, remove_WindowCloseRequested, 60, 12)
WV2_CHECK_LAST(ICoreWebView2Vtbl, 60)

WV2_CHECK_UNKNOWN(ICoreWebView2SettingsVtbl)
WV2_CHECK(ICoreWebView2SettingsVtbl, get_IsScriptEnabled, 3, 8)
WV2_CHECK(ICoreWebView2SettingsVtbl, put_IsScriptEnabled, 4, 8)
WV2_CHECK(ICoreWebView2SettingsVtbl, get_IsWebMessageEnabled, 5, 8)
WV2_CHECK(ICoreWebView2SettingsVtbl, put_IsWebMessageEnabled, 6, 8)
WV2_CHECK(ICoreWebView2SettingsVtbl, get_AreDefaultScriptDialogsEnabled, 7, 8)
WV2_CHECK(ICoreWebView2SettingsVtbl, put_AreDefaultScriptDialogsEnabled, 8, 8)
WV2_CHECK(ICoreWebView2SettingsVtbl, get_IsStatusBarEnabled, 9, 8)
WV2_CHECK(ICoreWebView2SettingsVtbl, put_IsStatusBarEnabled, 10, 8)
WV2_CHECK(ICoreWebView2SettingsVtbl, get_AreDevToolsEnabled, 11, 8)
WV2_CHECK(ICoreWebView2SettingsVtbl, put_AreDevToolsEnabled, 12, 8)
WV2_CHECK(ICoreWebView2SettingsVtbl, get_AreDefaultContextMenusEnabled, 13, 8)
WV2_CHECK(ICoreWebView2SettingsVtbl, put_AreDefaultContextMenusEnabled, 14, 8)
WV2_CHECK(ICoreWebView2SettingsVtbl, get_AreHostObjectsAllowed, 15, 8)
WV2_CHECK(ICoreWebView2SettingsVtbl, put_AreHostObjectsAllowed, 16, 8)
WV2_CHECK(ICoreWebView2SettingsVtbl, get_IsZoomControlEnabled, 17, 8)
WV2_CHECK(ICoreWebView2SettingsVtbl, put_IsZoomControlEnabled, 18, 8)
WV2_CHECK(ICoreWebView2SettingsVtbl, get_IsBuiltInErrorPageEnabled, 19, 8)
WV2_CHECK(ICoreWebView2SettingsVtbl, put_IsBuiltInErrorPageEnabled, 20, 8)
WV2_CHECK_LAST(ICoreWebView2SettingsVtbl, 20)

WV2_CHECK_UNKNOWN(ICoreWebView2NavigationCompletedEventHandlerVtbl)
WV2_CHECK(ICoreWebView2NavigationCompletedEventHandlerVtbl, Invoke, 3, 12)
WV2_CHECK_LAST(ICoreWebView2NavigationCompletedEventHandlerVtbl, 3)

WV2_CHECK_UNKNOWN(ICoreWebView2NavigationCompletedEventArgsVtbl)
WV2_CHECK(ICoreWebView2NavigationCompletedEventArgsVtbl, get_IsSuccess, 3, 8)
WV2_CHECK(ICoreWebView2NavigationCompletedEventArgsVtbl, get_WebErrorStatus, 4, 8)
WV2_CHECK(ICoreWebView2NavigationCompletedEventArgsVtbl, get_NavigationId, 5, 8)
WV2_CHECK_LAST(ICoreWebView2NavigationCompletedEventArgsVtbl, 5)

WV2_CHECK_UNKNOWN(ICoreWebView2DocumentTitleChangedEventHandlerVtbl)
WV2_CHECK(ICoreWebView2DocumentTitleChangedEventHandlerVtbl, Invoke, 3, 12)
WV2_CHECK_LAST(ICoreWebView2DocumentTitleChangedEventHandlerVtbl, 3)

WV2_CHECK_UNKNOWN(ICoreWebView2FocusChangedEventHandlerVtbl)
WV2_CHECK(ICoreWebView2FocusChangedEventHandlerVtbl, Invoke, 3, 12)
WV2_CHECK_LAST(ICoreWebView2FocusChangedEventHandlerVtbl, 3)

WV2_CHECK_UNKNOWN(ICoreWebView2AcceleratorKeyPressedEventHandlerVtbl)
WV2_CHECK(ICoreWebView2AcceleratorKeyPressedEventHandlerVtbl, Invoke, 3, 12)
WV2_CHECK_LAST(ICoreWebView2AcceleratorKeyPressedEventHandlerVtbl, 3)

WV2_CHECK_UNKNOWN(ICoreWebView2AcceleratorKeyPressedEventArgsVtbl)
WV2_CHECK(ICoreWebView2AcceleratorKeyPressedEventArgsVtbl, get_KeyEventKind, 3, 8)
WV2_CHECK(ICoreWebView2AcceleratorKeyPressedEventArgsVtbl, get_VirtualKey, 4, 8)
WV2_CHECK(ICoreWebView2AcceleratorKeyPressedEventArgsVtbl, get_KeyEventLParam, 5, 8)
WV2_CHECK(ICoreWebView2AcceleratorKeyPressedEventArgsVtbl, get_PhysicalKeyStatus, 6, 8)
WV2_CHECK(ICoreWebView2AcceleratorKeyPressedEventArgsVtbl, get_Handled, 7, 8)
WV2_CHECK(ICoreWebView2AcceleratorKeyPressedEventArgsVtbl, put_Handled, 8, 8)
WV2_CHECK_LAST(ICoreWebView2AcceleratorKeyPressedEventArgsVtbl, 8)

WV2_CHECK_UNKNOWN(ICoreWebView2ProcessFailedEventHandlerVtbl)
WV2_CHECK(ICoreWebView2ProcessFailedEventHandlerVtbl, Invoke, 3, 12)
WV2_CHECK_LAST(ICoreWebView2ProcessFailedEventHandlerVtbl, 3)

WV2_CHECK_UNKNOWN(ICoreWebView2ProcessFailedEventArgsVtbl)
WV2_CHECK(ICoreWebView2ProcessFailedEventArgsVtbl, get_ProcessFailedKind, 3, 8)
WV2_CHECK_LAST(ICoreWebView2ProcessFailedEventArgsVtbl, 3)

// The IIDs as the registry writes them, parsed at compile time, against the
// field-by-field values in the header.
constexpr unsigned HexDigit(char c)
{
    // Digits sort below letters in ASCII, so one comparison separates the two cases. Setting bit
    // 0x20 turns an upper-case letter into lower case, so both spellings work: 'C' becomes 'c',
    // and 2 + 10 gives 12. The argument must be a hex digit. A hyphen would give -3, which wraps
    // to a huge unsigned value, so callers pass ranges that leave the hyphens out.
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Reads `count` digits starting at index `from`. The 64-bit result has room for 16 digits, and the
// longest group read here has 8. The range must stay inside the text; in a static_assert, a read
// past the array is a compile error and not a stray memory access.
constexpr unsigned long long Hex(const char* text, int from, int count)
{
    unsigned long long value = 0;
    // The most significant digit comes first, so each step shifts the earlier digits up by one hex
    // place. "4E92" runs through 4, 78, 1257 and 20114, which is 0x4E92.
    for (int i = from; i < from + count; ++i)
        value = value * 16 + HexDigit(text[i]);
    return value;
}

// The array reference accepts only literals of 36 characters plus the terminator, so an IID with a
// dropped or doubled digit doesn't compile at all. Hyphens sit at indices 8, 13, 18 and 23; they
// are skipped, not compared.
constexpr bool Matches(const GUID& iid, const char (&text)[37])
{
    // Start of each digit pair for Data4. The first two bytes come from the fourth group and the
    // other six from the last one, so the step from 21 to 24 is one longer than the others to jump
    // the hyphen at 23.
    constexpr int byteAt[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    // These three fields are compared as whole numbers, so the byte order in which the target
    // stores them plays no part.
    if (iid.Data1 != Hex(text, 0, 8) || iid.Data2 != Hex(text, 9, 4) || iid.Data3 != Hex(text, 14, 4))
        return false;
    // Data4 is a plain byte array in the same order as the text, so it is compared pair by pair.
    for (int i = 0; i < 8; ++i)
        if (iid.Data4[i] != Hex(text, byteAt[i], 2))
            return false;
    // Reached only when all eleven fields agree.
    return true;
}

// The asserts follow the order of the tables above. Here the only non-zero bytes are in Data4:
// index 19 gives 0xC0 for the first, and index 34 gives 0x46 for the last.
static_assert(Matches(wv2::IID_Unknown, "00000000-0000-0000-C000-000000000046"));
// QueryInterface identifies an interface by this value alone, so a wrong digit would compile and
// show up only at run time as a refused or mistaken interface. Traced through Matches, Data1 is
// 0xB96D755E, Data2 is 0x0319, Data3 is 0x4E92, and Data4 begins 0xA2, 0x96, 0x23.
static_assert(Matches(wv2::ICoreWebView2Environment::iid, "B96D755E-0319-4E92-A296-23436F46A1FC"));
static_assert(Matches(wv2::ICoreWebView2EnvironmentOptions::iid, "2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5"));
// The two completion handlers have the same table shape, with Invoke at slot 3 popping 12. The
// layout checks therefore can't tell one from the other, and a swapped pair of IIDs is caught only
// here.
static_assert(Matches(wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::iid,
                      "4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D"));
static_assert(Matches(wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::iid,
                      "6C4819F3-C9B7-4260-8127-C9F5BDE7F68C"));
static_assert(Matches(wv2::ICoreWebView2Controller::iid, "4D00C0D1-9434-4EB6-8078-8697A560334F"));
static_assert(Matches(wv2::ICoreWebView2::iid, "76ECEACB-0462-4D94-AC83-423A6793775E"));
static_assert(Matches(wv2::ICoreWebView2Settings::iid, "E562E4F0-D7FA-43AC-8D71-C05150499F00"));
// The event handlers share that shape as well, so for them too the IID is what sets one apart from
// another.
static_assert(Matches(wv2::ICoreWebView2NavigationCompletedEventHandler::iid,
                      "D33A35BF-1C49-4F98-93AB-006E0533FE1C"));
static_assert(Matches(wv2::ICoreWebView2NavigationCompletedEventArgs::iid,
                      "30D68B7D-20D9-4752-A9CA-EC8448FBB5C1"));
static_assert(Matches(wv2::ICoreWebView2DocumentTitleChangedEventHandler::iid,
                      "F5F2B923-953E-4042-9F95-F3A118E1AFD4"));
static_assert(Matches(wv2::ICoreWebView2FocusChangedEventHandler::iid,
                      "05EA24BD-6452-4926-9014-4B82B498135D"));
static_assert(Matches(wv2::ICoreWebView2AcceleratorKeyPressedEventHandler::iid,
                      "B29C7E28-FA79-41A8-8E44-65811C76DCB2"));
static_assert(Matches(wv2::ICoreWebView2AcceleratorKeyPressedEventArgs::iid,
                      "9F760F8A-FB79-42BE-9990-7B56900FA9C7"));
static_assert(Matches(wv2::ICoreWebView2ProcessFailedEventHandler::iid,
                      "79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1"));
// Each table checked above has its IID checked in this list, so a new interface needs an entry in
// both places.
static_assert(Matches(wv2::ICoreWebView2ProcessFailedEventArgs::iid, "8155A9A4-1474-4A86-8CAE-151B0FA6B8CA"));

} // namespace
