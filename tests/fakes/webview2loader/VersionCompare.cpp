/*
 * Parses dotted version strings into lists of numbers and compares two such lists part by part. A
 * string that breaks the format anywhere before a space yields no list at all, so the comparison
 * only sees well-formed versions.
 */
#include "VersionCompare.h"

#include <limits>

namespace wv2fake
{

namespace
{
bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// Reads the number at `at`; false when there is none or it does not fit.
bool ReadPart(std::wstring_view text, size_t& at, UINT64& part)
{
    if (at >= text.size() || !IsDigit(text[at]))
        return false;
    part = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at)
    {
        const UINT64 digit = static_cast<UINT64>(text[at] - L'0');
        // Tests before multiplying, because unsigned overflow would wrap unnoticed. With part at
        // 1844674407370955161 a further 5 still fits and gives the maximum, while a 6 is refused.
        if (part > (std::numeric_limits<UINT64>::max() - digit) / 10)
            return false;
        part = part * 10 + digit;
    }
    return true;
}
} // namespace

std::optional<std::vector<UINT64>> ParseVersion(std::wstring_view text)
{
    std::vector<UINT64> parts;
    for (size_t at = 0;;)
    {
        UINT64 part = 0;
        if (!ReadPart(text, at, part))
            return std::nullopt;
        parts.push_back(part);
        if (at == text.size() || text[at] == L' ')
            return parts;
        if (text[at] != L'.')
            return std::nullopt;
        // A number must follow the dot, so "1." and "1..2" fail in the next ReadPart.
        ++at;
    }
}

int CompareVersions(const std::vector<UINT64>& left, const std::vector<UINT64>& right)
{
    for (size_t i = 0; i < left.size() || i < right.size(); ++i)
    {
        const UINT64 a = i < left.size() ? left[i] : 0;
        const UINT64 b = i < right.size() ? right[i] : 0;
        // The first difference decides: 1.2 is below 1.10 because 2 is less than 10, whatever
        // follows.
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

} // namespace wv2fake
