// Whether the Evergreen WebView2 Runtime is installed, read from the keys its
// installer writes; the loader library is not touched for this.
#pragma once
#include "uWVVersion.h"

#include <optional>
#include <string>

namespace wv
{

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
