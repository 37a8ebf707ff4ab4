// Window controls whose window cannot be made: the user is told once, and the
// control stays without a window instead of trying again.
#include "Application.h"
#include "Controls.h"
#include "ModalBoxWatcher.h"
#include "WindowSpies.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class TNamedControl : public vcl::TWinControl
{
public:
    TNamedControl(vcl::TComponent* AOwner, std::wstring ClassName)
        : TWinControl(AOwner), FClassName(std::move(ClassName))
    {
    }

protected:
    void CreateParams(vcl::TCreateParams& Params) override
    {
        TWinControl::CreateParams(Params);
        Params.WindowClass = FClassName.c_str();
        Params.Style = WS_OVERLAPPEDWINDOW;
    }

private:
    std::wstring FClassName;
};

bool Contains(const std::wstring& text, const std::wstring& part)
{
    return text.find(part) != std::wstring::npos;
}

TEST(WinControl, AWindowThatCannotBeMadeIsReportedOnceAndNotTriedAgain)
{
    vcl::TProgramUnits units{};
    testing_support::WindowCreationRefusal refusal(L"TRefusedWindow");
    ASSERT_TRUE(refusal.Installed());
    testing_support::ModalBoxWatcher watcher;
    auto* control = vcl::Create<TNamedControl>(*vcl::Application, L"TRefusedWindow");

    EXPECT_EQ(control->Handle(), nullptr);
    EXPECT_EQ(control->Handle(), nullptr);

    const auto boxes = watcher.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Contains(boxes[0].Text, L"could not create a window of class TRefusedWindow"))
        << testing::PrintToString(boxes[0].Text);
    EXPECT_EQ(boxes[0].Caption, vcl::Application->Title());
    EXPECT_EQ(refusal.Refused(), 1);
}

} // namespace
