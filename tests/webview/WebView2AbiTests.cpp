// The hand-written WebView2 declarations against the documented ABI: a slot
// out of place or a wrong IID would only fail on a user's machine, with the
// real runtime, so they are read back here through the compiler itself.
#include "WebView2.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{

// Pairs the IID the compiler attached to a declaration with the documented one as text. The name
// is there only for the failure message.
struct IidCase
{
    const char* Interface;
    // A reference is enough, since __uuidof yields a GUID that lives as long as the program.
    const GUID& Declared;
    const wchar_t* Documented;
};

// The documented IIDs are kept as text and parsed at run time, so they are written independently
// of the GUIDs in the header. An interface added to the header needs a row here to be covered.
TEST(WebView2Abi, EveryInterfaceCarriesItsDocumentedIid)
{
    const IidCase cases[] = {
        {"ICoreWebView2Environment", __uuidof(ICoreWebView2Environment),
         L"{B96D755E-0319-4E92-A296-23436F46A1FC}"},
        {"ICoreWebView2EnvironmentOptions", __uuidof(ICoreWebView2EnvironmentOptions),
         L"{2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5}"},
        {"ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler",
         __uuidof(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler),
         L"{4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}"},
        {"ICoreWebView2CreateCoreWebView2ControllerCompletedHandler",
         __uuidof(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler),
         L"{6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}"},
        {"ICoreWebView2Controller", __uuidof(ICoreWebView2Controller),
         L"{4D00C0D1-9434-4EB6-8078-8697A560334F}"},
        {"ICoreWebView2", __uuidof(ICoreWebView2), L"{76ECEACB-0462-4D94-AC83-423A6793775E}"},
        {"ICoreWebView2Settings", __uuidof(ICoreWebView2Settings), L"{E562E4F0-D7FA-43AC-8D71-C05150499F00}"},
        {"ICoreWebView2NavigationCompletedEventHandler",
         __uuidof(ICoreWebView2NavigationCompletedEventHandler), L"{D33A35BF-1C49-4F98-93AB-006E0533FE1C}"},
        {"ICoreWebView2NavigationCompletedEventArgs", __uuidof(ICoreWebView2NavigationCompletedEventArgs),
         L"{30D68B7D-20D9-4752-A9CA-EC8448FBB5C1}"},
        {"ICoreWebView2DocumentTitleChangedEventHandler",
         __uuidof(ICoreWebView2DocumentTitleChangedEventHandler), L"{F5F2B923-953E-4042-9F95-F3A118E1AFD4}"},
        {"ICoreWebView2FocusChangedEventHandler", __uuidof(ICoreWebView2FocusChangedEventHandler),
         L"{05EA24BD-6452-4926-9014-4B82B498135D}"},
        {"ICoreWebView2AcceleratorKeyPressedEventHandler",
         __uuidof(ICoreWebView2AcceleratorKeyPressedEventHandler), L"{B29C7E28-FA79-41A8-8E44-65811C76DCB2}"},
        {"ICoreWebView2AcceleratorKeyPressedEventArgs", __uuidof(ICoreWebView2AcceleratorKeyPressedEventArgs),
         L"{9F760F8A-FB79-42BE-9990-7B56900FA9C7}"},
        {"ICoreWebView2ProcessFailedEventHandler", __uuidof(ICoreWebView2ProcessFailedEventHandler),
         L"{79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1}"},
        {"ICoreWebView2ProcessFailedEventArgs", __uuidof(ICoreWebView2ProcessFailedEventArgs),
         L"{8155A9A4-1474-4A86-8CAE-151B0FA6B8CA}"},
    };
    for (const IidCase& c : cases)
    {
        GUID documented{};
        // A text that doesn't parse is a mistake in this table and not in the header, so it ends
        // the test here instead of being reported as a mismatch.
        ASSERT_EQ(IIDFromString(c.Documented, &documented), S_OK) << c.Interface;
        EXPECT_TRUE(IsEqualGUID(c.Declared, documented)) << c.Interface;
    }
}

#if defined(__GNUC__)
// In the Itanium C++ ABI that GCC uses on i686 too, a pointer to a virtual
// member function holds 1 + the byte offset of its vtable slot.
template <class Method>
int SlotOf(Method method)
{
    // Mirrors the two words of a member pointer in this ABI: the function part, then the
    // adjustment to this.
    struct
    {
        std::uintptr_t Pointer;
        std::ptrdiff_t Adjustment;
    } raw;
    // Stops the build if a member pointer has another size, in which case the copy below would
    // read the wrong bytes.
    static_assert(sizeof(method) == sizeof(raw));
    // No cast leads from a member pointer to an integer, so the bytes are copied.
    std::memcpy(&raw, &method, sizeof(raw));
    // The low bit marks a virtual function. With 4-byte pointers slot 3 lies at offset 12 and is
    // stored as 13, and (13 - 1) / 4 gives 3 again; with 8-byte pointers it is stored as 25 and
    // gives 3 too. A method that isn't virtual yields -1, which equals no documented slot.
    return raw.Pointer & 1 ? static_cast<int>((raw.Pointer - 1) / sizeof(void*)) : -1;
}

// Calls through a COM interface go by position in the vtable, so a declaration with a method too
// many or too few still compiles but calls its neighbour. Reading the slots back needs no object
// and no runtime.
TEST(WebView2Abi, MethodsSitInTheirDocumentedSlots)
{
    // Every method the layer calls or implements, and the last slot of each
    // interface: a slot missing or added anywhere before them moves them.
    struct Slot
    {
        const char* Method;
        int Actual;
        int Documented;
    };
// Builds one row and takes the label from the same tokens as the member pointer, so the two can't
// disagree. A misspelt method doesn't compile.
#define SLOT(Interface, Method, Number)                                                                      \
    {                                                                                                        \
#Interface "::" #Method, SlotOf(&Interface::Method), Number                                          \
    }
    // IUnknown's three methods take slots 0 to 2, so an interface's own first method is in slot 3.
    // The numbers are absolute: remove_WindowCloseRequested in slot 60 means 61 slots, the
    // inherited ones included. One method missing before add_DocumentTitleChanged would move it
    // from 46 to 45 and shift every later row of that interface too.
    const Slot slots[] = {
        SLOT(ICoreWebView2, get_Settings, 3),
        SLOT(ICoreWebView2, Navigate, 5),
        SLOT(ICoreWebView2, add_NavigationCompleted, 15),
        SLOT(ICoreWebView2, remove_NavigationCompleted, 16),
        SLOT(ICoreWebView2, add_FrameNavigationCompleted, 19),
        SLOT(ICoreWebView2, remove_FrameNavigationCompleted, 20),
        SLOT(ICoreWebView2, add_DocumentTitleChanged, 46),
        SLOT(ICoreWebView2, remove_DocumentTitleChanged, 47),
        SLOT(ICoreWebView2, get_DocumentTitle, 48),
        SLOT(ICoreWebView2, remove_WindowCloseRequested, 60),
        SLOT(ICoreWebView2Controller, put_IsVisible, 4),
        SLOT(ICoreWebView2Controller, put_Bounds, 6),
        SLOT(ICoreWebView2Controller, MoveFocus, 12),
        SLOT(ICoreWebView2Controller, NotifyParentWindowPositionChanged, 23),
        SLOT(ICoreWebView2Controller, Close, 24),
        SLOT(ICoreWebView2Controller, get_CoreWebView2, 25),
        SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller, 3),
        SLOT(ICoreWebView2Environment, remove_NewBrowserVersionAvailable, 7),
        SLOT(ICoreWebView2Settings, get_IsScriptEnabled, 3),
        SLOT(ICoreWebView2Settings, put_IsBuiltInErrorPageEnabled, 20),
        SLOT(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments, 3),
        SLOT(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion, 7),
        SLOT(ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount, 10),
        SLOT(ICoreWebView2NavigationCompletedEventArgs, get_IsSuccess, 3),
        SLOT(ICoreWebView2NavigationCompletedEventArgs, get_NavigationId, 5),
        SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke, 3),
        SLOT(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke, 3),
        SLOT(ICoreWebView2NavigationCompletedEventHandler, Invoke, 3),
        SLOT(ICoreWebView2DocumentTitleChangedEventHandler, Invoke, 3),
        SLOT(ICoreWebView2, add_ProcessFailed, 25),
        SLOT(ICoreWebView2, remove_ProcessFailed, 26),
        SLOT(ICoreWebView2Controller, add_GotFocus, 15),
        SLOT(ICoreWebView2Controller, remove_GotFocus, 16),
        SLOT(ICoreWebView2Controller, add_LostFocus, 17),
        SLOT(ICoreWebView2Controller, remove_LostFocus, 18),
        SLOT(ICoreWebView2Controller, add_AcceleratorKeyPressed, 19),
        SLOT(ICoreWebView2Controller, remove_AcceleratorKeyPressed, 20),
        SLOT(ICoreWebView2FocusChangedEventHandler, Invoke, 3),
        SLOT(ICoreWebView2AcceleratorKeyPressedEventHandler, Invoke, 3),
        SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs, get_KeyEventKind, 3),
        SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs, get_VirtualKey, 4),
        SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs, get_KeyEventLParam, 5),
        SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs, get_PhysicalKeyStatus, 6),
        SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs, put_Handled, 8),
        SLOT(ICoreWebView2ProcessFailedEventHandler, Invoke, 3),
        SLOT(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind, 3),
    };
#undef SLOT
    // EXPECT lets the loop run on, so all shifted methods are listed. The lowest slot reported for
    // an interface shows where its declaration starts to differ.
    for (const Slot& slot : slots)
        EXPECT_EQ(slot.Actual, slot.Documented) << slot.Method;
}
#else
// Keeps the test's name under other compilers, so the run reports it as skipped and doesn't
// silently lack it.
TEST(WebView2Abi, MethodsSitInTheirDocumentedSlots)
{
    // MSVC's pointer to a virtual member function is the address of a thunk,
    // with no documented way back to the slot number.
    GTEST_SKIP() << "not checked with this compiler: slot numbers are read from the Itanium C++ ABI's member "
                    "pointers (GCC, Clang); the MinGW build checks the same declarations";
}
#endif

// The caller provides this structure and the runtime fills it in, so both sides must agree on
// every offset.
TEST(WebView2Abi, ThePhysicalKeyStatusIsLaidOutAsTheRuntimeWritesIt)
{
    // Six 4-byte fields in the order of the key message's LPARAM bits.
    EXPECT_EQ(offsetof(COREWEBVIEW2_PHYSICAL_KEY_STATUS, RepeatCount), 0u);
    EXPECT_EQ(offsetof(COREWEBVIEW2_PHYSICAL_KEY_STATUS, ScanCode), 4u);
    // The flags are 4-byte BOOLs. Declared as one-byte C++ bool, they would put IsMenuKeyDown at 9
    // instead of 12, and each later flag would be read from the wrong place.
    EXPECT_EQ(offsetof(COREWEBVIEW2_PHYSICAL_KEY_STATUS, IsExtendedKey), 8u);
    EXPECT_EQ(offsetof(COREWEBVIEW2_PHYSICAL_KEY_STATUS, IsMenuKeyDown), 12u);
    EXPECT_EQ(offsetof(COREWEBVIEW2_PHYSICAL_KEY_STATUS, WasKeyDown), 16u);
    EXPECT_EQ(offsetof(COREWEBVIEW2_PHYSICAL_KEY_STATUS, IsKeyReleased), 20u);
    // The offsets alone wouldn't notice a field added after the last one. Six fields of 4 bytes
    // make 24.
    EXPECT_EQ(sizeof(COREWEBVIEW2_PHYSICAL_KEY_STATUS), 24u);
}

} // namespace
