#include "TestEnvironment.h"

#include "SysUtils.h"
#include "uWVRuntimeInfo.h"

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
    bytes.resize(read);
    return bytes;
}

void SetRuntimeRegistration(const wchar_t* version)
{
    if (!version)
    {
        RegDeleteKeyW(HKEY_CURRENT_USER, wv::RuntimeClientKey);
        return;
    }
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, wv::RuntimeClientKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(key, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                   static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

} // namespace testing_support
