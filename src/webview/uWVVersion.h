// Four-part version numbers, as the loader library's version resource and the
// runtime's registration write them.
#pragma once
#include <compare>
#include <optional>
#include <string>

namespace wv
{

struct TVersionNumber
{
    unsigned Major = 0;
    unsigned Minor = 0;
    unsigned Build = 0;
    unsigned Revision = 0;

    auto operator<=>(const TVersionNumber&) const = default;
    bool IsZero() const { return *this == TVersionNumber{}; }
    std::wstring ToString() const;
};

// "a.b.c.d" with one to four decimal parts; missing parts are zero. Anything
// else (empty text, letters, a part above 65535) is no version.
std::optional<TVersionNumber> ParseVersionNumber(const std::wstring& Text);

} // namespace wv
