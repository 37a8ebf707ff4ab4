/*
 * Converts version numbers to dotted text and back; parsing reads one part per round and succeeds
 * only where the text ends right after a part.
 */
#include "uWVVersion.h"

#include "uWVSystem.h"

#include <cwctype>

namespace wv
{

std::wstring TVersionNumber::ToString() const
{
    return DecimalText(Major) + L'.' + DecimalText(Minor) + L'.' + DecimalText(Build) + L'.' +
           DecimalText(Revision);
}

std::optional<TVersionNumber> ParseVersionNumber(const std::wstring& Text)
{
    unsigned parts[4] = {};
    size_t count = 0;
    size_t pos = 0;
    while (count < 4)
    {
        size_t end = pos;
        unsigned value = 0;
        // Stopping above 65535 keeps the product from overflowing: 99999999 is given up at 99999.
        while (end < Text.size() && std::iswdigit(Text[end]) && value <= 65535)
            value = value * 10 + static_cast<unsigned>(Text[end++] - L'0');
        if (end == pos || value > 65535)
            return std::nullopt;
        parts[count++] = value;
        if (end == Text.size())
            return TVersionNumber{parts[0], parts[1], parts[2], parts[3]};
        if (Text[end] != L'.')
            return std::nullopt;
        // After a trailing dot the next round finds no digit and fails.
        pos = end + 1;
    }
    return std::nullopt;
}

} // namespace wv
