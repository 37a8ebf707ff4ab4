// The host's side of the double's tests, written without the double's own
// declarations: the handlers and options a host implements, as C++ classes,
// and calls into the runtime's objects by slot number, with the numbers taken
// from the ABI tables. A slot the double got wrong shows up here.
#pragma once
#include <windows.h>
#include <eventtoken.h>
#include <objbase.h>
#include <wrl/client.h>

#include <functional>
#include <string>
#include <vector>

namespace host
{

using Microsoft::WRL::ComPtr;

namespace EnvironmentSlot
{
enum : int
{
    CreateCoreWebView2Controller = 3,
    get_BrowserVersionString = 5,
};
} // namespace EnvironmentSlot

namespace ControllerSlot
{
enum : int
{
    get_IsVisible = 3,
    put_IsVisible = 4,
    get_Bounds = 5,
    put_Bounds = 6,
    MoveFocus = 12,
    add_GotFocus = 15,
    remove_GotFocus = 16,
    add_LostFocus = 17,
    remove_LostFocus = 18,
    add_AcceleratorKeyPressed = 19,
    remove_AcceleratorKeyPressed = 20,
    get_ParentWindow = 21,
    NotifyParentWindowPositionChanged = 23,
    Close = 24,
    get_CoreWebView2 = 25,
};
} // namespace ControllerSlot

namespace WebViewSlot
{
enum : int
{
    get_Settings = 3,
    get_Source = 4,
    Navigate = 5,
    add_NavigationCompleted = 15,
    remove_NavigationCompleted = 16,
    add_FrameNavigationCompleted = 19,
    remove_FrameNavigationCompleted = 20,
    add_ProcessFailed = 25,
    remove_ProcessFailed = 26,
    add_DocumentTitleChanged = 46,
    remove_DocumentTitleChanged = 47,
    get_DocumentTitle = 48,
};
} // namespace WebViewSlot

namespace SettingsSlot
{
// Nine BOOL properties, each a getter followed by its setter.
constexpr int FirstGetter = 3;
constexpr int Count = 9;
} // namespace SettingsSlot

namespace NavigationArgsSlot
{
enum : int
{
    get_IsSuccess = 3,
    get_WebErrorStatus = 4,
    get_NavigationId = 5,
};
} // namespace NavigationArgsSlot

namespace AcceleratorKeyArgsSlot
{
enum : int
{
    get_KeyEventKind = 3,
    get_VirtualKey = 4,
    get_KeyEventLParam = 5,
    get_PhysicalKeyStatus = 6,
    get_Handled = 7,
    put_Handled = 8,
};
} // namespace AcceleratorKeyArgsSlot

namespace ProcessFailedArgsSlot
{
enum : int
{
    get_ProcessFailedKind = 3,
};
} // namespace ProcessFailedArgsSlot

// What get_PhysicalKeyStatus writes: six 4-byte fields.
struct PhysicalKeyStatus
{
    UINT32 RepeatCount;
    UINT32 ScanCode;
    BOOL IsExtendedKey;
    BOOL IsMenuKeyDown;
    BOOL WasKeyDown;
    BOOL IsKeyReleased;
};

// Calls slot `slot` of `object` as a stdcall method taking `args` after `this`.
template <class... A>
HRESULT Call(IUnknown* object, int slot, A... args)
{
    using Method = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, A...);
    void* const* vtable = *reinterpret_cast<void* const* const*>(object);
    return reinterpret_cast<Method>(vtable[slot])(object, args...);
}

// A string getter's result, freed with CoTaskMemFree; `hr` is what it returned.
struct StringResult
{
    HRESULT hr;
    std::wstring text;
};
StringResult GetString(IUnknown* object, int slot);

// How many bytes slot `slot` popped when called with `argBytes` zero bytes
// after `this`, `this` included; -1 where this cannot be measured.
long BytesPopped(IUnknown* object, int slot, long argBytes);
bool CanMeasureStack();

// What a host implements for a completion or an event: IUnknown, then
// Invoke(first, second) in slot 3. Completions pass (HRESULT, object),
// events (sender, args); both are two 4-byte arguments on x86.
template <class First>
class Handler final : public IUnknown
{
public:
    struct Invocation
    {
        First first;
        ComPtr<IUnknown> second;
    };

    explicit Handler(const GUID& iid) : FIid(iid) {}
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!IsEqualGUID(riid, __uuidof(IUnknown)) && !IsEqualGUID(riid, FIid))
            return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefs; }
    ULONG STDMETHODCALLTYPE Release() override { return --FRefs; }
    virtual HRESULT STDMETHODCALLTYPE Invoke(First first, IUnknown* second)
    {
        invocations.push_back({first, second});
        if (onInvoke)
            onInvoke(first, second);
        return S_OK;
    }

    // References the double holds on this handler.
    ULONG HeldByDouble() const { return FRefs - 1; }

    std::vector<Invocation> invocations;
    std::function<void(First, IUnknown*)> onInvoke;

private:
    GUID FIid;
    ULONG FRefs = 1;
};

using CompletionHandler = Handler<HRESULT>;
using EventHandler = Handler<IUnknown*>;

extern const GUID IID_EnvironmentCompletedHandler;
extern const GUID IID_ControllerCompletedHandler;
extern const GUID IID_NavigationCompletedHandler;
extern const GUID IID_DocumentTitleChangedHandler;
extern const GUID IID_FocusChangedHandler;
extern const GUID IID_AcceleratorKeyPressedHandler;
extern const GUID IID_ProcessFailedHandler;

// ICoreWebView2EnvironmentOptions as a host implements it.
class Options final : public IUnknown
{
public:
    Options() = default;
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefs; }
    ULONG STDMETHODCALLTYPE Release() override { return --FRefs; }
    virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value);
    virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value);
    virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value);
    virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value);
    virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value);
    virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value);
    virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow);
    virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow);

    ULONG HeldByDouble() const { return FRefs - 1; }
    // Getters called, by slot (3, 5, 7, 9); setters are never the runtime's business.
    std::vector<int> gettersCalled;
    int settersCalled = 0;

private:
    ULONG FRefs = 1;
};

// The loader's exports, from the double beside the test executable.
class Loader
{
public:
    using CreateWithOptions = HRESULT(STDMETHODCALLTYPE*)(PCWSTR, PCWSTR, IUnknown*, IUnknown*);
    using Create = HRESULT(STDMETHODCALLTYPE*)(IUnknown*);
    using GetVersion = HRESULT(STDMETHODCALLTYPE*)(PCWSTR, LPWSTR*);
    using Compare = HRESULT(STDMETHODCALLTYPE*)(PCWSTR, PCWSTR, int*);

    Loader();
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    bool Loaded() const { return createWithOptions && create && getVersion && compare; }

    CreateWithOptions createWithOptions = nullptr;
    Create create = nullptr;
    GetVersion getVersion = nullptr;
    Compare compare = nullptr;

private:
    HMODULE FModule = nullptr;
};

// A top-level window to parent views; destroyed with the object unless gone.
class ParentWindow
{
public:
    ParentWindow();
    ~ParentWindow();
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    HWND Handle() const { return FWindow; }
    void Destroy();
    // The double's view window inside, or null.
    HWND ViewWindow() const;

private:
    HWND FWindow = nullptr;
};

class ComApartment
{
public:
    ComApartment() : FResult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(FResult))
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT FResult;
};

} // namespace host
