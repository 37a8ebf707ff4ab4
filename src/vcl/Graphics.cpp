#include "Graphics.h"

#include <cstring>
#include <cwchar>
#include <list>
#include <vector>

namespace vcl
{

struct TSharedFont
{
    TFontSettings Settings; // its Name is FaceName's text
    std::wstring FaceName;
    HFONT Handle = nullptr; // made on first use
};

namespace
{
const wchar_t DefaultFaceName[] = L"Default";

bool SameSettings(const TFontSettings& Shared, const TFontSettings& Settings, const wchar_t* FaceName)
{
    return std::wcscmp(Shared.Name, FaceName) == 0 && Shared.Height == Settings.Height &&
           Shared.Color == Settings.Color && Shared.Bold == Settings.Bold &&
           Shared.Italic == Settings.Italic && Shared.Charset == Settings.Charset;
}

// Equal settings are one entry, and entries whose GDI fonts come out the same
// (settings apart only in the colour, say) one GDI font, made on first use;
// both are kept until the process ends. Every browser window has the same
// font: a font of its own each would cost a GDI object and memory per window.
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

    TSharedFont& Entry(const TFontSettings& Settings)
    {
        const wchar_t* faceName = Settings.Name ? Settings.Name : DefaultFaceName;
        for (TSharedFont& shared : FShared)
            if (SameSettings(shared.Settings, Settings, faceName))
                return shared;
        TSharedFont& shared = FShared.emplace_back();
        shared.FaceName = faceName;
        shared.Settings = Settings;
        shared.Settings.Name = shared.FaceName.c_str();
        return shared;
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
    // A list: its entries never move, and each TFont points at one.
    std::list<TSharedFont> FShared;
    std::vector<TEntry> FFonts;
};

TSharedFonts& SharedFonts()
{
    static TSharedFonts fonts;
    return fonts;
}

LOGFONTW LogFontOf(const TSharedFont& Shared)
{
    LOGFONTW lf{}; // zeroed to the end of the face name: fonts are compared byte by byte
    lf.lfHeight = Shared.Settings.Height;
    lf.lfWeight = Shared.Settings.Bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = Shared.Settings.Italic;
    lf.lfCharSet = Shared.Settings.Charset;
    if (Shared.FaceName == DefaultFaceName)
    {
        LOGFONTW gui{};
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(gui), &gui);
        wcsncpy_s(lf.lfFaceName, gui.lfFaceName, _TRUNCATE);
    }
    else
    {
        wcsncpy_s(lf.lfFaceName, Shared.FaceName.c_str(), _TRUNCATE);
    }
    return lf;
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
    FShared = &SharedFonts().Entry(Settings);
}

const TSharedFont& TFont::Shared() const
{
    return FShared ? *FShared : SharedFonts().Entry(TFontSettings{});
}

const TFontSettings& TFont::Settings() const
{
    return Shared().Settings;
}

const std::wstring& TFont::FaceName() const
{
    return Shared().FaceName;
}

HFONT TFont::Handle()
{
    if (!FShared)
        FShared = &SharedFonts().Entry(TFontSettings{});
    if (!FShared->Handle)
        FShared->Handle = SharedFonts().Get(LogFontOf(*FShared));
    return FShared->Handle;
}

} // namespace vcl
