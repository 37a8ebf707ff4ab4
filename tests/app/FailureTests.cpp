// What the program does with a failure the component layer reports: the
// plain message box, from the message loop once the frame is on the screen,
// one box at a time in the order of the failures.
#include "Layout.h"
#include "ModalBoxWatcher.h"
#include "ProgramFixture.h"
#include "WindowSpies.h"

namespace
{

using ComponentFailure = ProgramTest;

TEST_F(ComponentFailure, AWindowThatCannotBeMadeAndAFailingImageListEachGiveTheirBoxInTurn)
{
    testing_support::ModalBoxWatcher boxes;
    StartProgram();
    ASSERT_TRUE(WaitForChildren(1));
    testing_support::WindowCreationRefusal refusal(L"TMDIChild");
    ASSERT_TRUE(refusal.Installed());

    MainForm->FileNew1Execute(nullptr);
    // Resources the program does not have.
    vcl::CreateImageList(
        *MainForm,
        vcl::TImageListSettings{
            .Name = L"ImageList9", .Width = 16, .Height = 16, .ColourBitmap = 901, .MaskBitmap = 902});
    EXPECT_EQ(boxes.Count(), 0u) << "a box before the message loop ran";

    ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return boxes.Count() >= 2; }));
    EXPECT_EQ(boxes.MostUpAtOnce(), 1u) << "a box was opened inside another's modal loop";
    const auto seen = boxes.Boxes();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].Text.find(L"could not create a window of class TMDIChild"), std::wstring::npos)
        << seen[0].Text;
    EXPECT_EQ(
        seen[1].Text.rfind(L"The pictures of ImageList9 could not be loaded from the program's resources", 0),
        0u)
        << seen[1].Text;
    for (const auto& box : seen)
    {
        EXPECT_EQ(box.Caption, vcl::Application->Title());
        EXPECT_FALSE(box.HasIcon);
        EXPECT_EQ(box.ButtonCount, 1);
    }
    EXPECT_EQ(ChildCount(), 1);
}

} // namespace
