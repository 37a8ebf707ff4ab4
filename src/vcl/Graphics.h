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

// One set of font settings with its face name and GDI font, kept once for
// every TFont of those settings until the process ends (Graphics.cpp).
struct TSharedFont;

// The designer's font settings and the GDI font made from them. A TFont only
// refers to the shared entry of its settings: every browser window has the
// same font, and a copy of the settings each would cost memory per window.
// What it returns stays valid until the process ends.
class TFont
{
public:
    TFont() = default;
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    void Assign(const TFontSettings& Settings);
    // The settings as assigned, the default ones until then; a missing name
    // reads "Default".
    const TFontSettings& Settings() const;
    const std::wstring& FaceName() const;
    HFONT Handle();

private:
    const TSharedFont& Shared() const;

    TSharedFont* FShared = nullptr; // the default settings' until assigned
};

} // namespace vcl
