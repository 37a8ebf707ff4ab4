// The frame's toolbar as the system's toolbar control holds it, and as a user
// meets it with the mouse: no click and no tooltip while it is disabled.
#include "ProgramFixture.h"

#include <commctrl.h>

namespace
{

using testing_support::PumpMessagesFor;
using testing_support::PumpMessagesUntil;

// One row of the expected layout. For a separator the tooltip is null, and the hover test skips
// those rows before comparing.
struct ExpectedButton
{
    bool separator;
    int image; // the separator's width for separators
    const wchar_t* tooltip;
};

// Left to right, as the frame is designed.
const ExpectedButton Designed[] = {
    {false, 6, L"New"},        {true, 8, nullptr}, {false, 15, L"Horizontal"}, {true, 8, nullptr},
    {false, 16, L"Vertical"},  {true, 8, nullptr}, {false, 17, L"Cascada"},    {true, 8, nullptr},
    {false, 10, L"Minimizar"}, {true, 8, nullptr},
};

class Toolbar : public ProgramTest
{
protected:
    // Dereferences MainForm unchecked, so call it only after StartProgram.
    HWND Bar() const { return MainForm->ToolBar2->HandleIfAllocated(); }

    // The index is a button's position, separators counted. The item rectangle comes in the
    // toolbar's client coordinates, while SendInput works on the screen, hence the conversion.
    POINT ButtonCentre(int index) const
    {
        RECT r{};
        SendMessageW(Bar(), TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(Bar(), &p);
        return p;
    }

    static void MouseTo(POINT p)
    {
        INPUT in{};
        in.type = INPUT_MOUSE;
        // Absolute input runs from 0 to 65535 across the primary screen, so the last pixel must
        // map to 65535. On a width of 1920, x = 1919 gives 65535 and x = 960 gives 32785.
        in.mi.dx = MulDiv(p.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
        in.mi.dy = MulDiv(p.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
        in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        SendInput(1, &in, sizeof(in));
        // The test holds the message loop, so the toolbar sees the move only while messages are
        // pumped here.
        PumpMessagesFor(50);
    }

    // The press and release carry no position and act wherever the pointer is, so the move must
    // come first.
    static void ClickAt(POINT p)
    {
        MouseTo(p);
        INPUT in[2]{};
        in[0].type = in[1].type = INPUT_MOUSE;
        in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, in, sizeof(INPUT));
        PumpMessagesFor(100);
    }

    // The text of this process's visible tooltip, or empty when none shows.
    static std::wstring ShownTooltip()
    {
        std::wstring text;
        EnumThreadWindows(GetCurrentThreadId(), &ReadVisibleTooltip, reinterpret_cast<LPARAM>(&text));
        return text;
    }

    // Stops at the first visible tooltip and writes its text through param, which must point to a
    // std::wstring. Other windows return TRUE to keep the enumeration going.
    static BOOL CALLBACK ReadVisibleTooltip(HWND wnd, LPARAM param)
    {
        auto& text = *reinterpret_cast<std::wstring*>(param);
        wchar_t cls[64] = {};
        GetClassNameW(wnd, cls, 64);
        if (lstrcmpiW(cls, TOOLTIPS_CLASSW) != 0 || !IsWindowVisible(wnd))
            return TRUE;
        wchar_t buffer[256] = {};
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        // The first message identifies the current tool in the structure, which the text request
        // then needs. The buffer is attached only in between, and 256 limits the copy to its size.
        if (SendMessageW(wnd, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&tool)))
        {
            tool.lpszText = buffer;
            SendMessageW(wnd, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
            text = buffer;
        }
        // Keeps a visible but blank tooltip distinct from none, so a test expecting no tooltip
        // fails on it.
        if (text.empty())
            text = L"(a tooltip without text)";
        return FALSE;
    }

    // Parks the pointer in the corner first, so a tooltip left from the previous button can't be
    // read as this one's. Gives an empty string if none shows within 2500 ms.
    std::wstring HoverAndReadTooltip(int index)
    {
        MouseTo(POINT{0, 0});
        PumpMessagesFor(300);
        const POINT p = ButtonCentre(index);
        MouseTo(POINT{p.x - 2, p.y});
        MouseTo(p);
        std::wstring tip;
        PumpMessagesUntil([&] { return !(tip = ShownTooltip()).empty(); }, 2500);
        return tip;
    }
};

TEST_F(Toolbar, HoldsTheDesignedButtonsSeparatorsAndPicturesInOrderWithNoCaptions)
{
    StartProgram(L"environment=fail-late:0x80004005");
    ASSERT_EQ(SendMessageW(Bar(), TB_BUTTONCOUNT, 0, 0), static_cast<LRESULT>(std::size(Designed)));
    for (int i = 0; i < static_cast<int>(std::size(Designed)); ++i)
    {
        TBBUTTON b{};
        ASSERT_TRUE(SendMessageW(Bar(), TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b)));
        EXPECT_EQ((b.fsStyle & BTNS_SEP) != 0, Designed[i].separator) << i;
        // The control keeps a separator's width in the field that holds a button's picture index,
        // so one comparison serves both.
        EXPECT_EQ(b.iBitmap, Designed[i].image) << i;
        // With no buffer the message returns only the text length, or -1 for no text, so both
        // count as captionless. It takes the command id, not the position.
        EXPECT_LE(SendMessageW(Bar(), TB_GETBUTTONTEXTW, b.idCommand, 0), 0) << "no caption is shown: " << i;
    }
    const LRESULT size = SendMessageW(Bar(), TB_GETBUTTONSIZE, 0, 0);
    EXPECT_EQ(LOWORD(size), 23);
    EXPECT_EQ(HIWORD(size), 22);
    RECT bar{};
    GetWindowRect(Bar(), &bar);
    EXPECT_EQ(bar.bottom - bar.top, 30);
    RECT frameClient{};
    GetClientRect(MainForm->HandleIfAllocated(), &frameClient);
    EXPECT_EQ(bar.right - bar.left, frameClient.right) << "across the frame's full width";
    RECT first{};
    SendMessageW(Bar(), TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    EXPECT_EQ(first.left, 5) << "indent before the first button";

    auto* images = reinterpret_cast<HIMAGELIST>(SendMessageW(Bar(), TB_GETIMAGELIST, 0, 0));
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(images), 18);
    int w = 0, h = 0;
    ImageList_GetIconSize(images, &w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
}

// The names are the layout's text, held by pointer: still the designed ones
// once the frame is built and on the screen.
TEST_F(Toolbar, TheFrameItsToolbarButtonsAndImagesKeepTheirDesignedNames)
{
    StartProgram(L"environment=fail-late:0x80004005");
    EXPECT_EQ(std::wstring(MainForm->Name()), L"MainForm");
    EXPECT_EQ(testing_support::ClassOf(MainForm->HandleIfAllocated()), L"TMainForm");
    EXPECT_EQ(std::wstring(MainForm->ToolBar2->Name()), L"ToolBar2");
    EXPECT_EQ(std::wstring(MainForm->ImageList1->Name()), L"ImageList1");
    const wchar_t* const names[] = {L"ToolButton9", L"ToolButton1", L"ToolButton2", L"ToolButton3",
                                    L"ToolButton4", L"ToolButton5", L"ToolButton8", L"ToolButton7",
                                    L"ToolButton6", L"ToolButton10"};
    // Must stop the test on a mismatch, since the loop indexes names by the toolbar's own count.
    ASSERT_EQ(MainForm->ToolBar2->ButtonCount(), static_cast<int>(std::size(names)));
    for (int i = 0; i < MainForm->ToolBar2->ButtonCount(); ++i)
        EXPECT_EQ(std::wstring(MainForm->ToolBar2->Buttons(i)->Name()), names[i]) << i;
}

TEST_F(Toolbar, DisabledTakesNoClickAndShowsNoTooltip)
{
    StartProgram(L"environment=fail-late:0x80004005");
    // Hovering before the loader has failed would test a start still in progress.
    ASSERT_TRUE(PumpMessagesUntil([] { return Loader().InitializationError(); }));
    EXPECT_EQ(HoverAndReadTooltip(0), L"");
    ClickAt(ButtonCentre(0));
    PumpMessagesFor(300);
    EXPECT_EQ(ChildCount(), 0);
}

TEST_F(Toolbar, EnabledNewOpensOneWindowPerClickAndItsTooltipIsTheShortHint)
{
    StartProgram();
    // One window opens without a click, so the counts below start from 1.
    ASSERT_TRUE(WaitForChildren(1));
    for (int i = 0; i < static_cast<int>(std::size(Designed)); ++i)
    {
        if (!Designed[i].separator)
        {
            EXPECT_EQ(HoverAndReadTooltip(i), Designed[i].tooltip) << i;
        }
    }

    ClickAt(ButtonCentre(0));
    ASSERT_TRUE(WaitForChildren(2));
    ClickAt(ButtonCentre(0));
    ASSERT_TRUE(WaitForChildren(3));
    // The wait ends as soon as the count reaches 3; pumping on lets a surplus window from either
    // click appear before the final check.
    PumpMessagesFor(200);
    EXPECT_EQ(ChildCount(), 3);
}

} // namespace
