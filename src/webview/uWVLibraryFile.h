// Checks of the loader library's file made before it is loaded: loading a
// library runs its code, so a file of the wrong kind is refused on its bytes.
#pragma once
#include "uWVVersion.h"

#include <string>

namespace wv
{

// What is wrong with the file at `Path` as this process's WebView2 loader
// library, as an entry for the loader's error log; empty if nothing is.
// It must exist as a file, be a complete PE image built for 32-bit x86, and
// carry a file version of at least `Minimum`.
std::wstring LoaderLibraryFileProblem(const std::wstring& Path, const TVersionNumber& Minimum);

} // namespace wv
