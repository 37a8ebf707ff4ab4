// Pictures of the whole screen with GDI, as a person at it would see it now.
#pragma once
#include <windows.h>

#include <filesystem>
#include <string>

namespace e2e
{

struct ShotResult
{
    std::wstring Error;         // empty when the file was written
    bool OneColour = false;     // nothing drawn, or no desktop to copy from
    bool StillChanging = false; // the screen did not settle in time
};

// Writes the virtual screen to `file` as an uncompressed 24-bit BMP, once it
// has stopped changing or `settleMs` have passed.
ShotResult SaveScreen(const std::filesystem::path& file, DWORD settleMs);

} // namespace e2e
