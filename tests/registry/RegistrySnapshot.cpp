/*
 * Flattens a registry key into a sorted list of entries and rebuilds a key from such a list.
 * Reading recurses from the key downwards, adding one entry for each key it opens and one for each
 * value it reads, with paths relative to the top. Writing first empties the key, then replays the
 * entries. An empty list stands for a missing key, in both directions.
 */
#include "RegistrySnapshot.h"

#include "OwnedHandles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <tuple>

namespace registry_tests
{

using testing_support::OpenKey;
using testing_support::OwnedKey;
using testing_support::SubkeyNames;

namespace
{

std::wstring Below(const std::wstring& path, const std::wstring& name)
{
    return path.empty() ? name : path + L"\\" + name;
}

void ReadValues(HKEY key, const std::wstring& relative, std::vector<RegistryEntry>& entries)
{
    DWORD count = 0, longestName = 0, longestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName,
                         &longestData, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    // The reported longest name leaves out the terminating null, which RegEnumValueW needs room
    // for: a longest name of 8 takes a buffer of 9.
    std::vector<wchar_t> name(longestName + 1);
    std::vector<BYTE> data(longestData);
    for (DWORD index = 0; index < count; ++index)
    {
        // Both sizes are set again on each pass, because the call overwrites them with the lengths
        // it returned. After the name "pv" the length is 2, too short for a longer name next.
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        if (RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &size) !=
            ERROR_SUCCESS)
            continue;
        entries.push_back({relative, std::wstring(name.data(), nameLength), type,
                           std::vector<BYTE>(data.begin(), data.begin() + size)});
    }
}

void ReadTree(HKEY key, const std::wstring& relative, REGSAM view, std::vector<RegistryEntry>& entries)
{
    // Added before any value, so that a key with neither values nor subkeys still yields an entry
    // and Exists() is true for it.
    entries.push_back({relative, std::nullopt, REG_NONE, {}});
    ReadValues(key, relative, entries);
    for (const std::wstring& name : SubkeyNames(key))
        if (OwnedKey subkey = OpenKey(key, name.c_str(), KEY_READ | view))
            ReadTree(subkey.get(), Below(relative, name), view, entries);
}

LSTATUS WriteEntry(HKEY root, const std::wstring& path, REGSAM view, const RegistryEntry& entry)
{
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(root, Below(path, entry.Key).c_str(), 0, nullptr, 0,
                                     KEY_SET_VALUE | view, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    OwnedKey owned(key);
    // An entry without a value is done once its key is created, which is how empty keys come back.
    if (entry.Value)
        status = RegSetValueExW(key, entry.Value->c_str(), 0, entry.Type, entry.Data.data(),
                                static_cast<DWORD>(entry.Data.size()));
    return status;
}

} // namespace

RegistrySnapshot ReadRegistryTree(HKEY root, const std::wstring& path, REGSAM view)
{
    RegistrySnapshot snapshot;
    if (OwnedKey key = OpenKey(root, path.c_str(), KEY_READ | view))
        ReadTree(key.get(), L"", view, snapshot.Entries);
    std::sort(snapshot.Entries.begin(), snapshot.Entries.end(),
              [](const RegistryEntry& a, const RegistryEntry& b) {
                  // An absent value sorts before any present one, so a key's own entry precedes
                  // its values, whatever order the registry listed them in.
                  return std::tie(a.Key, a.Value) < std::tie(b.Key, b.Value);
              });
    return snapshot;
}

LSTATUS WriteRegistryTree(HKEY root, const std::wstring& path, REGSAM view, const RegistrySnapshot& snapshot)
{
    if (OwnedKey key = OpenKey(root, path.c_str(), KEY_ALL_ACCESS | view))
    {
        // With no subkey named, this removes the values and subkeys but keeps the key itself,
        // which is deleted below only for an empty snapshot.
        const LSTATUS status = RegDeleteTreeW(key.get(), nullptr);
        if (status != ERROR_SUCCESS)
            return status;
    }
    if (!snapshot.Exists())
    {
        const LSTATUS status = RegDeleteKeyExW(root, path.c_str(), view, 0);
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    }
    for (const RegistryEntry& entry : snapshot.Entries)
        if (const LSTATUS status = WriteEntry(root, path, view, entry); status != ERROR_SUCCESS)
            return status;
    return ERROR_SUCCESS;
}

void PrintTo(const RegistrySnapshot& snapshot, std::ostream* out)
{
    if (!snapshot.Exists())
        *out << "(no such key)";
    for (const RegistryEntry& entry : snapshot.Entries)
    {
        *out << "\n  [" << testing::PrintToString(entry.Key) << "]";
        if (!entry.Value)
            continue;
        *out << " " << testing::PrintToString(*entry.Value) << " type " << entry.Type << ":";
        // The stream returns to decimal after each byte, or the next entry's type would print in
        // hex, 11 as b.
        for (BYTE byte : entry.Data)
            *out << " " << std::hex << std::setw(2) << std::setfill('0') << static_cast<unsigned>(byte)
                 << std::dec;
    }
}

} // namespace registry_tests
