/*
 * Exercises a form's caption and the ways forms and their components are destroyed. Each test sets
 * up TProgramUnits before it uses vcl::Application, which owns the forms, so the application's
 * ComponentCount shows whether a form is still there. The helper classes write to a log that
 * outlives them, or bind their component pointers as fields, so that the order of destruction and
 * the clearing of those pointers can be seen from outside.
 */
#include "Application.h"
#include "Forms.h"
#include "Pump.h"
#include "WindowText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // After Release the form may go at the next pumped message, so the rest of the test relies on
    // the saved window handle and the owner's count, not on the form pointer.
    form->Release();
    EXPECT_EQ(vcl::Application->ComponentCount(), 1);
    EXPECT_TRUE(IsWindow(wnd));
    testing_support::PumpMessagesUntil([&] { return vcl::Application->ComponentCount() == 0; });
    EXPECT_EQ(vcl::Application->ComponentCount(), 0);
    EXPECT_FALSE(IsWindow(wnd));
}

// A component that writes to a shared log when it is destroyed.
class TLoggedComponent : public vcl::TComponent
{
public:
    TLoggedComponent(vcl::TComponent* AOwner, std::vector<std::string>& Log) : TComponent(AOwner), FLog(Log)
    {
    }
    ~TLoggedComponent() override { FLog.push_back("component destroyed"); }

private:
    std::vector<std::string>& FLog;
};

// A form with a component field, as the program's forms have, that writes to
// the log when its own destructor runs and says whether the field was cleared
// by then.
class TFieldForm : public vcl::TForm
{
public:
    TFieldForm(vcl::TComponent* AOwner, std::vector<std::string>& Log) : TForm(AOwner), FLog(Log)
    {
        Part = vcl::Create<TLoggedComponent>(*this, Log);
        BindComponentField(&TFieldForm::Part);
    }
    ~TFieldForm() override
    {
        // A derived destructor's body runs before its base's. If the components were freed only in
        // the base destructor, this line would be logged first, with the field still set.
        FLog.push_back(Part ? "form destroyed, field still set" : "form destroyed, field cleared");
    }

    TLoggedComponent* Part = nullptr;

private:
    std::vector<std::string>& FLog;
};

TEST(Form, FreesItsComponentsAndClearsTheirFieldsWhileTheWholeFormStillExists)
{
    const std::vector<std::string> expected{"component destroyed", "form destroyed, field cleared"};
    struct Case
    {
        const char* Name;
        std::function<void(vcl::TForm*)> Free;
    };
    const Case cases[] = {
        {"freed by its owner", [](vcl::TForm* form) { vcl::Application->FreeComponent(form); }},
        {"released",
         [](vcl::TForm* form) {
             form->Handle();
             form->Release();
             testing_support::PumpMessagesUntil([] { return vcl::Application->ComponentCount() == 0; });
         }},
        {"freed with the application at the end", [](vcl::TForm*) {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> log;
        {
            // The block ends the units' life before the log is read. In the last case Free does
            // nothing, so the form goes only at the closing brace; the log is declared outside
            // because destructors still write to it there.
            vcl::TProgramUnits units{};
            c.Free(vcl::Create<TFieldForm>(*vcl::Application, log));
        }
        EXPECT_EQ(log, expected);
    }
}

// A form with fields of two component types, one a window control.
class TTwoFieldForm : public vcl::TForm
{
public:
    explicit TTwoFieldForm(vcl::TComponent* AOwner) : TForm(AOwner)
    {
        Control = vcl::Create<vcl::TWinControl>(*this);
        BindComponentField(&TTwoFieldForm::Control);
        Part = vcl::Create<vcl::TComponent>(*this);
        BindComponentField(&TTwoFieldForm::Part);
    }

    vcl::TWinControl* Control = nullptr;
    vcl::TComponent* Part = nullptr;
};

TEST(Form, AComponentFreedBeforeItsFormClearsItsOwnFieldAndNoOther)
{
    vcl::TProgramUnits units{};
    auto* form = vcl::Create<TTwoFieldForm>(*vcl::Application);
    vcl::TComponent* part = form->Part;
    ASSERT_NE(form->Control, nullptr);
    ASSERT_NE(part, nullptr);

    // The count drops from 2 to 1 and only Control becomes null. Part was copied beforehand, so
    // the untouched field can be compared with its old value.
    form->FreeComponent(form->Control);
    EXPECT_EQ(form->Control, nullptr);
    EXPECT_EQ(form->Part, part);
    EXPECT_EQ(form->ComponentCount(), 1);

    form->FreeComponent(part);
    EXPECT_EQ(form->Part, nullptr);
    EXPECT_EQ(form->ComponentCount(), 0);
}

} // namespace
