// A registry key with everything below it, as bytes, to compare and to put back.
#pragma once
#include <windows.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace registry_tests
{

struct RegistryEntry
{
    std::wstring Key;                  // below the snapshot's key; empty for that key itself
    std::optional<std::wstring> Value; // none: the key itself, so that a key without values shows too
    DWORD Type = REG_NONE;
    std::vector<BYTE> Data;

    bool operator==(const RegistryEntry&) const = default;
};

// Sorted, so that two reads of the same keys compare equal. No entries: the key does not exist.
struct RegistrySnapshot
{
    std::vector<RegistryEntry> Entries;

    bool Exists() const { return !Entries.empty(); }
    bool operator==(const RegistrySnapshot&) const = default;
};

// `view`: 0, or KEY_WOW64_32KEY for the 32-bit view of HKEY_LOCAL_MACHINE.
RegistrySnapshot ReadRegistryTree(HKEY root, const std::wstring& path, REGSAM view);

// Makes the key at `path` hold exactly what `snapshot` holds (its times
// aside), removing what else is there; removes the key if it did not exist.
LSTATUS WriteRegistryTree(HKEY root, const std::wstring& path, REGSAM view, const RegistrySnapshot& snapshot);

void PrintTo(const RegistrySnapshot& snapshot, std::ostream* out);

} // namespace registry_tests
