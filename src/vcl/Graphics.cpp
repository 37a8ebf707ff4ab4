#include "Graphics.h"

namespace vcl
{

COLORREF ColorToRGB(TColor Color)
{
    if (Color & 0xFF000000u)
        return GetSysColor(static_cast<int>(Color & 0xFFu));
    return static_cast<COLORREF>(Color);
}

TFont::~TFont()
{
    if (FHandle)
        DeleteObject(FHandle);
}

void TFont::Assign(const TFontSettings& Settings)
{
    FSettings = Settings;
    FFaceName = Settings.Name ? Settings.Name : L"Default";
    if (FHandle)
    {
        DeleteObject(FHandle);
        FHandle = nullptr;
    }
}

HFONT TFont::Handle()
{
    if (FHandle)
        return FHandle;
    LOGFONTW lf{};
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
    FHandle = CreateFontIndirectW(&lf);
    return FHandle;
}

} // namespace vcl
