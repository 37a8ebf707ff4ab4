// Layout tables turned into components, where that can fail.
#include "Application.h"
#include "FailureBoxes.h"
#include "Layout.h"
#include "ModalBoxWatcher.h"

#include <gtest/gtest.h>

namespace
{

TEST(Layout, AnImageListWhosePicturesCannotBeLoadedIsReportedAndStaysEmpty)
{
    vcl::TProgramUnits units{};
    testing_support::BoxFailuresAsTheProgramDoes();
    testing_support::ModalBoxWatcher watcher;
    // This test executable carries no bitmap resources.
    const vcl::TImageListSettings settings{
        .Name = L"ImageList1", .Width = 16, .Height = 16, .ColourBitmap = 901, .MaskBitmap = 902};

    vcl::TImageList* images = vcl::CreateImageList(*vcl::Application, settings);

    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->Count(), 0);
    const auto boxes = watcher.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text.rfind(
                  L"The pictures of ImageList1 could not be loaded from the program's resources", 0),
              0u)
        << testing::PrintToString(boxes[0].Text);
    EXPECT_EQ(boxes[0].Caption, vcl::Application->Title());
}

} // namespace
