#include "Counts.h"

#include <psapi.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace e2e
{

namespace
{
long GuiResources(HANDLE process, DWORD kind)
{
    // Zero is both a real count and the failure result, so the last error is cleared first: zero
    // with no error stays 0, zero with an error becomes -1.
    SetLastError(ERROR_SUCCESS);
    const DWORD count = GetGuiResources(process, kind);
    return count || GetLastError() == ERROR_SUCCESS ? static_cast<long>(count) : -1;
}

// Wine's way to the handle count: ntdll's system-wide handle table
// (NtQuerySystemInformation, class SystemHandleInformation), which Windows
// fills in the same layout. No SDK of Microsoft's declares the class or its
// layout, so both are declared here, by hand, and the function is looked up
// at run time: nothing of it is linked or compiled in from a vendor's header.
namespace native_handle_table
{
using Status = LONG;
using QuerySystemInformation = Status(WINAPI*)(ULONG infoClass, void* buffer, ULONG size, ULONG* needed);
constexpr ULONG SystemHandleInformation = 16;
constexpr Status InfoLengthMismatch = static_cast<Status>(0xC0000004L);

struct Entry
{
    ULONG OwnerPid;
    UCHAR ObjectType;
    UCHAR Flags;
    USHORT Value;
    void* Object;
    ULONG GrantedAccess;
};
// The count, then the entries at their own alignment.
struct Head
{
    ULONG Count;
    Entry First;
};
static_assert(sizeof(void*) != 4 || (sizeof(Entry) == 16 && offsetof(Head, First) == 4), "x86 layout");

QuerySystemInformation Function()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Through void(*)(): the one function-pointer cast the compilers accept silently.
    return ntdll ? reinterpret_cast<QuerySystemInformation>(
                       reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQuerySystemInformation")))
                 : nullptr;
}

// The table as it is now, or nothing.
std::vector<BYTE> Snapshot()
{
    const QuerySystemInformation query = Function();
    if (!query)
        return {};
    std::vector<BYTE> buffer(1 << 20);
    for (;;)
    {
        ULONG needed = 0;
        const Status status =
            query(SystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0)
            return buffer;
        if (status != InfoLengthMismatch)
            return {};
        buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
    }
}

long CountOf(DWORD pid)
{
    const std::vector<BYTE> table = Snapshot();
    if (table.size() < offsetof(Head, First))
        return -1;
    ULONG entries = 0;
    std::memcpy(&entries, table.data(), sizeof entries);
    if (entries > (table.size() - offsetof(Head, First)) / sizeof(Entry))
        return -1;
    long count = 0;
    for (ULONG i = 0; i < entries; ++i)
    {
        Entry entry;
        std::memcpy(&entry, table.data() + offsetof(Head, First) + i * sizeof(Entry), sizeof entry);
        count += entry.OwnerPid == pid ? 1 : 0;
    }
    return count;
}
} // namespace native_handle_table
} // namespace

long UserObjectCount(HANDLE process)
{
    return GuiResources(process, GR_USEROBJECTS);
}

long GdiObjectCount(HANDLE process)
{
    return GuiResources(process, GR_GDIOBJECTS);
}

long KernelHandleCount(DWORD pid, HANDLE process)
{
    DWORD count = 0;
    if (GetProcessHandleCount(process, &count) && count > 0)
        return static_cast<long>(count);
    return native_handle_table::CountOf(pid);
}

long long PrivateBytes(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory) ||
        memory.PrivateUsage == 0)
        return -1;
    return static_cast<long long>(memory.PrivateUsage);
}

} // namespace e2e
