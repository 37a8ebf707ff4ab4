#include "uWVRuntimeInfo.h"

#include "uWVSystem.h"

#include <windows.h>

namespace wv
{

namespace
{

constexpr wchar_t MachineKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t UserKey[] =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::optional<TVersionNumber> RegisteredVersion(HKEY Root, const wchar_t* SubKey, REGSAM View)
{
    TRegistryKey key(Root, SubKey, KEY_QUERY_VALUE | View);
    std::optional<TVersionNumber> version = ParseVersionNumber(key.ReadString(L"pv"));
    if (!version || version->IsZero())
        return std::nullopt;
    return version;
}

} // namespace

std::optional<TInstalledRuntime> FindInstalledRuntime()
{
    if (auto version = RegisteredVersion(HKEY_LOCAL_MACHINE, MachineKey, KEY_WOW64_32KEY))
        return TInstalledRuntime{*version, std::wstring(L"HKEY_LOCAL_MACHINE\\") + MachineKey};
    if (auto version = RegisteredVersion(HKEY_CURRENT_USER, UserKey, 0))
        return TInstalledRuntime{*version, std::wstring(L"HKEY_CURRENT_USER\\") + UserKey};
    return std::nullopt;
}

} // namespace wv
