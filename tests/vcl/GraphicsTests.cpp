/*
 * Checks how TFont maps settings to GDI fonts: equal settings share a handle, while a different
 * name, height or weight gives another. The tests assign settings, then look at the result from
 * two sides, through the GDI handle and through the settings the TFont reads back. Handles are
 * also checked after a TFont has gone or moved to other settings, since another user may still
 * hold them.
 */
#include "Graphics.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

LOGFONTW FontOf(HFONT font)
{
    LOGFONTW lf{};
    // GetObjectW returns the number of bytes it copied. On failure the test is marked failed but
    // continues, with the zeroed structure.
    EXPECT_EQ(GetObjectW(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
    return lf;
}

vcl::TFontSettings Settings(const wchar_t* name, int height, bool bold)
{
    vcl::TFontSettings settings;
    settings.Name = name;
    settings.Height = height;
    settings.Bold = bold;
    return settings;
}

TEST(Font, EqualSettingsShareOneFontThatOutlivesEachOfItsUsers)
{
    auto first = std::make_unique<vcl::TFont>();
    first->Assign(Settings(L"Tahoma", -13, false));
    vcl::TFont second;
    second.Assign(Settings(L"Tahoma", -13, false));
    HFONT shared = first->Handle();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(second.Handle(), shared);

    first.reset(); // one form goes; the other's window still has the font
    // GetObjectType returns 0 for a handle that is no longer valid, so a font deleted along with
    // its first user would stop the test here.
    ASSERT_EQ(GetObjectType(shared), static_cast<DWORD>(OBJ_FONT));
    const LOGFONTW lf = FontOf(second.Handle());
    EXPECT_STREQ(lf.lfFaceName, L"Tahoma");
    EXPECT_EQ(lf.lfHeight, -13);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
}

TEST(Font, EachDifferenceInTheSettingsIsAFontOfItsOwn)
{
    // The later three each differ from the first in one setting: bold, height, then name. All four
    // fonts stay alive in the array during the comparisons, so a handle cannot be reused and look
    // shared.
    const vcl::TFontSettings variants[] = {Settings(L"Tahoma", -13, false), Settings(L"Tahoma", -13, true),
                                           Settings(L"Tahoma", -16, false), Settings(L"Arial", -13, false)};
    vcl::TFont fonts[std::size(variants)];
    for (size_t i = 0; i < std::size(variants); ++i)
    {
        fonts[i].Assign(variants[i]);
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(fonts[i].Handle(), fonts[j].Handle()) << "variants " << j << " and " << i;
    }
    EXPECT_EQ(FontOf(fonts[1].Handle()).lfWeight, FW_BOLD);
    EXPECT_EQ(FontOf(fonts[2].Handle()).lfHeight, -16);
}

TEST(Font, AssigningOtherSettingsGivesTheirFontAndTheDefaultIsTheSystemsInterfaceFont)
{
    vcl::TFont font;
    font.Assign(Settings(L"Tahoma", -13, false));
    HFONT tahoma = font.Handle();
    font.Assign(vcl::TFontSettings{});
    EXPECT_NE(font.Handle(), tahoma);
    LOGFONTW gui{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
    EXPECT_STREQ(FontOf(font.Handle()).lfFaceName, gui.lfFaceName);
    EXPECT_EQ(GetObjectType(tahoma), static_cast<DWORD>(OBJ_FONT)) << "a font another form may still use";
}

// A TFont refers to a shared entry of its settings: what it reads back must be
// its own settings, however many other fonts came after it, and two settings
// with the same GDI font still read back apart.
TEST(Font, ReadsBackTheSettingsItWasGivenWhileSharingTheGdiFontOfEqualOnes)
{
    vcl::TFont unassigned, black, red, nameless;
    vcl::TFontSettings redSettings = Settings(L"Tahoma", -13, false);
    // A COLORREF keeps red in its low byte. LOGFONTW has no colour member, so this setting must be
    // kept apart from the GDI font.
    redSettings.Color = 0x0000FF;
    black.Assign(Settings(L"Tahoma", -13, false));
    red.Assign(redSettings);
    nameless.Assign(Settings(nullptr, -13, false));
    vcl::TFont others[40];
    // Heights run from -8 to -47, so no two of the forty settings are equal: 0 is bold Courier New
    // at -8, 1 is plain Arial at -9, 3 is bold Arial at -11.
    for (int i = 0; i < 40; ++i)
        others[i].Assign(Settings(i % 2 ? L"Arial" : L"Courier New", -8 - i, i % 3 == 0));

    EXPECT_EQ(unassigned.FaceName(), L"Default");
    EXPECT_EQ(unassigned.Settings().Height, -11);
    EXPECT_EQ(black.FaceName(), L"Tahoma");
    EXPECT_STREQ(black.Settings().Name, L"Tahoma");
    EXPECT_EQ(black.Settings().Color, vcl::clBlack);
    EXPECT_EQ(red.Settings().Color, 0x0000FFu);
    EXPECT_EQ(red.Handle(), black.Handle()) << "the colour is not the GDI font's";
    EXPECT_EQ(nameless.FaceName(), L"Default");
    EXPECT_STREQ(nameless.Settings().Name, L"Default");
    EXPECT_EQ(nameless.Settings().Height, -13);
    for (int i = 0; i < 40; ++i)
    {
        EXPECT_EQ(others[i].FaceName(), i % 2 ? L"Arial" : L"Courier New") << i;
        EXPECT_EQ(others[i].Settings().Height, -8 - i) << i;
        EXPECT_EQ(others[i].Settings().Bold, i % 3 == 0) << i;
    }
}

} // namespace
