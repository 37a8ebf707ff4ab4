/*
 * Counts the USER objects, GDI objects, kernel handles and private bytes of another process from
 * outside it. GDI and kernel handle counts first ask the documented call, then read a lower-level
 * table themselves when that call gives nothing above zero. Nothing is kept between calls, and -1
 * stands for a count that could not be had.
 */
#include "Counts.h"

#include <psapi.h>
#include <winternl.h>

#include <algorithm>

#include <vector>

namespace e2e
{

namespace
{
constexpr NTSTATUS StatusInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

long GuiResources(HANDLE process, DWORD kind)
{
    // Zero is both a real count and the failure result, so the last error is cleared first: zero
    // with no error stays 0, zero with an error becomes -1.
    SetLastError(ERROR_SUCCESS);
    const DWORD count = GetGuiResources(process, kind);
    return count || GetLastError() == ERROR_SUCCESS ? static_cast<long>(count) : -1;
}

// Wine keeps a process's GDI objects in a table that its PEB points to, as
// Windows does; an entry in use holds the object's address.
struct GdiHandleEntry
{
    UINT64 Object;
    ULONG Owner;
    USHORT Unique;
    UCHAR Type;
    UCHAR Flags;
    UINT64 UserPointer;
};
// The table is read as raw bytes, so a different size would shift each entry after the first.
static_assert(sizeof(GdiHandleEntry) == 24);
constexpr size_t GdiTableEntries = 0x10000;
constexpr size_t PebGdiTableOffset = sizeof(void*) == 4 ? 0x94 : 0xF8;

template <class T>
bool ReadRemote(HANDLE process, const void* address, T& value)
{
    SIZE_T read = 0;
    return ReadProcessMemory(process, address, &value, sizeof value, &read) && read == sizeof value;
}

// Finds the table through the PEB and copies it in one read of 65536 * 24 = 1572864 bytes, then
// counts the entries with an object address. Offset and pointer width are this build's, so the
// process must have the same bitness.
long GdiTableCount(HANDLE process)
{
    PROCESS_BASIC_INFORMATION basic{};
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0)
        return -1;
    void* table = nullptr;
    const auto* peb = reinterpret_cast<const BYTE*>(basic.PebBaseAddress);
    if (!ReadRemote(process, peb + PebGdiTableOffset, table) || !table)
        return -1;
    std::vector<GdiHandleEntry> entries(GdiTableEntries);
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, table, entries.data(), entries.size() * sizeof(GdiHandleEntry), &read))
        return -1;
    long used = 0;
    for (size_t i = 0; i < read / sizeof(GdiHandleEntry); ++i)
        used += entries[i].Object != 0 ? 1 : 0;
    return used;
}

long SystemHandleTableCount(DWORD pid)
{
    std::vector<BYTE> buffer(1 << 20);
    NTSTATUS status = 0;
    for (;;)
    {
        ULONG needed = 0;
        status =
            NtQuerySystemInformation(static_cast<SYSTEM_INFORMATION_CLASS>(16 /* SystemHandleInformation */),
                                     buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status != StatusInfoLengthMismatch)
            break;
        // The table can grow between two calls, so the new size leaves room beyond what was asked
        // for. From 1 MiB, a need of 3000000 gives 3004096, as doubling reaches only 2097152.
        buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
    }
    if (status != 0)
        return -1;
    const auto* info = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
    long count = 0;
    for (ULONG i = 0; i < info->Count; ++i)
        count += info->Handle[i].OwnerPid == pid ? 1 : 0;
    return count;
}
} // namespace

long UserObjectCount(HANDLE process)
{
    return GuiResources(process, GR_USEROBJECTS);
}

long GdiObjectCount(HANDLE process)
{
    const long count = GuiResources(process, GR_GDIOBJECTS);
    // A zero goes to the table too, since a stubbed call can return 0 without setting an error.
    return count > 0 ? count : GdiTableCount(process);
}

long KernelHandleCount(DWORD pid, HANDLE process)
{
    DWORD count = 0;
    // A count of zero is taken as no answer, and the system-wide table is searched by process id
    // instead.
    if (GetProcessHandleCount(process, &count) && count > 0)
        return static_cast<long>(count);
    return SystemHandleTableCount(pid);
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
