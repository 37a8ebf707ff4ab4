/*
 * Three scoped tools watch or block window calls: one redirects the executable's ShowWindow
 * imports to a recording function, the other two install hooks on the current thread. Their
 * callbacks receive no object, so each finds its instance through a global or thread-local
 * pointer. That pointer admits one active instance at a time; a further one does nothing and
 * leaves the first in place. ShowWindow calls and sent messages take their numbers from the same
 * counter, so the two records can be put in one order.
 */
#include "WindowSpies.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <utility>

namespace testing_support
{

namespace
{
std::atomic<unsigned long> NextSequence{1};

using ShowWindowFunction = BOOL(WINAPI*)(HWND, int);
std::atomic<ShowWindowSpy*> ActiveShowSpy{nullptr};
// The system's ShowWindow, as the loader bound it into the import table.
std::atomic<ULONG_PTR> RealShowWindow{0};

thread_local SentMessageSpy* ThreadMessageSpy = nullptr;

template <class T>
T* At(HMODULE module, DWORD rva)
{
    // An RVA is an offset from the address the module is loaded at, so this reads the image in
    // memory, not the file.
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

// Compares by name where the name table exists. An import by ordinal has no name and never matches
// there. Without the table the slot's address must equal the function's, and a `resolved` of 0
// matches nothing.
bool ImportsFunction(HMODULE module, const IMAGE_THUNK_DATA* names, size_t index, ULONG_PTR bound,
                     const char* function, ULONG_PTR resolved)
{
    // Without a name table only the bound address tells which import a slot is.
    if (!names)
        return resolved && bound == resolved;
    if (IMAGE_SNAP_BY_ORDINAL(names[index].u1.Ordinal))
        return false;
    const auto* byName = At<IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(names[index].u1.AddressOfData));
    return std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0;
}

// Every import table slot of `module` bound to `dll`!`function`; a linker may
// give one library more than one import descriptor.
std::vector<ULONG_PTR*> ImportSlots(HMODULE module, const char* dll, const char* function)
{
    std::vector<ULONG_PTR*> slots;
    const auto* dos = At<IMAGE_DOS_HEADER>(module, 0);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return slots;
    const auto* nt = At<IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos->e_lfanew));
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress || !imports.Size)
        return slots;
    HMODULE library = GetModuleHandleA(dll);
    const auto resolved =
        library ? reinterpret_cast<ULONG_PTR>(reinterpret_cast<void*>(GetProcAddress(library, function))) : 0;
    for (auto* entry = At<IMAGE_IMPORT_DESCRIPTOR>(module, imports.VirtualAddress); entry->Name; ++entry)
    {
        if (lstrcmpiA(At<const char>(module, entry->Name), dll) != 0)
            continue;
        // The loader overwrites the FirstThunk array with addresses, while OriginalFirstThunk
        // keeps the names. The two run in parallel, so names[i] describes bound[i], and a zero
        // entry ends them.
        const auto* names =
            entry->OriginalFirstThunk ? At<IMAGE_THUNK_DATA>(module, entry->OriginalFirstThunk) : nullptr;
        auto* bound = At<IMAGE_THUNK_DATA>(module, entry->FirstThunk);
        for (size_t i = 0; bound[i].u1.Function; ++i)
            if (ImportsFunction(module, names, i, bound[i].u1.Function, function, resolved))
                slots.push_back(reinterpret_cast<ULONG_PTR*>(&bound[i].u1.Function));
    }
    return slots;
}

void WriteSlot(ULONG_PTR* slot, ULONG_PTR value)
{
    DWORD old = 0;
    // The import table may lie in read-only pages, so the page is made writable for the one store
    // and then gets its old protection back.
    if (!VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &old))
        return;
    *slot = value;
    DWORD ignored = 0;
    VirtualProtect(slot, sizeof(*slot), old, &ignored);
}
} // namespace

// ---------------------------------------------------------------------------
// ShowWindowSpy

ShowWindowSpy::ShowWindowSpy()
{
    ShowWindowSpy* none = nullptr;
    // Claims the single place only if it is empty. A spy that loses leaves FSlots empty, which
    // tells its destructor to touch neither the slots nor the winner's pointer.
    if (!ActiveShowSpy.compare_exchange_strong(none, this))
        return;
    // Only the main executable's imports are redirected: calls made from other modules, or through
    // an address from GetProcAddress, are not recorded.
    FSlots = ImportSlots(GetModuleHandleW(nullptr), "user32.dll", "ShowWindow");
    if (FSlots.empty())
    {
        ActiveShowSpy = nullptr;
        return;
    }
    // The real address must be stored before the first slot changes, because Recording calls on
    // through it.
    RealShowWindow = *FSlots.front();
    for (ULONG_PTR* slot : FSlots)
        WriteSlot(slot, reinterpret_cast<ULONG_PTR>(&ShowWindowSpy::Recording));
}

ShowWindowSpy::~ShowWindowSpy()
{
    if (FSlots.empty())
        return;
    for (ULONG_PTR* slot : FSlots)
        WriteSlot(slot, RealShowWindow);
    ActiveShowSpy = nullptr;
}

BOOL WINAPI ShowWindowSpy::Recording(HWND wnd, int cmdShow)
{
    // Recorded before the real call, so messages sent while the window is being shown get higher
    // numbers: if the call takes 5, they start at 6 or later.
    if (ShowWindowSpy* spy = ActiveShowSpy)
        spy->Add(wnd, cmdShow);
    return reinterpret_cast<ShowWindowFunction>(RealShowWindow.load())(wnd, cmdShow);
}

void ShowWindowSpy::Add(HWND wnd, int cmdShow)
{
    std::lock_guard<std::mutex> lock(FLock);
    FCalls.push_back({wnd, cmdShow, NextSequence++});
}

std::vector<ShowWindowCall> ShowWindowSpy::Calls() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FCalls;
}

std::vector<int> ShowWindowSpy::CommandsFor(HWND wnd) const
{
    std::vector<int> commands;
    // Calls() takes the lock itself and returns a copy. FLock is not recursive, so it must not be
    // held here.
    for (const ShowWindowCall& call : Calls())
        if (call.Wnd == wnd)
            commands.push_back(call.CmdShow);
    return commands;
}

void ShowWindowSpy::Clear()
{
    std::lock_guard<std::mutex> lock(FLock);
    FCalls.clear();
}

// ---------------------------------------------------------------------------
// SentMessageSpy

SentMessageSpy::SentMessageSpy(HWND target, std::vector<UINT> messages)
    : FTarget(target), FWanted(std::move(messages))
{
    if (ThreadMessageSpy)
        return;
    // This hook sees messages sent to this thread's windows before their window procedures do;
    // posted messages do not pass through it. Hook and pointer both belong to the thread, so the
    // spy must be destroyed on the thread that made it.
    FHook = SetWindowsHookExW(WH_CALLWNDPROC, &SentMessageSpy::Hook, nullptr, GetCurrentThreadId());
    if (FHook)
        ThreadMessageSpy = this;
}

SentMessageSpy::~SentMessageSpy()
{
    if (!FHook)
        return;
    UnhookWindowsHookEx(FHook);
    ThreadMessageSpy = nullptr;
}

LRESULT CALLBACK SentMessageSpy::Hook(int code, WPARAM wParam, LPARAM lParam)
{
    SentMessageSpy* spy = ThreadMessageSpy;
    if (code == HC_ACTION && spy)
        spy->Look(*reinterpret_cast<const CWPSTRUCT*>(lParam));
    return CallNextHookEx(spy ? spy->FHook : nullptr, code, wParam, lParam);
}

void SentMessageSpy::Look(const CWPSTRUCT& message)
{
    // A null target takes messages for any window of the thread.
    if (FTarget && message.hwnd != FTarget)
        return;
    if (std::find(FWanted.begin(), FWanted.end(), message.message) == FWanted.end())
        return;
    FSeen.push_back({message.hwnd, message.message, message.wParam, message.lParam, NextSequence++});
}

// ---------------------------------------------------------------------------
// WindowCreationRefusal

namespace
{
thread_local WindowCreationRefusal* ThreadRefusal = nullptr;
}

WindowCreationRefusal::WindowCreationRefusal(std::wstring windowClass) : FClass(std::move(windowClass))
{
    if (ThreadRefusal)
        return;
    FHook = SetWindowsHookExW(WH_CBT, &WindowCreationRefusal::Hook, nullptr, GetCurrentThreadId());
    if (FHook)
        ThreadRefusal = this;
}

WindowCreationRefusal::~WindowCreationRefusal()
{
    if (!FHook)
        return;
    UnhookWindowsHookEx(FHook);
    ThreadRefusal = nullptr;
}

LRESULT CALLBACK WindowCreationRefusal::Hook(int code, WPARAM wParam, LPARAM lParam)
{
    WindowCreationRefusal* self = ThreadRefusal;
    if (self && code == HCBT_CREATEWND)
    {
        // lpszClass is either a pointer to a name or a small atom value, which must not be read as
        // text. For an atom the name comes from the new window, whose handle is in wParam; if that
        // fails, the second IS_INTRESOURCE test keeps the atom out of the comparison.
        const wchar_t* name = reinterpret_cast<const CBT_CREATEWNDW*>(lParam)->lpcs->lpszClass;
        wchar_t atomName[256] = {};
        // A class may be given by its atom rather than its name.
        if (name && IS_INTRESOURCE(name) &&
            GetClassNameW(reinterpret_cast<HWND>(wParam), atomName, static_cast<int>(std::size(atomName))))
            name = atomName;
        if (name && !IS_INTRESOURCE(name) && _wcsicmp(name, self->FClass.c_str()) == 0)
        {
            ++self->FRefused;
            // A nonzero result makes the system drop the window, so the creating call returns
            // null. Later hooks in the chain are not asked.
            return 1;
        }
    }
    return CallNextHookEx(self ? self->FHook : nullptr, code, wParam, lParam);
}

} // namespace testing_support
