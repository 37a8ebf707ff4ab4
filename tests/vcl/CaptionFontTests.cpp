// Windows draws a caption's minimise, maximise, restore and close buttons as
// glyphs of the Marlett font. Where the system lacks it, a font of another name
// stands in without a word, and every caption of the program, in every
// screenshot of the tests, shows the glyphs' codes ("0 1 r") instead.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace
{

struct DcDeleter
{
    void operator()(HDC dc) const { DeleteDC(dc); }
};
struct FontDeleter
{
    void operator()(HFONT font) const { DeleteObject(font); }
};
using ScopedDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;
using ScopedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

TEST(CaptionButtonsFont, MarlettIsTheFontThatARequestForItGets)
{
    LOGFONTW wanted{};
    wanted.lfHeight = -13;
    wanted.lfCharSet = DEFAULT_CHARSET;
    wcscpy_s(wanted.lfFaceName, L"Marlett");
    const ScopedFont font(CreateFontIndirectW(&wanted));
    ASSERT_TRUE(font);
    const ScopedDc dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    const HGDIOBJ previous = SelectObject(dc.get(), font.get());

    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc.get(), LF_FACESIZE, face);
    TEXTMETRICW metrics{};
    const BOOL measured = GetTextMetricsW(dc.get(), &metrics);
    SelectObject(dc.get(), previous);

    EXPECT_STREQ(face, L"Marlett") << "the system has no Marlett font: caption buttons draw as letters";
    ASSERT_TRUE(measured);
    EXPECT_EQ(metrics.tmCharSet, SYMBOL_CHARSET) << "a font named Marlett, but not the symbol font";
}

} // namespace
