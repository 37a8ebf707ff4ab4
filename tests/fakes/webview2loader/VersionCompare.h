// Version strings as the loader reads them: dotted decimal numbers, maybe
// followed by a space and a channel name ("120.0.2210.91 beta"), which does
// not count in comparisons.
#pragma once
#include <windows.h>

#include <optional>
#include <string_view>
#include <vector>

namespace wv2fake
{

std::optional<std::vector<UINT64>> ParseVersion(std::wstring_view text);

// -1, 0 or +1; parts one side lacks count as 0, so 1.0 equals 1.0.0.0.
int CompareVersions(const std::vector<UINT64>& left, const std::vector<UINT64>& right);

} // namespace wv2fake
