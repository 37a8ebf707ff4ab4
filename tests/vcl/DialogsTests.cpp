#include "Dialogs.h"
#include "Application.h"
#include "ModalBoxWatcher.h"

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

} // namespace
