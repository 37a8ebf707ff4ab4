#include "ScratchRegistry.h"

#include <cwchar>
#include <cwctype>

namespace testing_support
{

namespace
{

// A value of the scratch roots' Software keys: the machine's own never has it.
constexpr wchar_t ScratchMark[] = L"Zafirel-tests scratch registry";
// Sweeping takes milliseconds; a process that cannot get the mutex within this
// leaves the sweeping to the next one.
constexpr DWORD SweepWaitMs = 10000;
// Another process removing the emptied parent key just then (ERROR_KEY_DELETED).
constexpr int CreateAttempts = 5;

bool ParseScratchKeyName(const std::wstring& name, DWORD& processId, FILETIME& created)
{
    const size_t dash = name.find(L'-');
    if (dash == 0 || dash == std::wstring::npos || !std::iswdigit(name[0]) || !std::iswxdigit(name[dash + 1]))
        return false;
    processId = static_cast<DWORD>(std::wcstoul(name.c_str(), nullptr, 10));
    const unsigned long long time = std::wcstoull(name.c_str() + dash + 1, nullptr, 16);
    created.dwLowDateTime = static_cast<DWORD>(time);
    created.dwHighDateTime = static_cast<DWORD>(time >> 32);
    // Only the exact form ScratchKeyName writes: no other key is taken for one.
    return ScratchKeyName(processId, created) == name;
}

bool ProcessStillRuns(DWORD processId, const FILETIME& created)
{
    OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED; // there, but not ours to look at
    const FILETIME actual = ProcessCreationTime(process.get());
    DWORD code = 0;
    return CompareFileTime(&actual, &created) == 0 && GetExitCodeProcess(process.get(), &code) &&
           code == STILL_ACTIVE;
}

// The scratch keys of processes that ended without removing theirs (killed,
// crashed, or stopped by CTest's timeout).
void SweepStaleKeys()
{
    HeldMutex sweeping(ScratchSweepMutexName, SweepWaitMs);
    if (!sweeping.Held())
        return;
    OwnedKey parent = OpenKey(HKEY_CURRENT_USER, ScratchRegistryParent, KEY_ENUMERATE_SUB_KEYS);
    if (!parent)
        return;
    for (const std::wstring& name : SubkeyNames(parent.get()))
    {
        DWORD processId = 0;
        FILETIME created{};
        if (ParseScratchKeyName(name, processId, created) && !ProcessStillRuns(processId, created))
            DeleteKeyTree(HKEY_CURRENT_USER, std::wstring(ScratchRegistryParent) + L"\\" + name);
    }
}

std::wstring StatusText(const wchar_t* what, const std::wstring& path, LSTATUS status)
{
    return std::wstring(what) + L" HKEY_CURRENT_USER\\" + path + L" (error " + std::to_wstring(status) + L")";
}

// One of the two roots, with its mark; null and the reason in `error` if not.
OwnedKey CreateScratchRoot(const std::wstring& path, std::wstring& error)
{
    LSTATUS status = ERROR_KEY_DELETED;
    HKEY root = nullptr;
    for (int attempt = 0; attempt < CreateAttempts && status == ERROR_KEY_DELETED; ++attempt)
        status = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &root, nullptr);
    if (status != ERROR_SUCCESS)
    {
        error = StatusText(L"cannot create", path, status);
        return nullptr;
    }
    OwnedKey owned(root);
    HKEY software = nullptr;
    status = RegCreateKeyExW(root, L"Software", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &software, nullptr);
    if (status == ERROR_SUCCESS)
    {
        status = RegSetValueExW(software, ScratchMark, 0, REG_SZ, reinterpret_cast<const BYTE*>(L""),
                                sizeof(wchar_t));
        RegCloseKey(software);
    }
    if (status != ERROR_SUCCESS)
    {
        error = StatusText(L"cannot mark", path + L"\\Software", status);
        return nullptr;
    }
    return owned;
}

} // namespace

std::wstring ScratchKeyName(DWORD processId, const FILETIME& created)
{
    const unsigned long long time =
        (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    std::wstring hex(16, L'0');
    for (int digit = 15, shift = 0; digit >= 0; --digit, shift += 4)
        hex[digit] = L"0123456789ABCDEF"[(time >> shift) & 0xF];
    return std::to_wstring(processId) + L"-" + hex;
}

FILETIME ProcessCreationTime(HANDLE process)
{
    FILETIME created{}, exited{}, kernel{}, user{};
    GetProcessTimes(process, &created, &exited, &kernel, &user);
    return created;
}

bool IsScratchRegistry(HKEY root, REGSAM view)
{
    OwnedKey software = OpenKey(root, L"Software", KEY_QUERY_VALUE | view);
    return software &&
           RegQueryValueExW(software.get(), ScratchMark, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

ScratchRegistry::ScratchRegistry()
{
    SweepStaleKeys();
    if (Make())
        Redirect();
    if (!FError.empty())
        Undo();
}

ScratchRegistry::~ScratchRegistry()
{
    Undo();
}

bool ScratchRegistry::Make()
{
    FPath = std::wstring(ScratchRegistryParent) + L"\\" +
            ScratchKeyName(GetCurrentProcessId(), ProcessCreationTime(GetCurrentProcess()));
    FUser = CreateScratchRoot(FPath + L"\\HKEY_CURRENT_USER", FError);
    if (FUser)
        FMachine = CreateScratchRoot(FPath + L"\\HKEY_LOCAL_MACHINE", FError);
    return FUser && FMachine;
}

void ScratchRegistry::Redirect()
{
    LSTATUS status = RegOverridePredefKey(HKEY_CURRENT_USER, FUser.get());
    FUserRedirected = status == ERROR_SUCCESS;
    if (FUserRedirected)
    {
        status = RegOverridePredefKey(HKEY_LOCAL_MACHINE, FMachine.get());
        FMachineRedirected = status == ERROR_SUCCESS;
    }
    if (status != ERROR_SUCCESS)
    {
        FError = L"RegOverridePredefKey failed (error " + std::to_wstring(status) + L")";
        return;
    }
    // What the lookups open must be ours, the 32-bit view of the machine's root included.
    if (!IsScratchRegistry(HKEY_CURRENT_USER, 0) || !IsScratchRegistry(HKEY_LOCAL_MACHINE, 0) ||
        !IsScratchRegistry(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY))
        FError =
            L"RegOverridePredefKey succeeded, but HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE still opens the "
            L"machine's keys";
}

void ScratchRegistry::Undo() noexcept
{
    if (FMachineRedirected)
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    if (FUserRedirected)
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    FMachineRedirected = FUserRedirected = false;
    FUser.reset();
    FMachine.reset();
    if (FPath.empty())
        return;
    DeleteKeyTree(HKEY_CURRENT_USER, FPath);
    RegDeleteKeyW(HKEY_CURRENT_USER, ScratchRegistryParent); // only once no process has a key in it
    FPath.clear();
}

} // namespace testing_support
