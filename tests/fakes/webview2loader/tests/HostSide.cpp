/*
 * Stands in for the host in the double's tests. GetString and BytesPopped reach an object through
 * its vtable by slot number, so they need no declaration of the interface behind it. Options
 * answers the runtime's getters with fixed values and notes each call for a test to inspect.
 * Loader binds the library's exports for as long as it lives, and ParentWindow owns the window
 * that views are created in. Code that uses the exports has to run while the Loader exists, since
 * its destructor gives the module up.
 */
#include "HostSide.h"

#include "TestEnvironment.h"

namespace host
{

// The handlers' IIDs, as the ABI tables give them.
const GUID IID_EnvironmentCompletedHandler{
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
const GUID IID_ControllerCompletedHandler{
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
const GUID IID_NavigationCompletedHandler{
    0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
const GUID IID_DocumentTitleChangedHandler{
    0xf5f2b923, 0x953e, 0x4042, {0x9f, 0x95, 0xf3, 0xa1, 0x18, 0xe1, 0xaf, 0xd4}};
const GUID IID_FocusChangedHandler{
    0x05ea24bd, 0x6452, 0x4926, {0x90, 0x14, 0x4b, 0x82, 0xb4, 0x98, 0x13, 0x5d}};
const GUID IID_AcceleratorKeyPressedHandler{
    0xb29c7e28, 0xfa79, 0x41a8, {0x8e, 0x44, 0x65, 0x81, 0x1c, 0x76, 0xdc, 0xb2}};
const GUID IID_ProcessFailedHandler{
    0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
const GUID IID_EnvironmentOptions{
    0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};

StringResult GetString(IUnknown* object, int slot)
{
    // Starting from null lets a getter that fails without writing its result give an empty string.
    // The call in the initializer runs before the test of text below, and CoTaskMemFree accepts
    // null.
    LPWSTR text = nullptr;
    StringResult result{Call(object, slot, &text), {}};
    if (text)
        result.text = text;
    CoTaskMemFree(text);
    return result;
}

#if defined(__GNUC__) && defined(__i386__)
bool CanMeasureStack()
{
    return true;
}

// Pushes argBytes / 4 zero dwords and then the object, notes ESP just before the call and
// subtracts that from ESP after it. The return address cancels out, so what remains is what the
// callee popped. With argBytes 8, a stdcall method gives 12: two arguments and `this`.
long BytesPopped(IUnknown* object, int slot, long argBytes)
{
    void* method = (*reinterpret_cast<void* const* const*>(object))[slot];
    long dwords = argBytes / 4;
    // Keep the stack 16-byte aligned at the call, as compiled callers do.
    long padding = (16 - ((dwords + 1) * 4) % 16) % 16;
    long popped = 0;
    // EDI keeps the original ESP and ESI the one at the call. Both registers survive a call under
    // the x86 conventions, so the stack is restored whatever the method popped.
    __asm__ volatile("movl %%esp, %%edi\n\t"
                     "andl $-16, %%esp\n\t"
                     "subl %%ebx, %%esp\n\t"
                     "testl %%ecx, %%ecx\n\t"
                     "jz 2f\n"
                     "1:\n\t"
                     "pushl $0\n\t"
                     "decl %%ecx\n\t"
                     "jnz 1b\n"
                     "2:\n\t"
                     "pushl %%edx\n\t"
                     "movl %%esp, %%esi\n\t"
                     "call *%%eax\n\t"
                     "movl %%esp, %%eax\n\t"
                     "subl %%esi, %%eax\n\t"
                     "movl %%edi, %%esp\n\t"
                     : "=a"(popped), "+c"(dwords), "+d"(object), "+b"(padding)
                     : "0"(method)
                     : "esi", "edi", "memory", "cc");
    return popped;
}
#elif defined(_MSC_VER) && defined(_M_IX86)
// The same call in MSVC's x86 inline assembler. The compiler saves and restores
// the registers the block uses and addresses the locals through EBP, so they
// stay reachable while ESP moves.
bool CanMeasureStack()
{
    return true;
}

long BytesPopped(IUnknown* object, int slot, long argBytes)
{
    void* method = (*reinterpret_cast<void* const* const*>(object))[slot];
    long dwords = argBytes / 4;
    // For argBytes 8 the pushes take 12 bytes and the padding is 4. For argBytes 12 they take 16,
    // and the outer modulo turns a padding of 16 into 0.
    long padding = (16 - ((dwords + 1) * 4) % 16) % 16;
    long popped = 0;
    __asm {
        mov eax, method
        mov ecx, dwords
        mov edx, object
        mov ebx, padding
        mov edi, esp
        and esp, 0FFFFFFF0h
        sub esp, ebx
        test ecx, ecx
        jz arguments_pushed
    push_argument:
        push 0
        dec ecx
        jnz push_argument
    arguments_pushed:
        push edx
        mov esi, esp
        call eax
        mov eax, esp
        sub eax, esi
        mov esp, edi
        mov popped, eax
    }
    return popped;
}
#else
bool CanMeasureStack()
{
    return false;
}

long BytesPopped(IUnknown*, int, long)
{
    return -1;
}
#endif

namespace
{
// The text goes out in CoTaskMemAlloc memory, which the caller must release with CoTaskMemFree.
// The terminator is counted: "fr-FR" takes (5 + 1) * 2 = 12 bytes.
HRESULT CopyOut(const wchar_t* text, LPWSTR* value)
{
    if (!value)
        return E_POINTER;
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    *value = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*value)
        return E_OUTOFMEMORY;
    memcpy(*value, text, bytes);
    return S_OK;
}
} // namespace

HRESULT Options::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!IsEqualGUID(riid, __uuidof(IUnknown)) && !IsEqualGUID(riid, IID_EnvironmentOptions))
        return E_NOINTERFACE;
    *object = this;
    AddRef();
    return S_OK;
}

HRESULT Options::get_AdditionalBrowserArguments(LPWSTR* value)
{
    // The slot is noted before the pointer is checked, so a call with null counts too. Slots 0 to
    // 2 belong to IUnknown, which makes this first getter slot 3.
    gettersCalled.push_back(3);
    return CopyOut(L"--lang=fr", value);
}

HRESULT Options::put_AdditionalBrowserArguments(LPCWSTR)
{
    ++settersCalled;
    return S_OK;
}

HRESULT Options::get_Language(LPWSTR* value)
{
    gettersCalled.push_back(5);
    return CopyOut(L"fr-FR", value);
}

HRESULT Options::put_Language(LPCWSTR)
{
    ++settersCalled;
    return S_OK;
}

HRESULT Options::get_TargetCompatibleBrowserVersion(LPWSTR* value)
{
    gettersCalled.push_back(7);
    return CopyOut(L"95.0.1020.30", value);
}

HRESULT Options::put_TargetCompatibleBrowserVersion(LPCWSTR)
{
    ++settersCalled;
    return S_OK;
}

HRESULT Options::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow)
{
    gettersCalled.push_back(9);
    if (!allow)
        return E_POINTER;
    *allow = FALSE;
    return S_OK;
}

HRESULT Options::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL)
{
    ++settersCalled;
    return S_OK;
}

namespace
{
template <class F>
F Export(HMODULE module, const char* name)
{
    // GetProcAddress gives null for a name the module lacks; the pointer then stays null and
    // Loaded() reports false.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
} // namespace

Loader::Loader()
{
    // The full path selects the library beside the executable instead of leaving the choice to the
    // search order.
    FModule = LoadLibraryW((testing_support::ExeDir() + L"\\WebView2Loader.dll").c_str());
    if (!FModule)
        return;
    createWithOptions = Export<CreateWithOptions>(FModule, "CreateCoreWebView2EnvironmentWithOptions");
    create = Export<Create>(FModule, "CreateCoreWebView2Environment");
    getVersion = Export<GetVersion>(FModule, "GetAvailableCoreWebView2BrowserVersionString");
    compare = Export<Compare>(FModule, "CompareBrowserVersions");
}

Loader::~Loader()
{
    if (FModule)
        FreeLibrary(FModule);
}

ParentWindow::ParentWindow()
{
    FWindow =
        CreateWindowExW(0, L"STATIC", L"wv2fake parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN,
                        40, 40, 480, 360, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

ParentWindow::~ParentWindow()
{
    Destroy();
}

void ParentWindow::Destroy()
{
    // The window may already have been destroyed by other means, hence IsWindow. Clearing the
    // handle makes a second call, such as the destructor's after an explicit Destroy, do nothing.
    if (FWindow && IsWindow(FWindow))
        DestroyWindow(FWindow);
    FWindow = nullptr;
}

HWND ParentWindow::ViewWindow() const
{
    // Without the check, a null parent would make FindWindowExW search the desktop's top-level
    // windows.
    return FWindow ? FindWindowExW(FWindow, nullptr, L"WV2FakeView", nullptr) : nullptr;
}

} // namespace host
