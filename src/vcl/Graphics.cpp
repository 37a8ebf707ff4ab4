#include "Graphics.h"

#include <cstring>
#include <vector>

namespace vcl
{

namespace
{
// Fonts of equal settings are one GDI font, made on first use and kept until
// the process ends: every browser window has the same font, and a font of its
// own each would cost a GDI object and its memory per window.
class TSharedFonts
{
public:
    TSharedFonts() = default;
    TSharedFonts(const TSharedFonts&) = delete;
    TSharedFonts& operator=(const TSharedFonts&) = delete;
    ~TSharedFonts()
    {
        for (const TEntry& entry : FFonts)
            DeleteObject(entry.Handle);
    }

    HFONT Get(const LOGFONTW& Font)
    {
        for (const TEntry& entry : FFonts)
            if (std::memcmp(&entry.Font, &Font, sizeof Font) == 0)
                return entry.Handle;
        HFONT handle = CreateFontIndirectW(&Font);
        if (handle)
            FFonts.push_back({Font, handle});
        return handle;
    }

private:
    struct TEntry
    {
        LOGFONTW Font;
        HFONT Handle;
    };
    std::vector<TEntry> FFonts;
};

TSharedFonts& SharedFonts()
{
    static TSharedFonts fonts;
    return fonts;
}
} // namespace

COLORREF ColorToRGB(TColor Color)
{
    if (Color & 0xFF000000u)
        return GetSysColor(static_cast<int>(Color & 0xFFu));
    return static_cast<COLORREF>(Color);
}

void TFont::Assign(const TFontSettings& Settings)
{
    FSettings = Settings;
    FFaceName = Settings.Name ? Settings.Name : L"Default";
    FHandle = nullptr;
}

HFONT TFont::Handle()
{
    if (FHandle)
        return FHandle;
    LOGFONTW lf{}; // zeroed to the end of the face name: fonts are compared byte by byte
    lf.lfHeight = FSettings.Height;
    lf.lfWeight = FSettings.Bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = FSettings.Italic;
    lf.lfCharSet = FSettings.Charset;
    if (FFaceName == L"Default")
    {
        LOGFONTW gui{};
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(gui), &gui);
        wcsncpy_s(lf.lfFaceName, gui.lfFaceName, _TRUNCATE);
    }
    else
    {
        wcsncpy_s(lf.lfFaceName, FFaceName.c_str(), _TRUNCATE);
    }
    FHandle = SharedFonts().Get(lf);
    return FHandle;
}

} // namespace vcl
