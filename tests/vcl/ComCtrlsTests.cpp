// The toolbar and its image list: what the system's toolbar control is told
// of the list while the window exists, and when the list goes first.
#include "Application.h"
#include "ComCtrls.h"
#include "Forms.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

HIMAGELIST ListOfControl(HWND toolbar)
{
    return reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0));
}

// An image list that reports, just before it destroys its list, what the
// toolbar control holds at that moment.
class TWatchedImageList : public vcl::TImageList
{
public:
    TWatchedImageList(vcl::TComponent* AOwner, std::function<void()> Dying)
        : TImageList(AOwner), FDying(std::move(Dying))
    {
    }
    ~TWatchedImageList() override { FDying(); }

private:
    std::function<void()> FDying;
};

// A form laid out as the frame's layout lays out its toolbar: the toolbar,
// its buttons, then the image list, which is therefore freed first.
struct ToolbarForm
{
    explicit ToolbarForm(std::function<void()> ListDying)
    {
        Form = vcl::Create<vcl::TForm>(*vcl::Application);
        Form->SetDesignedBounds(0, 0, 300, 100);
        ToolBar = vcl::Create<vcl::TToolBar>(*Form);
        ToolBar->SetParent(Form);
        for (int i = 0; i < 3; ++i)
        {
            vcl::TToolButton* button = vcl::Create<vcl::TToolButton>(*Form);
            button->SetImageIndex(i);
            button->SetParent(ToolBar);
        }
        Images = vcl::Create<TWatchedImageList>(*Form, std::move(ListDying));
    }

    vcl::TForm* Form = nullptr;
    vcl::TToolBar* ToolBar = nullptr;
    TWatchedImageList* Images = nullptr;
};

TEST(ToolBar, TheControlHoldsTheListItIsGivenWhetherGivenBeforeOrAfterItsWindowExists)
{
    vcl::TProgramUnits units{};
    for (bool windowFirst : {false, true})
    {
        SCOPED_TRACE(windowFirst ? "window first" : "list first");
        ToolbarForm form([] {});
        if (!windowFirst)
            form.ToolBar->SetImages(form.Images);
        const HWND toolbar = form.ToolBar->Handle();
        ASSERT_NE(toolbar, nullptr);
        if (windowFirst)
            form.ToolBar->SetImages(form.Images);
        EXPECT_EQ(ListOfControl(toolbar), form.Images->Handle());
        form.ToolBar->SetImages(nullptr);
        EXPECT_EQ(ListOfControl(toolbar), nullptr);
        vcl::Application->FreeComponent(form.Form);
    }
}

TEST(ToolBar, LetsGoOfItsImageListBeforeTheListIsDestroyed)
{
    // Freed on its own, the list goes while the control exists; freed with
    // the form, it goes after the form's window took the control's with it.
    struct Case
    {
        const char* Name;
        bool ListAlone;
    };
    for (const Case& c :
         {Case{"the list freed on its own", true}, Case{"the list freed with its form", false}})
    {
        SCOPED_TRACE(c.Name);
        vcl::TProgramUnits units{};
        HWND toolbar = nullptr;
        bool toolbarAlive = false;
        HIMAGELIST heldWhileDying = reinterpret_cast<HIMAGELIST>(-1);
        ToolbarForm form([&] {
            toolbarAlive = IsWindow(toolbar) != FALSE;
            heldWhileDying = toolbarAlive ? ListOfControl(toolbar) : nullptr;
        });
        form.ToolBar->SetImages(form.Images);
        toolbar = form.ToolBar->Handle();
        ASSERT_NE(toolbar, nullptr);
        ASSERT_NE(ListOfControl(toolbar), nullptr);

        if (c.ListAlone)
            form.Form->FreeComponent(form.Images);
        else
            vcl::Application->FreeComponent(form.Form);

        EXPECT_EQ(toolbarAlive, c.ListAlone);
        EXPECT_EQ(heldWhileDying, nullptr) << "the control still held the list being destroyed";
    }
}

} // namespace
