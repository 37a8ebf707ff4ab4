// The driver's real input, as far as it can be checked without sending it: the
// chords the scenarios type and the screen points the pointer must land on.
#include "Input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

TEST(DriverChords, NameTheKeysTheScenariosTypeModifiersFirst)
{
    struct Case
    {
        const wchar_t* chord;
        std::vector<WORD> keys;
    };
    const Case cases[] = {
        {L"ctrl+F6", {VK_CONTROL, VK_F6}},
        {L"ctrl+shift+F6", {VK_CONTROL, VK_SHIFT, VK_F6}},
        {L"ctrl+F4", {VK_CONTROL, VK_F4}},
        {L"ctrl+c", {VK_CONTROL, 'C'}},
        {L"alt+Left", {VK_MENU, VK_LEFT}},
        {L"F1", {VK_F1}},
        {L"F24", {VK_F24}},
        {L"control+9", {VK_CONTROL, '9'}},
        {L"Escape", {VK_ESCAPE}},
    };
    for (const Case& c : cases)
    {
        const auto keys = e2e::ParseChord(c.chord);
        ASSERT_TRUE(keys) << testing::PrintToString(std::wstring(c.chord));
        EXPECT_EQ(*keys, c.keys) << testing::PrintToString(std::wstring(c.chord));
    }
}

TEST(DriverChords, RefuseWhatNamesNoKey)
{
    for (const wchar_t* chord :
         {L"", L"ctrl+", L"+c", L"ctrl++c", L"F0", L"F25", L"F01", L"cc", L"super+c", L"\u00e9"})
        EXPECT_FALSE(e2e::ParseChord(chord)) << testing::PrintToString(std::wstring(chord));
}

TEST(DriverChords, PressEveryKeyThenReleaseThemInReverse)
{
    const std::vector<INPUT> events = e2e::ChordEvents({VK_CONTROL, VK_SHIFT, VK_LEFT});
    struct Expected
    {
        WORD key;
        bool up;
        bool extended;
    };
    const Expected expected[] = {{VK_CONTROL, false, false}, {VK_SHIFT, false, false},
                                 {VK_LEFT, false, true},     {VK_LEFT, true, true},
                                 {VK_SHIFT, true, false},    {VK_CONTROL, true, false}};
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i)
    {
        const KEYBDINPUT& key = events[i].ki;
        EXPECT_EQ(events[i].type, static_cast<DWORD>(INPUT_KEYBOARD)) << i;
        EXPECT_EQ(key.wVk, expected[i].key) << i;
        EXPECT_EQ((key.dwFlags & KEYEVENTF_KEYUP) != 0, expected[i].up) << i;
        // An arrow without the flag would arrive as the number pad's.
        EXPECT_EQ((key.dwFlags & KEYEVENTF_EXTENDEDKEY) != 0, expected[i].extended) << i;
        EXPECT_NE(key.wScan, 0) << "event " << i << ": programs that read the scan code see none";
    }
}

// The system maps a normalised coordinate back to the pixel coordinate *
// extent / 65536, rounded down; every pixel of the screen must be reachable.
TEST(DriverPointer, AbsoluteCoordinatesLandOnEveryPixelOfTheScreen)
{
    struct Case
    {
        int origin;
        int extent;
    };
    const Case cases[] = {{0, 1024}, {0, 768},      {0, 1280}, {0, 1023}, {0, 1920},
                          {0, 1080}, {-1920, 3840}, {0, 2560}, {0, 1366}, {0, 65536}};
    for (const Case& c : cases)
        for (int pixel = c.origin; pixel < c.origin + c.extent; ++pixel)
        {
            const long long coordinate = e2e::AbsoluteCoordinate(pixel, c.origin, c.extent);
            ASSERT_GE(coordinate, 0) << pixel << " of " << c.extent;
            ASSERT_LE(coordinate, 65535) << pixel << " of " << c.extent;
            ASSERT_EQ(c.origin + coordinate * c.extent / 65536, pixel) << "extent " << c.extent;
        }
}

} // namespace
