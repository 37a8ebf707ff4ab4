// Calls posted to a control's window: they run from the message loop while
// that window exists, and never once it is gone, whatever takes its place.
#include "ControlProbes.h"
#include "Controls.h"
#include "Pump.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <vector>

namespace
{

using testing_support::PumpMessagesUntil;

// The windows the calls are posted to: hidden, of a class of their own.
using TTarget = testing_support::ProbeControl;

TTarget* MakeShown(vcl::TComponent& Owner)
{
    auto* target = vcl::Create<TTarget>(Owner, L"TPostedCallTarget");
    target->Handle();
    return target;
}

// The control destroys its window and makes another.
TTarget* MakeItsWindowAgain(vcl::TComponent&, TTarget* Target)
{
    Target->DestroyHandle();
    Target->Handle();
    return Target;
}

// Writes its number to the log when it runs: the two words a posted call holds.
vcl::TPostedCall Writes(std::vector<int>& Log, int Number)
{
    return [Log = &Log, Number] { Log->push_back(Number); };
}

class PostedCall : public testing::Test
{
protected:
    TTarget* MakeTarget()
    {
        TTarget* target = MakeShown(FOwner);
        EXPECT_TRUE(target->HandleAllocated());
        return target;
    }

    // Messages come in the order they were posted: once a call posted after
    // everything else has run, any earlier one that was going to run has.
    bool RunEverythingPosted()
    {
        bool done = false;
        if (!FWitness)
            FWitness = MakeTarget();
        if (!FWitness->PostCall([Done = &done] { *Done = true; }))
            return false;
        return PumpMessagesUntil([&] { return done; });
    }

    vcl::TComponent FOwner{nullptr};
    std::vector<int> FLog;

private:
    TTarget* FWitness = nullptr;
};

TEST_F(PostedCall, RunsFromTheLoopInTheOrderPostedEachOnce)
{
    TTarget* target = MakeTarget();
    TTarget* other = MakeTarget();
    ASSERT_TRUE(target->PostCall(Writes(FLog, 1)));
    ASSERT_TRUE(other->PostCall(Writes(FLog, 2)));
    ASSERT_TRUE(target->PostCall(Writes(FLog, 3)));
    EXPECT_TRUE(FLog.empty()) << "a call ran inside PostCall";

    ASSERT_TRUE(RunEverythingPosted());
    ASSERT_TRUE(RunEverythingPosted());
    EXPECT_EQ(FLog, (std::vector<int>{1, 2, 3}));
}

TEST_F(PostedCall, WithoutAWindowNothingIsPostedAndNoWindowMade)
{
    auto* target = vcl::Create<TTarget>(FOwner, L"TPostedCallTarget");
    EXPECT_FALSE(target->PostCall(Writes(FLog, 1)));
    EXPECT_FALSE(target->HandleAllocated()) << "a window was made to post to";
    ASSERT_TRUE(RunEverythingPosted());
    EXPECT_TRUE(FLog.empty());
}

// Between the post and the loop, the window goes; the call goes with it.
struct GoneCase
{
    const char* Name;
    // Returns the target if it lives on.
    TTarget* (*Between)(vcl::TComponent& Owner, TTarget* Target);
};

void PrintTo(const GoneCase& c, std::ostream* os)
{
    *os << c.Name;
}

const GoneCase GoneCases[] = {
    {"DestroyedByTheControlAndMadeAgain", &MakeItsWindowAgain},
    {"DestroyedByTheSystemAndMadeAgain",
     [](vcl::TComponent&, TTarget* target) {
         DestroyWindow(target->HandleIfAllocated());
         target->Handle();
         return target;
     }},
    {"ControlFreedAndAnotherMadeInItsPlace",
     [](vcl::TComponent& owner, TTarget* target) -> TTarget* {
         owner.FreeComponent(target);
         MakeShown(owner);
         return nullptr;
     }},
};

class PostedCallGone : public PostedCall, public testing::WithParamInterface<GoneCase>
{
};

TEST_P(PostedCallGone, IsDroppedAndALaterCallRunsOnTheNewWindow)
{
    TTarget* target = MakeTarget();
    ASSERT_TRUE(target->PostCall(Writes(FLog, 1)));
    target = GetParam().Between(FOwner, target);
    if (target)
    {
        ASSERT_TRUE(target->HandleAllocated());
        ASSERT_TRUE(target->PostCall(Writes(FLog, 2)));
    }

    ASSERT_TRUE(RunEverythingPosted());
    EXPECT_EQ(FLog, target ? std::vector<int>{2} : std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(WindowGone, PostedCallGone, testing::ValuesIn(GoneCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A handle may come back for another window. The message of a call posted to
// the old one, arriving at the window that took its handle, must not run the
// old call there, nor (where that can be told) run early a call of the new
// window's own that has the same serial.
struct HeirCase
{
    const char* Name;
    // Makes the window that gets the old one's message; frees the old control or not.
    TTarget* (*MakeHeir)(vcl::TComponent& Owner, TTarget* Old);
    bool NothingEarly;
};

const HeirCase HeirCases[] = {
    {"ANewWindowOfTheSameControl", &MakeItsWindowAgain, true},
    {"AnotherControlsWindow", [](vcl::TComponent& owner, TTarget*) { return MakeShown(owner); }, true},
    // Possibly at the freed one's address, its first call with the same serial.
    {"TheWindowOfAControlMadeAfterTheOldWasFreed",
     [](vcl::TComponent& owner, TTarget* old) {
         owner.FreeComponent(old);
         return MakeShown(owner);
     },
     false},
};

void PrintTo(const HeirCase& c, std::ostream* os)
{
    *os << c.Name;
}

class PostedCallHeir : public PostedCall, public testing::WithParamInterface<HeirCase>
{
};

TEST_P(PostedCallHeir, GetsNothingFromTheOldWindowsMessage)
{
    TTarget* old = MakeTarget();
    ASSERT_TRUE(old->PostCall(Writes(FLog, 1)));
    MSG message{};
    ASSERT_TRUE(
        PeekMessageW(&message, old->HandleIfAllocated(), vcl::CM_POSTEDCALL, vcl::CM_POSTEDCALL, PM_REMOVE));
    TTarget* heir = GetParam().MakeHeir(FOwner, old);
    ASSERT_TRUE(heir->PostCall(Writes(FLog, 2)));

    SendMessageW(heir->HandleIfAllocated(), message.message, message.wParam, message.lParam);
    if (GetParam().NothingEarly)
    {
        EXPECT_TRUE(FLog.empty()) << "the old window's message ran a call";
    }

    ASSERT_TRUE(RunEverythingPosted());
    EXPECT_EQ(FLog, std::vector<int>{2});
}

INSTANTIATE_TEST_SUITE_P(HandleReused, PostedCallHeir, testing::ValuesIn(HeirCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PostedCall, ACallMayFreeItsControlAndNothingItThrowsLeavesTheLoop)
{
    TTarget* target = MakeTarget();
    TTarget* thrower = MakeTarget();
    ASSERT_TRUE(thrower->PostCall([] { throw std::runtime_error("from a posted call"); }));
    ASSERT_TRUE(thrower->PostCall(Writes(FLog, 1)));
    ASSERT_TRUE(target->PostCall([Owner = &FOwner, Target = target] { Owner->FreeComponent(Target); }));
    ASSERT_TRUE(target->PostCall(Writes(FLog, 2)));

    ASSERT_TRUE(RunEverythingPosted());
    EXPECT_EQ(FLog, std::vector<int>{1})
        << "a call of the freed control ran, or the thrower stopped the next";
    for (int i = 0; i < FOwner.ComponentCount(); ++i)
        EXPECT_NE(FOwner.Components(i), target) << "the control was not freed";
}

} // namespace
