#include "Dialogs.h"
#include "Application.h"
#include "ControlProbes.h"
#include "ModalBoxWatcher.h"
#include "WindowText.h"

#include <gtest/gtest.h>

namespace
{

TEST(ShowMessage, IsAModalBoxWithTheTextOneOkButtonNoIconAndTheApplicationTitle)
{
    vcl::TProgramUnits units{};
    testing_support::ModalBoxWatcher watcher;

    vcl::ShowMessage(L"Something the user must read.\r\nSecond line.");

    // ShowMessage returns only when the box is closed: the watcher closed it.
    auto boxes = watcher.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const auto& box = boxes[0];
    EXPECT_EQ(box.Caption, vcl::Application->Title());
    EXPECT_EQ(box.Caption, L"vcl_tests"); // vcl_tests.exe
    EXPECT_EQ(box.Text, L"Something the user must read.\r\nSecond line.");
    EXPECT_FALSE(box.HasIcon);
    EXPECT_EQ(box.ButtonCount, 1);
    EXPECT_TRUE(box.HasOkButton);
    const int centreX = (box.Bounds.left + box.Bounds.right) / 2;
    const int centreY = (box.Bounds.top + box.Bounds.bottom) / 2;
    EXPECT_NEAR(centreX, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR(centreY, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
}

BOOL CALLBACK FindDialogBox(HWND wnd, LPARAM found)
{
    if (testing_support::ClassOf(wnd) != L"#32770")
        return TRUE;
    *reinterpret_cast<HWND*>(found) = wnd;
    return FALSE;
}

// What the box's loop did: where the box was, moved, and after it was
// activated again.
struct MovedBox
{
    bool Found = false;
    RECT Shown{}, Reactivated{};
};

TEST(ShowMessage, ABoxTheUserMovedStaysWhereItWasPutWhenActivatedAgain)
{
    vcl::TProgramUnits units{};
    // A hidden window of the thread, to post to from the box's own loop.
    testing_support::ProbeControl target(nullptr, L"TDialogsTestTarget");
    ASSERT_NE(target.Handle(), nullptr);
    MovedBox moved;
    // Runs inside the box's modal loop, on the thread that shows it.
    ASSERT_TRUE(target.PostCall([Moved = &moved] {
        HWND box = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), &FindDialogBox, reinterpret_cast<LPARAM>(&box));
        if (!box)
            return;
        Moved->Found = true;
        GetWindowRect(box, &Moved->Shown);
        SetWindowPos(box, nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Another window of the program in front, then the box again.
        HWND other = CreateWindowExW(0, L"STATIC", L"another window", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                     nullptr, nullptr, nullptr, nullptr);
        SetActiveWindow(other);
        SetActiveWindow(box);
        DestroyWindow(other);
        GetWindowRect(box, &Moved->Reactivated);
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }));

    vcl::ShowMessage(L"Move me.");

    ASSERT_TRUE(moved.Found) << "the box's loop did not run the call";
    const int centreX = (moved.Shown.left + moved.Shown.right) / 2;
    EXPECT_NEAR(centreX, GetSystemMetrics(SM_CXSCREEN) / 2, 1) << "not centred when it came up";
    EXPECT_EQ(moved.Reactivated.left, 20);
    EXPECT_EQ(moved.Reactivated.top, 30);
}

} // namespace
