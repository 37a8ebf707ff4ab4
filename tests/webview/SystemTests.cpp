// The layer's own number texts, which its messages are made of.
#include "uWVSystem.h"
#include "uWVVersion.h"

#include <gtest/gtest.h>

namespace
{

TEST(NumberText, DecimalHasEveryDigitAndNoPadding)
{
    // 10 and 2048 check the order of the digits and the zeros inside a number. 4294967296 is the
    // first value that needs more than 32 bits, and the last is the largest 64-bit value, with 20
    // digits.
    const struct
    {
        unsigned long long Value;
        const wchar_t* Text;
    } cases[] = {{0, L"0"},
                 {7, L"7"},
                 {10, L"10"},
                 {2048, L"2048"},
                 {4294967296ull, L"4294967296"},
                 {18446744073709551615ull, L"18446744073709551615"}};
    for (const auto& c : cases)
        EXPECT_EQ(wv::DecimalText(c.Value), c.Text) << c.Value;
}

TEST(NumberText, HexIsUpperCaseAndPaddedToAtLeastTheDigitsAsked)
{
    // Digits is a minimum: 0xABCDE keeps its five digits when four are asked for, and 0x5 is
    // filled up to eight.
    const struct
    {
        unsigned long Value;
        int Digits;
        const wchar_t* Text;
    } cases[] = {{0x14C, 4, L"0x014C"},    {0x8664, 4, L"0x8664"},
                 {0xABCDE, 4, L"0xABCDE"}, {0, 4, L"0x0000"},
                 {0, 1, L"0x0"},           {0x80004005, 8, L"0x80004005"},
                 {0x5, 8, L"0x00000005"},  {0xFFFFFFFF, 8, L"0xFFFFFFFF"},
                 {0x10, 0, L"0x10"}};
    for (const auto& c : cases)
        EXPECT_EQ(wv::HexText(c.Value, c.Digits), c.Text) << c.Value << " in " << c.Digits << " digits";
}

// rfind with position 0 matches only at the start, so these are prefix tests. Whatever text
// follows the code is left open.
TEST(NumberText, HResultTextLeadsWithTheCodeInEightDigits)
{
    EXPECT_EQ(wv::HResultText(S_OK).rfind(L"0x00000000", 0), 0u);
    EXPECT_EQ(wv::HResultText(E_FAIL).rfind(L"0x80004005", 0), 0u);
}

TEST(NumberText, VersionTextIsItsFourNumbers)
{
    EXPECT_EQ((wv::TVersionNumber{1, 0, 1020, 30}).ToString(), L"1.0.1020.30");
    EXPECT_EQ((wv::TVersionNumber{0, 0, 0, 0}).ToString(), L"0.0.0.0");
    // 65535 is the largest value a 16-bit version part can hold.
    EXPECT_EQ((wv::TVersionNumber{65535, 65535, 65535, 65535}).ToString(), L"65535.65535.65535.65535");
}

} // namespace
