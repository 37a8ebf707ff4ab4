// Window controls whose window cannot be made: the user is told once, and the
// control stays without a window instead of trying again. And a parent's
// list of its controls.
#include "Application.h"
#include "ControlProbes.h"
#include "DebugOutputSpy.h"
#include "Controls.h"
#include "FailureBoxes.h"
#include "Forms.h"
#include "Layout.h"
#include "ModalBoxWatcher.h"
#include "Pump.h"
#include "WindowSpies.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// A top-level window control whose window class name the test picks. Given the name a
// WindowCreationRefusal watches for, its creation fails; given another name, it is made as usual.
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
        // The base fills in its values first, so the two assignments after it have the last word.
        TWinControl::CreateParams(Params);
        // The pointer leads into FClassName, a member, so the characters stay in place for as long
        // as the control does.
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
    testing_support::BoxFailuresAsTheProgramDoes();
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

// A box opened halfway through a creation would run its message loop over
// windows half made: the failure is told once the outermost creation is done.
TEST(WinControl, AChildThatCannotBeMadeIsReportedOnceItsParentsCreationIsDone)
{
    vcl::TProgramUnits units{};
    testing_support::BoxFailuresAsTheProgramDoes();
    testing_support::WindowCreationRefusal refusal(L"TRefusedWindow");
    ASSERT_TRUE(refusal.Installed());
    testing_support::ModalBoxWatcher watcher;
    auto* parent = vcl::Create<TNamedControl>(*vcl::Application, L"TParentWindow");
    using testing_support::ProbeControl;
    auto* refused = vcl::Create<ProbeControl>(*vcl::Application, L"TRefusedWindow", ProbeControl::Child);
    auto* later = vcl::Create<ProbeControl>(*vcl::Application, L"TLaterChild", ProbeControl::Child);
    refused->SetParent(parent);
    later->SetParent(parent);
    size_t boxesWhenTheLaterChildWasMade = 99;
    later->OnMade = [&] { boxesWhenTheLaterChildWasMade = watcher.Count(); };

    ASSERT_NE(parent->Handle(), nullptr);

    EXPECT_EQ(boxesWhenTheLaterChildWasMade, 0u) << "the box came before the parent's creation was done";
    EXPECT_FALSE(refused->HandleAllocated());
    EXPECT_TRUE(later->HandleAllocated());
    const auto boxes = watcher.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Contains(boxes[0].Text, L"could not create a window of class TRefusedWindow"))
        << testing::PrintToString(boxes[0].Text);
}

// When failures are told: at once while the program starts, from the message
// loop once the main form is on the screen; in the order they happened.
enum class TMainFormStage
{
    // The stages are compared with >=, so their order counts: each includes the steps of those
    // before it. WindowMadeNotShown, for example, creates the form and asks for its handle, but
    // does not show it.
    None,
    Made,
    WindowMadeNotShown, // as while its OnShow runs
    OnTheScreen
};

struct FailureTimeCase
{
    const char* Name;
    TMainFormStage Stage;
    // True where no box may appear until messages are pumped.
    bool FromTheLoop;
};

void PrintTo(const FailureTimeCase& c, std::ostream* os)
{
    *os << c.Name;
}

class FailureTime : public testing::TestWithParam<FailureTimeCase>
{
};

TEST_P(FailureTime, BoxesComeAtOnceWhileStartingAndFromTheLoopAfterInTheOrderOfTheFailures)
{
    const FailureTimeCase& c = GetParam();
    vcl::TProgramUnits units{};
    testing_support::BoxFailuresAsTheProgramDoes();
    vcl::TForm* main = nullptr;
    if (c.Stage >= TMainFormStage::Made)
        vcl::Application->CreateForm(main);
    if (c.Stage >= TMainFormStage::WindowMadeNotShown)
    {
        ASSERT_NE(main->Handle(), nullptr);
    }
    if (c.Stage >= TMainFormStage::OnTheScreen)
        vcl::Application->ShowMainForm();
    testing_support::WindowCreationRefusal refusal(L"TRefusedWindow");
    ASSERT_TRUE(refusal.Installed());
    testing_support::ModalBoxWatcher watcher;

    auto* control = vcl::Create<TNamedControl>(*vcl::Application, L"TRefusedWindow");
    EXPECT_EQ(control->Handle(), nullptr);
    // This test executable carries no bitmap resources.
    vcl::CreateImageList(
        *vcl::Application,
        vcl::TImageListSettings{
            .Name = L"ImageList9", .Width = 16, .Height = 16, .ColourBitmap = 901, .MaskBitmap = 902});

    EXPECT_EQ(watcher.Count(), c.FromTheLoop ? 0u : 2u) << "boxes before the message loop ran";
    ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return watcher.Count() >= 2; }));
    // One box at a time: the watcher then reads them in the order they came.
    ASSERT_EQ(watcher.MostUpAtOnce(), 1u) << "a box was opened inside another's modal loop";
    const auto boxes = watcher.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(Contains(boxes[0].Text, L"could not create a window of class TRefusedWindow"))
        << testing::PrintToString(boxes[0].Text);
    EXPECT_TRUE(Contains(boxes[1].Text, L"The pictures of ImageList9 could not be loaded"))
        << testing::PrintToString(boxes[1].Text);
    for (const auto& box : boxes)
    {
        EXPECT_EQ(box.Caption, vcl::Application->Title());
        EXPECT_FALSE(box.HasIcon);
        EXPECT_EQ(box.ButtonCount, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    WhenTold, FailureTime,
    testing::Values(FailureTimeCase{"NoMainForm", TMainFormStage::None, false},
                    FailureTimeCase{"MainFormMade", TMainFormStage::Made, false},
                    FailureTimeCase{"MainFormWindowMadeNotShown", TMainFormStage::WindowMadeNotShown, false},
                    FailureTimeCase{"MainFormOnTheScreen", TMainFormStage::OnTheScreen, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// What the layer does with the failures it cannot handle: each is a line of
// the debug output, then goes to the application's OnFailure, if the program
// bound it. With no handler, or no application at all, the line is all.
enum class TFailureListener
{
    NoApplication,
    NoHandler,
    Handler
};

struct ReportedFailureCase
{
    const char* Name;
    TFailureListener Listener;
};

void PrintTo(const ReportedFailureCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ReportedFailure : public testing::TestWithParam<ReportedFailureCase>
{
protected:
    struct THandled
    {
        std::vector<std::wstring> Texts;
        bool FromTheApplication = true;
    };
    void Listen(THandled& Handled)
    {
        vcl::Application->OnFailure = [Handled = &Handled](vcl::TObject* Sender, const std::wstring& Text) {
            Handled->Texts.push_back(Text);
            Handled->FromTheApplication = Handled->FromTheApplication && Sender == vcl::Application;
        };
    }
};

TEST_P(ReportedFailure, ReachesTheDebugOutputAndTheApplicationsHandlerIfOneIsBound)
{
    const ReportedFailureCase& c = GetParam();
    std::optional<vcl::TProgramUnits> units;
    if (c.Listener != TFailureListener::NoApplication)
        units.emplace(std::initializer_list<vcl::TUnit>{});
    THandled handled;
    if (c.Listener == TFailureListener::Handler)
        Listen(handled);
    vcl::TComponent owner(nullptr);
    testing_support::WindowCreationRefusal refusal(L"TRefusedWindow");
    ASSERT_TRUE(refusal.Installed());
    testing_support::DebugOutputSpy debugOutput;
    ASSERT_TRUE(debugOutput.Installed());
    testing_support::ModalBoxWatcher watcher;

    auto* control = vcl::Create<TNamedControl>(owner, L"TRefusedWindow");
    EXPECT_EQ(control->Handle(), nullptr);
    vcl::TImageList* images = vcl::CreateImageList(
        owner, vcl::TImageListSettings{
                   .Name = L"ImageList9", .Width = 16, .Height = 16, .ColourBitmap = 901, .MaskBitmap = 902});
    EXPECT_EQ(images->Count(), 0);

    std::vector<std::wstring> lines;
    for (const std::wstring& line : debugOutput.Lines())
        if (lines.empty() || lines.back() != line) // a line the system raised both ways
            lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind(L"Zafirel: The program could not create a window of class TRefusedWindow", 0),
              0u)
        << testing::PrintToString(lines[0]);
    EXPECT_EQ(lines[1].rfind(L"Zafirel: The pictures of ImageList9 could not be loaded", 0), 0u)
        << testing::PrintToString(lines[1]);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 2), L"\r\n");
    if (c.Listener == TFailureListener::Handler)
    {
        ASSERT_EQ(handled.Texts.size(), 2u);
        EXPECT_EQ(L"Zafirel: " + handled.Texts[0] + L"\r\n", lines[0]);
        EXPECT_EQ(L"Zafirel: " + handled.Texts[1] + L"\r\n", lines[1]);
        EXPECT_TRUE(handled.FromTheApplication);
    }
    // Nobody opens a box: none now, and none waits for the message loop.
    testing_support::PumpMessagesFor(200);
    EXPECT_EQ(watcher.MostUpAtOnce(), 0u);
}

INSTANTIATE_TEST_SUITE_P(ByWhomItIsHandled, ReportedFailure,
                         testing::Values(ReportedFailureCase{"NoApplication",
                                                             TFailureListener::NoApplication},
                                         ReportedFailureCase{"NoHandler", TFailureListener::NoHandler},
                                         ReportedFailureCase{"Handler", TFailureListener::Handler}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The controls of a parent, read both ways the layer offers.
std::vector<vcl::TWinControl*> ControlsByIndex(const vcl::TWinControl& Parent)
{
    std::vector<vcl::TWinControl*> controls;
    for (int i = 0; i < Parent.ControlCount(); ++i)
        controls.push_back(Parent.Controls(i));
    return controls;
}

// Follows the sibling links from the first control until null. Compared with the same expected
// list as the indexed reading, it shows that the two agree.
std::vector<vcl::TWinControl*> ControlsByWalk(const vcl::TWinControl& Parent)
{
    std::vector<vcl::TWinControl*> controls;
    for (vcl::TWinControl* c = Parent.FirstControl(); c; c = c->NextControl())
        controls.push_back(c);
    return controls;
}

// One of three controls leaves its parent: for another parent, or freed.
struct ControlLeavesCase
{
    const char* Name;
    // Index among the three children, 0 to 2, in the order they were given the parent.
    int Leaving;
    bool Freed;
};

void PrintTo(const ControlLeavesCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ControlLeaves : public testing::TestWithParam<ControlLeavesCase>
{
};

// The others keep the order they were given the parent in; one given to it
// again comes last; a parent that goes leaves its controls without one.
TEST_P(ControlLeaves, TheOthersKeepTheirOrderAndAParentThatGoesLeavesNone)
{
    const ControlLeavesCase& c = GetParam();
    // Owner and parent are separate here: one component owns all the controls, so freeing the
    // parent later does not free its children.
    vcl::TComponent owner(nullptr);
    auto* parent = vcl::Create<vcl::TWinControl>(owner);
    auto* other = vcl::Create<vcl::TWinControl>(owner);
    std::vector<vcl::TWinControl*> children;
    for (int i = 0; i < 3; ++i)
    {
        children.push_back(vcl::Create<vcl::TWinControl>(owner));
        children.back()->SetParent(parent);
    }
    vcl::TWinControl* leaving = children[static_cast<size_t>(c.Leaving)];
    // What remains is the expected list: with Leaving 1, the first and third child in that order.
    children.erase(children.begin() + c.Leaving);

    // Once freed, `leaving` points to nothing usable; the code below touches it only when it was
    // moved instead.
    if (c.Freed)
        owner.FreeComponent(leaving);
    else
        leaving->SetParent(other);

    EXPECT_EQ(ControlsByIndex(*parent), children);
    EXPECT_EQ(ControlsByWalk(*parent), children);
    EXPECT_EQ(parent->Controls(-1), nullptr);
    // Two controls are left, at indexes 0 and 1, so 2 is the first index past the end.
    EXPECT_EQ(parent->Controls(2), nullptr);
    if (!c.Freed)
    {
        EXPECT_EQ(ControlsByWalk(*other), std::vector<vcl::TWinControl*>{leaving});
        // A single SetParent must both take the control from `other` and append it here: with
        // Leaving 0, the order becomes second, third, first.
        leaving->SetParent(parent);
        children.push_back(leaving);
        EXPECT_EQ(ControlsByWalk(*parent), children);
        EXPECT_EQ(other->ControlCount(), 0);
    }

    // The children outlive their parent and must not keep a pointer to it, which the loop checks
    // before giving each a new one.
    owner.FreeComponent(parent);
    for (vcl::TWinControl* child : children)
    {
        EXPECT_EQ(child->Parent(), nullptr);
        child->SetParent(other);
    }
    // The children join `other` in loop order, so a link left over from the old parent would show
    // as a wrong or missing entry in this walk.
    EXPECT_EQ(ControlsByWalk(*other), children);
}

// Each position is tried both ways, because it changes which links need mending: the first is
// where the walk starts, the middle one has a neighbour on either side, the last ends the chain.
INSTANTIATE_TEST_SUITE_P(Parent, ControlLeaves,
                         testing::Values(ControlLeavesCase{"TheFirstForAnotherParent", 0, false},
                                         ControlLeavesCase{"TheMiddleOneForAnotherParent", 1, false},
                                         ControlLeavesCase{"TheLastForAnotherParent", 2, false},
                                         ControlLeavesCase{"TheFirstFreed", 0, true},
                                         ControlLeavesCase{"TheMiddleOneFreed", 1, true},
                                         ControlLeavesCase{"TheLastFreed", 2, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
