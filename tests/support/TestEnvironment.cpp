/*
 * Scoped helpers change the environment, the temporary folder or the runtime's registration in
 * their constructors and undo it in their destructors, beside plain functions that read and write
 * whole files. The registration functions take root and registry view from RootOf, so writing,
 * reading and removing meet the same key. SetRuntimeRegistration is the one way to change a
 * registration here, and it checks for the scratch registry before it touches anything.
 */
#include "TestEnvironment.h"

#include "OwnedHandles.h"
#include "ScratchRegistry.h"
#include "SysUtils.h"
#include "uWVRuntimeInfo.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <vector>

namespace testing_support
{

const wchar_t* const InstalledRuntimeVersion = L"120.0.2210.91";

std::wstring ExeDir()
{
    const std::wstring path = vcl::ExecutablePath();
    return path.substr(0, path.find_last_of(L'\\'));
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::wstring name, const std::wstring& value)
    : FName(std::move(name))
{
    // With no buffer the call returns the size including the terminator: 4 for "abc", cut back to
    // 3 below. It returns 0 for a variable that does not exist; FOld then stays empty and the
    // destructor removes the variable instead of setting it to an empty text.
    const DWORD size = GetEnvironmentVariableW(FName.c_str(), nullptr, 0);
    if (size)
    {
        std::wstring old(size, L'\0');
        GetEnvironmentVariableW(FName.c_str(), old.data(), size);
        old.resize(size - 1);
        FOld = old;
    }
    SetEnvironmentVariableW(FName.c_str(), value.c_str());
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    SetEnvironmentVariableW(FName.c_str(), FOld ? FOld->c_str() : nullptr);
}

TempDir::TempDir()
{
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    // Tick count and process id only pick a starting number; CreateDirectoryW decides whether a
    // name is free, and a taken one moves on to the next number. Any other error ends the search
    // with FPath empty, and the destructor then deletes nothing.
    for (unsigned n = GetTickCount() ^ GetCurrentProcessId();; ++n)
    {
        std::wstring candidate = std::wstring(base) + L"zafirel-test-" + std::to_wstring(n);
        if (CreateDirectoryW(candidate.c_str(), nullptr))
        {
            FPath = candidate;
            break;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
}

TempDir::~TempDir()
{
    if (FPath.empty())
        return;
    // pFrom is a list of paths, each ended by a null and the list by one more, hence the two added
    // here.
    std::vector<wchar_t> from(FPath.begin(), FPath.end());
    from.push_back(L'\0');
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.data();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationW(&op);
}

bool WriteFileBytes(const std::wstring& path, const void* data, size_t size)
{
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // An empty file needs no write: `written` stays 0 and equals `size`. A write that stores fewer
    // bytes than asked counts as a failure.
    const BOOL ok = size == 0 || WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
    return ok && written == size;
}

std::string ReadFileBytes(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    if (!bytes.empty())
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    // Keeps only what was really read, so a failed read gives an empty string rather than a run of
    // zero bytes.
    bytes.resize(read);
    return bytes;
}

namespace
{

struct RegistrationRoot
{
    HKEY Root;
    REGSAM View;
    const wchar_t* Name;
};

RegistrationRoot RootOf(RuntimeScope scope)
{
    if (scope == RuntimeScope::Machine)
        return {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"HKEY_LOCAL_MACHINE"};
    return {HKEY_CURRENT_USER, 0, L"HKEY_CURRENT_USER"};
}

LSTATUS WriteVersion(const RegistrationRoot& root, const wchar_t* version)
{
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(root.Root, wv::RuntimeClientKey, 0, nullptr, 0,
                                     KEY_SET_VALUE | root.View, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    OwnedKey owned(key);
    // The size is in bytes and includes the terminator: "120.0.2210.91" has 13 characters, so 14 *
    // 2 = 28 bytes.
    return RegSetValueExW(key, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                          static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t)));
}

LSTATUS RemoveRegistration(const RegistrationRoot& root)
{
    const LSTATUS status = RegDeleteKeyExW(root.Root, wv::RuntimeClientKey, root.View, 0);
    // A registration that is not there is already removed, so removing twice succeeds.
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

} // namespace

std::wstring SetRuntimeRegistration(RuntimeScope scope, const wchar_t* version)
{
    const RegistrationRoot root = RootOf(scope);
    if (!IsScratchRegistry(root.Root, root.View))
        return std::wstring(root.Name) + L" is the machine's own, not this process's scratch registry: its "
                                         L"runtime registration is left alone";
    const LSTATUS status = version ? WriteVersion(root, version) : RemoveRegistration(root);
    if (status == ERROR_SUCCESS)
        return {};
    return std::wstring(version ? L"cannot write" : L"cannot remove") + L" the runtime's registration in " +
           root.Name + L" (error " + std::to_wstring(status) + L")";
}

std::optional<std::wstring> RuntimeRegistration(RuntimeScope scope)
{
    const RegistrationRoot root = RootOf(scope);
    OwnedKey key = OpenKey(root.Root, wv::RuntimeClientKey, KEY_QUERY_VALUE | root.View);
    DWORD type = 0;
    DWORD bytes = 0;
    // The first query asks only for type and size; a value that is not plain text counts as no
    // registration.
    if (!key || RegQueryValueExW(key.get(), L"pv", nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    // Registry text may be stored without its terminator, so one extra zeroed element ends it in
    // any case: 28 bytes get 15 elements.
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key.get(), L"pv", nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(text.data());
}

// FBefore is read in the initializer list, before the body replaces the registration. A refusal is
// reported as a non-fatal failure, so the test fails but its code still runs on.
ScopedRuntimeRegistration::ScopedRuntimeRegistration(const wchar_t* version, RuntimeScope scope)
    : FScope(scope), FBefore(RuntimeRegistration(scope))
{
    const std::wstring error = SetRuntimeRegistration(scope, version);
    if (!error.empty())
        ADD_FAILURE() << testing::PrintToString(error);
}

ScopedRuntimeRegistration::~ScopedRuntimeRegistration()
{
    // An empty FBefore becomes nullptr, which removes the registration the constructor made.
    const std::wstring error = SetRuntimeRegistration(FScope, FBefore ? FBefore->c_str() : nullptr);
    if (!error.empty())
        ADD_FAILURE() << testing::PrintToString(error);
}

} // namespace testing_support
