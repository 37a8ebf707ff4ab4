// Colours and fonts as the forms' designer names them.
#pragma once
#include <windows.h>

#include <string>

namespace vcl
{

// A colour is either an RGB value or, with the top byte set, one of the
// system's colours (the low byte is the GetSysColor index).
using TColor = unsigned int;

constexpr TColor SystemColor(int index)
{
    return 0xFF000000u | static_cast<unsigned>(index);
}

constexpr TColor clBlack = 0x000000;
constexpr TColor clBtnFace = SystemColor(COLOR_BTNFACE);
constexpr TColor clAppWorkSpace = SystemColor(COLOR_APPWORKSPACE);

COLORREF ColorToRGB(TColor Color);

// Owns the GDI brush of one colour.
class TBrushHandle
{
public:
    explicit TBrushHandle(TColor Color) : FBrush(CreateSolidBrush(ColorToRGB(Color))) {}
    ~TBrushHandle() { DeleteObject(FBrush); }
    TBrushHandle(const TBrushHandle&) = delete;
    TBrushHandle& operator=(const TBrushHandle&) = delete;
    HBRUSH Handle() const { return FBrush; }

private:
    HBRUSH FBrush;
};

struct TFontSettings
{
    // "Default" stands for the system's user-interface font.
    const wchar_t* Name = L"Default";
    int Height = -11;
    TColor Color = clBlack;
    bool Bold = false;
    bool Italic = false;
    BYTE Charset = DEFAULT_CHARSET;
};

// The GDI font made from the designer's font settings, shared with every
// other TFont of the same settings; valid until the process ends.
class TFont
{
public:
    TFont() = default;
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    void Assign(const TFontSettings& Settings);
    const TFontSettings& Settings() const { return FSettings; }
    const std::wstring& FaceName() const { return FFaceName; }
    HFONT Handle();

private:
    TFontSettings FSettings;
    std::wstring FFaceName = L"Default";
    HFONT FHandle = nullptr;
};

} // namespace vcl
