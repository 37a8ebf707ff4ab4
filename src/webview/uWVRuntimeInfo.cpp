/*
 * Reads the runtime's version from the registry, machine key first and user key second, and
 * returns the first usable one with the key path it came from.
 */
#include "uWVRuntimeInfo.h"

#include "uWVSystem.h"

#include <windows.h>

namespace wv
{

namespace
{

std::optional<TVersionNumber> RegisteredVersion(HKEY Root, const wchar_t* SubKey, REGSAM View)
{
    TRegistryKey key(Root, SubKey, KEY_QUERY_VALUE | View);
    // A missing key or value reads as empty text, which does not parse, so it ends in nullopt as
    // well.
    std::optional<TVersionNumber> version = ParseVersionNumber(key.ReadString(L"pv"));
    if (!version || version->IsZero())
        return std::nullopt;
    return version;
}

} // namespace

std::optional<TInstalledRuntime> FindInstalledRuntime()
{
    if (auto version = RegisteredVersion(HKEY_LOCAL_MACHINE, RuntimeClientKey, KEY_WOW64_32KEY))
        return TInstalledRuntime{*version, std::wstring(L"HKEY_LOCAL_MACHINE\\") + RuntimeClientKey};
    if (auto version = RegisteredVersion(HKEY_CURRENT_USER, RuntimeClientKey, 0))
        return TInstalledRuntime{*version, std::wstring(L"HKEY_CURRENT_USER\\") + RuntimeClientKey};
    return std::nullopt;
}

} // namespace wv
