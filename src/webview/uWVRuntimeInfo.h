// Whether the Evergreen WebView2 Runtime is installed, read from the keys its
// installer writes; the loader library is not touched for this.
#pragma once
#include "uWVVersion.h"

#include <optional>
#include <string>

namespace wv
{

// Where the runtime's installer registers it: under HKEY_LOCAL_MACHINE for the
// machine, under HKEY_CURRENT_USER for one user; its value "pv" is the version.
// The scripts and the end-to-end tests read the key from this line as well.
inline constexpr wchar_t RuntimeClientKey[] =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

struct TInstalledRuntime
{
    TVersionNumber Version;
    std::wstring Key; // where the version was found, for the log
};

// The machine-wide registration first (the 32-bit view of HKLM, where a 32-bit
// program looks on 64-bit Windows too), then the user's. A registration counts
// only with a version above 0.0.0.0.
std::optional<TInstalledRuntime> FindInstalledRuntime();

} // namespace wv
