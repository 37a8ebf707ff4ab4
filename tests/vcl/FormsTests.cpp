#include "Application.h"
#include "Forms.h"
#include "Pump.h"
#include "WindowText.h"

#include <gtest/gtest.h>

namespace
{

using testing_support::TextOf;

TEST(Form, CaptionIsTheWindowTextBeforeAndAfterTheWindowExists)
{
    vcl::TProgramUnits units{};
    vcl::TForm* form = vcl::Create<vcl::TForm>(*vcl::Application);
    form->SetCaption(L"Before the window");
    HWND wnd = form->Handle();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(TextOf(wnd), L"Before the window");
    form->SetCaption(L"After");
    EXPECT_EQ(TextOf(wnd), L"After");
}

TEST(Form, ReleaseFreesTheFormOnlyOnceBackInTheMessageLoop)
{
    vcl::TProgramUnits units{};
    vcl::TForm* form = vcl::Create<vcl::TForm>(*vcl::Application);
    HWND wnd = form->Handle();
    form->Release();
    EXPECT_EQ(vcl::Application->ComponentCount(), 1);
    EXPECT_TRUE(IsWindow(wnd));
    testing_support::PumpMessagesUntil([&] { return vcl::Application->ComponentCount() == 0; });
    EXPECT_EQ(vcl::Application->ComponentCount(), 0);
    EXPECT_FALSE(IsWindow(wnd));
}

} // namespace
