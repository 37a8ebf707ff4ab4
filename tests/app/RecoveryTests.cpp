// The end of the runtime's browser process, which takes every window's page
// with it, and what the program does about it: the recovery's decisions, case
// by case, and the windows getting their pages back (or the user told that
// they cannot). The double ends the process as the runtime's does
// (tests/fakes/webview2loader/WV2FakeControl.h); the windows' own reports of
// it are raised here through the browser component's events where a test
// needs them at a moment of its choosing.
#include "BrowserWindowsFixture.h"
#include "FormProbes.h"
#include "ModalBoxWatcher.h"
#include "uBrowserRecovery.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using testing_support::PumpMessagesUntil;

// ---------------------------------------------------------------------------
// The recovery's states and transitions

// The recovery's clock, which the cases set.
DWORD Now = 0;
DWORD WINAPI TestClock()
{
    return Now;
}
constexpr DWORD RecoveredAt = 1000;

using TState = TBrowserRecovery::TState;

// Where a case starts from, each reached as the program reaches it.
enum class From
{
    Serving,
    Renewing,  // an end, the renewal's answer not yet in
    Recovered, // at RecoveredAt
    GivingUp,  // the renewal failed in its answer, its box still posted
    GaveUp,    // the renewal was refused, and the user told
};

// What happens then.
enum class Event
{
    EndOfTheCurrent,         // a window reports the end of the loader's environment
    EndOfTheFirst,           // a window reports the end of the first one
    AnswerArrives,           // the renewal is answered
    CreationFailedOnCurrent, // a window's web view could not be made on the loader's environment
    CreationFailedOnFirst,   // ... on the first one
};

struct Transition
{
    const char* Name;
    const wchar_t* Script;
    From Start;
    DWORD Elapsed; // since RecoveredAt, when the event comes
    Event What;
    bool ComesBack; // the answer of the event's question
    TState After;
    size_t Boxes;     // boxes so far, each with the recovery's text
    int Environments; // asked of the runtime so far
};

void PrintTo(const Transition& c, std::ostream* os)
{
    *os << c.Name;
}

class RecoveryTransitions : public testing::TestWithParam<Transition>
{
protected:
    void SetUp() override
    {
        Now = RecoveredAt;
        FRuntime.SetScript(GetParam().Script);
        FRuntime.ClearRecord();
        FUnits.emplace(std::initializer_list<vcl::TUnit>{wv::uWVLoaderUnit});
        vcl::Application->Initialize();
        wv::SetGlobalWebView2Loader(std::make_unique<wv::TWVLoader>(nullptr));
        ASSERT_TRUE(Loader().StartWebView2());
        ASSERT_TRUE(PumpMessagesUntil([] { return Loader().Initialized(); }));
        FRecovery = &TBrowserRecovery::Start(Loader(), &TestClock);
        FFirst = Loader().CoreWebView2Environment();
    }
    void TearDown() override
    {
        FFirst.Reset();
        FUnits.reset();
    }

    static wv::TWVLoader& Loader() { return *wv::GlobalWebView2Loader(); }
    TState State() const { return FRecovery->State(); }

    void Reach(From Start)
    {
        switch (Start)
        {
        case From::Serving:
            return;
        case From::Renewing:
            ASSERT_TRUE(FRuntime.FailBrowserProcess());
            ASSERT_TRUE(FRecovery->WebViewComesBackAfterEnd(FFirst.Get()));
            ASSERT_EQ(State(), TState::Renewing);
            return;
        case From::Recovered:
            ASSERT_NO_FATAL_FAILURE(Reach(From::Renewing));
            ASSERT_TRUE(PumpMessagesUntil([&] { return State() != TState::Renewing; }));
            ASSERT_EQ(State(), TState::Recovered);
            return;
        case From::GivingUp:
            // One message at a time: the posted box must not come yet.
            ASSERT_NO_FATAL_FAILURE(Reach(From::Renewing));
            ASSERT_TRUE(DispatchOneAtATimeUntil([&] { return State() != TState::Renewing; }));
            ASSERT_EQ(State(), TState::GivingUp);
            ASSERT_EQ(FBoxes.Count(), 0u);
            return;
        case From::GaveUp:
            ASSERT_TRUE(FRuntime.FailBrowserProcess());
            ASSERT_FALSE(FRecovery->WebViewComesBackAfterEnd(FFirst.Get()));
            ASSERT_EQ(State(), TState::GaveUp);
            return;
        }
    }

    // The answer to the event's question; none for the renewal's answer.
    std::optional<bool> Happen(Event What)
    {
        ICoreWebView2Environment* const current = Loader().CoreWebView2Environment();
        switch (What)
        {
        case Event::EndOfTheCurrent:
            EXPECT_TRUE(FRuntime.FailBrowserProcess());
            return FRecovery->WebViewComesBackAfterEnd(current);
        case Event::EndOfTheFirst:
            return FRecovery->WebViewComesBackAfterEnd(FFirst.Get());
        case Event::AnswerArrives:
            EXPECT_TRUE(PumpMessagesUntil([] { return !Loader().RenewingEnvironment(); }));
            return std::nullopt;
        case Event::CreationFailedOnCurrent:
            return FRecovery->WebViewComesBackAfterFailure(current);
        case Event::CreationFailedOnFirst:
            return FRecovery->WebViewComesBackAfterFailure(FFirst.Get());
        }
        return std::nullopt;
    }

    static bool DispatchOneAtATimeUntil(const std::function<bool()>& Done)
    {
        const ULONGLONG deadline = GetTickCount64() + 5000;
        while (!Done())
        {
            if (GetTickCount64() >= deadline)
                return false;
            MSG msg;
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            else
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        return true;
    }

    testing_support::FakeRuntime FRuntime;
    testing_support::ModalBoxWatcher FBoxes;
    std::optional<vcl::TProgramUnits> FUnits;
    TBrowserRecovery* FRecovery = nullptr;
    // Held, so that it stays the first one while compared with.
    Microsoft::WRL::ComPtr<ICoreWebView2Environment> FFirst;
};

TEST_P(RecoveryTransitions, AnswerAndStateAfterAnEventInAState)
{
    const Transition& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Reach(c.Start));
    Now = RecoveredAt + c.Elapsed;
    const size_t boxesBefore = FBoxes.Count();

    const std::optional<bool> answer = Happen(c.What);
    if (answer)
    {
        EXPECT_EQ(*answer, c.ComesBack);
    }
    // A box the event brings is up, and gone again, by the time it has
    // happened: none waits for the loop after it.
    EXPECT_EQ(State(), c.After);
    EXPECT_EQ(FBoxes.Count(), c.Boxes) << "before the event: " << boxesBefore;
    ASSERT_TRUE(BrowserWindows::Settle());
    EXPECT_EQ(FBoxes.Count(), c.Boxes) << "once the loop has run";
    for (const testing_support::SeenBox& box : FBoxes.Boxes())
        EXPECT_EQ(box.Text, BrowserProcessGoneMessage);
    EXPECT_EQ(FRuntime.CountRecord(L"environment "), c.Environments)
        << testing::PrintToString(FRuntime.Record());
}

constexpr wchar_t Refused[] = L"environment-2=fail-now:0x80004005";
constexpr wchar_t FailsLate[] = L"environment-2=fail-late:0x80004005";

INSTANTIATE_TEST_SUITE_P(
    Recovery, RecoveryTransitions,
    testing::Values(
        // An end: the first word of it starts the one renewal, every other joins it.
        Transition{"AnEnd", L"", From::Serving, 0, Event::EndOfTheCurrent, true, TState::Renewing, 0, 2},
        Transition{"AnEndDuringTheRenewal", L"", From::Renewing, 0, Event::EndOfTheFirst, true,
                   TState::Renewing, 0, 2},
        Transition{"TheRenewalAnswered", L"", From::Renewing, 0, Event::AnswerArrives, false,
                   TState::Recovered, 0, 2},
        Transition{"ALateWordOfTheReplacedEnvironment", L"", From::Recovered, 0, Event::EndOfTheFirst, true,
                   TState::Recovered, 0, 2},
        // An end within the crash-loop window gives up; one after it renews again.
        Transition{"AnEndWithinTheCrashLoopWindow", L"", From::Recovered, CrashLoopMs - 1,
                   Event::EndOfTheCurrent, false, TState::GaveUp, 1, 2},
        Transition{"AnEndOnceTheCrashLoopWindowHasPassed", L"", From::Recovered, CrashLoopMs,
                   Event::EndOfTheCurrent, true, TState::Renewing, 0, 3},
        // A failed renewal: refused at once the box comes at once, failed in
        // its answer it waits for the loop; either way once.
        Transition{"ARenewalRefused", Refused, From::Serving, 0, Event::EndOfTheCurrent, false,
                   TState::GaveUp, 1, 2},
        Transition{"ARenewalFailedInItsAnswer", FailsLate, From::Renewing, 0, Event::AnswerArrives, false,
                   TState::GaveUp, 1, 2},
        Transition{"AnEndWhileTheBoxWaits", FailsLate, From::GivingUp, 0, Event::EndOfTheFirst, false,
                   TState::GaveUp, 1, 2},
        Transition{"AnEndAfterGivingUp", Refused, From::GaveUp, 0, Event::EndOfTheFirst, false,
                   TState::GaveUp, 1, 2},
        // A creation that failed comes back only on an environment whose end is being handled.
        Transition{"ACreationFailedWithoutAnEnd", L"", From::Serving, 0, Event::CreationFailedOnCurrent,
                   false, TState::Serving, 0, 1},
        Transition{"ACreationFailedDuringTheRenewal", L"", From::Renewing, 0, Event::CreationFailedOnFirst,
                   true, TState::Renewing, 0, 2},
        Transition{"ACreationFailedOnTheReplacedEnvironment", L"", From::Recovered, 0,
                   Event::CreationFailedOnFirst, true, TState::Recovered, 0, 2},
        Transition{"ACreationFailedOnTheNewEnvironment", L"", From::Recovered, 0,
                   Event::CreationFailedOnCurrent, false, TState::Recovered, 0, 2},
        Transition{"ACreationFailedAfterGivingUp", Refused, From::GaveUp, 0, Event::CreationFailedOnFirst,
                   false, TState::GaveUp, 1, 2}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// The windows

// The windows' pages come back on a new browser process, each window where
// it was; the record tells which environment, of which process, each view
// was asked of.
class BrowserProcessEnd : public BrowserWindows
{
public:
    static constexpr const wchar_t* Link = L"https://example.org/followed";

    // Three windows on three pages (the first start page, the later one, and
    // one reached by a link), cascaded so that each lies elsewhere, the frame
    // in front; `later` is the script from then on.
    void OpenThreeWindowsOnThreePages(const std::wstring& later = L"")
    {
        OpenWindows(3, L"link=https://example.org/followed");
        MainForm->CascadaClick(nullptr);
        TMDIChild* third = ChildOf(ZOrder().front());
        ASSERT_TRUE(Runtime.FollowLink(Host(third)));
        ASSERT_TRUE(
            PumpMessagesUntil([&] { return third->Caption() == std::wstring(L"Test double: ") + Link; }));
        Runtime.SetScript(L"link=https://example.org/followed;" + later);
        ASSERT_TRUE(PumpMessagesUntil([&] { return PageHasFocus(third); }));
    }

    struct Place
    {
        RECT Bounds;
        bool Iconic, Zoomed;
        bool operator==(const Place& o) const
        {
            return EqualRect(&Bounds, &o.Bounds) && Iconic == o.Iconic && Zoomed == o.Zoomed;
        }
    };
    // Each window's place and state, top of the z-order first.
    static std::vector<Place> Places()
    {
        std::vector<Place> places;
        for (HWND wnd : ZOrder())
        {
            Place place{{}, IsIconic(wnd) != FALSE, IsZoomed(wnd) != FALSE};
            GetWindowRect(wnd, &place.Bounds);
            places.push_back(place);
        }
        return places;
    }

    // The last record line about that host that starts with `what`, or empty.
    std::wstring LastLine(const std::wstring& what, TMDIChild* child) const
    {
        return Runtime.LastRecord(what + L" parent=" + testing_support::HandleText(Host(child)));
    }
    // Whether the window shows a page of a view asked of the `environment`-th environment.
    bool Recovered(TMDIChild* child, int environment) const
    {
        const std::wstring numbers =
            L" environment=" + std::to_wstring(environment) + L" process=" + std::to_wstring(environment);
        const std::wstring line = LastLine(L"controller", child);
        return child->WVBrowser1->Initialized() && child->Caption() != NewWindowCaption &&
               line.size() > numbers.size() &&
               line.compare(line.size() - numbers.size(), numbers.size(), numbers) == 0;
    }
    int RecoveredCount(int environment) const
    {
        const std::vector<TMDIChild*> children = Children();
        return static_cast<int>(std::count_if(children.begin(), children.end(), [&](TMDIChild* child) {
            return Recovered(child, environment);
        }));
    }
    bool WaitForRecovery(int environment)
    {
        return PumpMessagesUntil([&] { return RecoveredCount(environment) == ChildCount(); });
    }
    // The end under `count` windows, and a renewal that takes a while: returns while it is under way.
    void EndWithASlowRenewal(int count)
    {
        OpenWindows(count);
        Runtime.SetScript(L"delay-ms=300");
        ASSERT_TRUE(Runtime.FailBrowserProcess());
        ASSERT_TRUE(PumpMessagesUntil([&] { return Loader().RenewingEnvironment(); }));
    }
    // The user closes every window, then the program ends: nothing of the runtime's is left in use.
    void CloseEveryWindowAndStop()
    {
        for (TMDIChild* child : Children())
            testing_support::UserCommand(child, SC_CLOSE);
        ASSERT_TRUE(WaitForChildren(0));
        StopProgram();
        EXPECT_EQ(Runtime.LiveObjects(), 0);
    }
    // Two windows on their pages, then New with `script` in place: the new
    // window, once it is there.
    TMDIChild* ThirdWindowWith(const std::wstring& script)
    {
        OpenWindows(2);
        Runtime.SetScript(script);
        MainForm->ToolButton9->Click();
        return WaitForChildren(3) ? ChildOf(ZOrder().front()) : nullptr;
    }
    // Boxes posted until now have come up and gone.
    bool WaitForBoxes(const testing_support::ModalBoxWatcher& boxes, size_t count)
    {
        return PumpMessagesUntil([&] { return boxes.Count() >= count; }) && Settle() &&
               boxes.Count() == count;
    }
};

TEST_F(BrowserProcessEnd, EveryWindowGetsItsPageBackInTheNewProcessWhereItWasWithoutABox)
{
    testing_support::ModalBoxWatcher boxes;
    OpenThreeWindowsOnThreePages(L"delay-ms=300");
    const std::vector<HWND> order = ZOrder();
    const std::vector<Place> places = Places();
    const std::vector<TMDIChild*> children{ChildOf(order[2]), ChildOf(order[1]), ChildOf(order[0])};
    const std::wstring pages[] = {FirstStartPage, LaterStartPage, Link};
    TMDIChild* active = ActiveChild();
    ASSERT_EQ(active, children[2]);

    ASSERT_TRUE(Runtime.FailBrowserProcess());
    // Windows leaves the keyboard focus with no window when the window that
    // had it is destroyed, as the page's window was (Wine gives it to the parent).
    SetFocus(nullptr);
    // Until a new page reports its title, every window is captioned as a new one.
    ASSERT_TRUE(PumpMessagesUntil([&] {
        return std::all_of(children.begin(), children.end(),
                           [](TMDIChild* child) { return child->Caption() == NewWindowCaption; });
    }));
    ASSERT_TRUE(WaitForRecovery(2)) << testing::PrintToString(Runtime.Record());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(LastLine(L"navigate", children[i]),
                  L"navigate parent=" + testing_support::HandleText(Host(children[i])) + L" " + pages[i]);
        EXPECT_EQ(children[i]->Caption(), L"Test double: " + std::wstring(pages[i]));
    }
    EXPECT_TRUE(WaitForPageFocus(active)) << "the active window's page has not got the focus back";
    EXPECT_EQ(ZOrder(), order);
    EXPECT_TRUE(Places() == places) << "a window moved, or changed its state";
    EXPECT_EQ(Runtime.CountRecord(L"environment "), 2);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(boxes.Count(), 0u);

    // The new pages' events reach the windows as the old ones' did.
    ASSERT_TRUE(Runtime.SetDocumentTitle(Host(children[0]), L"Renamed"));
    EXPECT_TRUE(PumpMessagesUntil([&] { return children[0]->Caption() == L"Renamed"; }));
}

// Each window hears of the end from its own web view, inside the runtime's
// call, and acts on it from the message loop. One that hears of it only once
// the others have their pages back (its report held up here) was served by
// the same renewal: no new one, and no crash loop.
TEST_F(BrowserProcessEnd, AWindowThatHearsOfTheEndLateRecoversWithTheSameNewEnvironment)
{
    testing_support::ModalBoxWatcher boxes;
    OpenWindows(3);
    TMDIChild* late = Children()[1];
    const wv::TOnProcessFailedEvent report = late->WVBrowser1->OnProcessFailed;
    late->WVBrowser1->OnProcessFailed = nullptr;
    ASSERT_TRUE(Runtime.FailBrowserProcess());
    ASSERT_TRUE(PumpMessagesUntil([&] { return RecoveredCount(2) == 2; }));
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(Recovered(late, 2));

    late->WVBrowser1->OnProcessFailed = report;
    auto exited =
        wv::MakeComObject<ProcessFailedArgs>(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    late->WVBrowser1->OnProcessFailed(late->WVBrowser1, nullptr, exited.Get());
    EXPECT_NE(late->Caption(), NewWindowCaption) << "acted inside the runtime's call";
    ASSERT_TRUE(WaitForRecovery(2)) << testing::PrintToString(Runtime.Record());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Runtime.CountRecord(L"environment "), 2);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(BrowserProcessEnd, AnEndRightAfterARecoveryIsACrashLoopOneBoxAndNoThirdEnvironment)
{
    testing_support::ModalBoxWatcher boxes;
    OpenWindows(3);
    ASSERT_TRUE(Runtime.FailBrowserProcess());
    ASSERT_TRUE(WaitForRecovery(2));
    ASSERT_TRUE(Runtime.FailBrowserProcess());
    ASSERT_TRUE(WaitForBoxes(boxes, 1));
    const auto seen = boxes.Boxes();
    EXPECT_EQ(seen[0].Text, BrowserProcessGoneMessage);
    EXPECT_EQ(seen[0].Caption, vcl::Application->Title());
    EXPECT_FALSE(seen[0].HasIcon);
    EXPECT_EQ(Runtime.CountRecord(L"process-failed "), 6);
    EXPECT_EQ(Runtime.CountRecord(L"environment "), 2);
    EXPECT_EQ(ChildCount(), 3) << "the windows stay";

    // As after any end nothing recovers from: New reports its failed web view.
    MainForm->ToolButton9->Click();
    ASSERT_TRUE(WaitForChildren(4));
    ASSERT_TRUE(WaitForBoxes(boxes, 2));
    EXPECT_NE(boxes.Boxes()[1].Text.find(L"could not be created"), std::wstring::npos)
        << boxes.Boxes()[1].Text;
    CloseEveryWindowAndStop();
}

TEST(CrashLoop, IsAnEndWithinThirtySecondsOfTheLastRecovery)
{
    struct Case
    {
        DWORD Recovered, Now;
        bool Loop;
    };
    const Case cases[] = {
        {1000, 1000, true},
        {1000, 30999, true},
        {1000, 31000, false},
        {1000, 500000, false},
        {0xFFFFF000u, 0x00001000u, true}, // across the wrap of the tick count
        {0xFFFFF000u, 30000u, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCrashLoop(c.Recovered, c.Now), c.Loop) << c.Recovered << " " << c.Now;
}

// The new environment refused at once, or failed in its answer: the user is
// told once that pages are gone; the windows stay and close as usual.
class BrowserProcessEndUnrecovered : public BrowserProcessEnd,
                                     public testing::WithParamInterface<const wchar_t*>
{
};

TEST_P(BrowserProcessEndUnrecovered, TellsTheUserOnceAndLeavesTheWindows)
{
    testing_support::ModalBoxWatcher boxes;
    OpenWindows(3);
    Runtime.SetScript(GetParam());
    const int controllers = Runtime.CountRecord(L"controller ");
    ASSERT_TRUE(Runtime.FailBrowserProcess());
    ASSERT_TRUE(WaitForBoxes(boxes, 1));
    ASSERT_TRUE(PumpMessagesUntil([&] { return !Loader().RenewingEnvironment(); }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text, BrowserProcessGoneMessage);
    EXPECT_EQ(Runtime.CountRecord(L"environment "), 2);
    EXPECT_EQ(Runtime.CountRecord(L"controller "), controllers) << testing::PrintToString(Runtime.Record());
    EXPECT_TRUE(Loader().Initialized());
    EXPECT_FALSE(Loader().InitializationError());
    ASSERT_EQ(ChildCount(), 3);
    CloseEveryWindowAndStop();
}

INSTANTIATE_TEST_SUITE_P(NewEnvironment, BrowserProcessEndUnrecovered,
                         testing::Values(L"environment-2=fail-now:0x80004005",
                                         L"environment-2=fail-late:0x80004005"));

TEST_F(BrowserProcessEnd, AWindowWhoseNewWebViewFailsGetsItsOwnBoxAndTheOthersRecover)
{
    testing_support::ModalBoxWatcher boxes;
    OpenWindows(3);
    // The three windows' views were the first three asked for; the next three are made again.
    Runtime.SetScript(L"controller-5=fail-late:0x80004005");
    ASSERT_TRUE(Runtime.FailBrowserProcess());
    ASSERT_TRUE(WaitForBoxes(boxes, 1));
    EXPECT_NE(boxes.Boxes()[0].Text.find(L"could not be created"), std::wstring::npos)
        << boxes.Boxes()[0].Text;
    ASSERT_TRUE(PumpMessagesUntil([&] { return RecoveredCount(2) == 2; }));
    const std::vector<TMDIChild*> children = Children();
    const auto failed = std::find_if(children.begin(), children.end(),
                                     [](TMDIChild* child) { return !child->WVBrowser1->Initialized(); });
    ASSERT_NE(failed, children.end());
    EXPECT_EQ((*failed)->Caption(), NewWindowCaption);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(BrowserProcessEnd, NewDuringTheRecoveryWaitsForTheNewEnvironmentAndOpensTheLaterStartPage)
{
    testing_support::ModalBoxWatcher boxes;
    EndWithASlowRenewal(2);
    MainForm->ToolButton9->Click();
    ASSERT_TRUE(WaitForChildren(3));
    TMDIChild* latest = ChildOf(ZOrder().front());
    EXPECT_EQ(LastLine(L"controller", latest), L"") << "asked the ended environment";
    ASSERT_TRUE(WaitForRecovery(2)) << testing::PrintToString(Runtime.Record());
    EXPECT_EQ(LastLine(L"navigate", latest),
              L"navigate parent=" + testing_support::HandleText(Host(latest)) + L" " + LaterStartPage);
    EXPECT_TRUE(WaitForPageFocus(latest));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(BrowserProcessEnd, AWindowClosedDuringTheRecoveryClosesAtOnceAndHearsNothingLate)
{
    testing_support::ModalBoxWatcher boxes;
    EndWithASlowRenewal(3);
    ASSERT_TRUE(PumpMessagesUntil([&] { return ChildOf(ZOrder().back())->Caption() == NewWindowCaption; }));
    TMDIChild* closing = ChildOf(ZOrder().back());
    const std::wstring host = testing_support::HandleText(Host(closing));
    testing_support::UserCommand(closing, SC_CLOSE);
    ASSERT_TRUE(WaitForChildren(2));
    EXPECT_TRUE(Loader().RenewingEnvironment()) << "the close waited for the recovery";
    ASSERT_TRUE(WaitForRecovery(2));
    ASSERT_TRUE(PumpMessagesUntil([&] { return Runtime.PendingRequests() == 0; }));
    EXPECT_EQ(Runtime.CountRecord(L"controller parent=" + host), 1)
        << "a closed window's view was made again";
    ASSERT_TRUE(Settle());
    EXPECT_EQ(boxes.Count(), 0u);
    CloseEveryWindowAndStop();
}

// The focus goes back to the page of the window that is active, also when
// that is not the newest: no other window's page takes it on the way.
TEST_F(BrowserProcessEnd, OnlyTheActiveWindowsPageGetsTheFocusBackThoughAnOlderWindowIsActive)
{
    OpenWindows(3);
    TMDIChild* oldest = ChildOf(ZOrder().back());
    ASSERT_NE(oldest, nullptr);
    SendMessageW(Client(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(oldest->HandleIfAllocated()), 0);
    ASSERT_TRUE(WaitForPageFocus(oldest));

    ASSERT_TRUE(Runtime.FailBrowserProcess());
    SetFocus(nullptr);
    ASSERT_TRUE(WaitForRecovery(2)) << testing::PrintToString(Runtime.Record());
    EXPECT_TRUE(WaitForPageFocus(oldest));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(ActiveChild(), oldest);
    EXPECT_TRUE(PageHasFocus(oldest)) << "another window's page took the focus";
}

// A window still making its first web view when the process ends: the
// runtime fails that creation (ERROR_INVALID_STATE) once the other windows
// have heard of the end, and the window makes its web view in the new
// process with them, on its start page, with no box.
TEST_F(BrowserProcessEnd, AWindowStillMakingItsWebViewWhenTheProcessEndsOpensItsStartPageInTheNewOne)
{
    testing_support::ModalBoxWatcher boxes;
    TMDIChild* making = ThirdWindowWith(L"delay-ms=500");
    ASSERT_NE(making, nullptr);
    const std::wstring host = testing_support::HandleText(Host(making));
    ASSERT_EQ(Runtime.PendingRequests(), 1) << "its web view came before the end";

    ASSERT_TRUE(Runtime.FailBrowserProcess());
    ASSERT_TRUE(WaitForRecovery(2)) << testing::PrintToString(Runtime.Record());
    EXPECT_EQ(Runtime.CountRecord(L"controller-done parent=" + host + L" hr=0x8007139F"), 1)
        << testing::PrintToString(Runtime.Record());
    EXPECT_EQ(LastLine(L"navigate", making), L"navigate parent=" + host + L" " + LaterStartPage);
    EXPECT_EQ(Runtime.CountRecord(L"environment "), 2);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(boxes.Count(), 0u);
}

// The same answer of the runtime with no end of its browser process is a
// failure like any other: the window reports it, and nothing is asked again.
TEST_F(BrowserProcessEnd, ACreationFailingTheSameWayWithoutAnEndGivesItsBox)
{
    testing_support::ModalBoxWatcher boxes;
    TMDIChild* failing = ThirdWindowWith(L"controller-3=fail-late:0x8007139F");
    ASSERT_NE(failing, nullptr);
    ASSERT_TRUE(WaitForBoxes(boxes, 1));
    const std::wstring text = boxes.Boxes()[0].Text;
    EXPECT_NE(text.find(L"could not be created"), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"0x8007139F"), std::wstring::npos) << text;
    EXPECT_EQ(Runtime.CountRecord(L"controller "), 3) << testing::PrintToString(Runtime.Record());
    EXPECT_EQ(Runtime.CountRecord(L"environment "), 1);
    EXPECT_EQ(failing->Caption(), NewWindowCaption);
}

// ---------------------------------------------------------------------------
// The other processes of the runtime

using OtherProcessEnds = BrowserWindows;

TEST_F(OtherProcessEnds, ARenderProcessThatEndsOrHangsIsLeftToTheRuntime)
{
    testing_support::ModalBoxWatcher boxes;
    OpenWindows(2);
    for (auto kind : {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                      COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE,
                      static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(6) /* a newer runtime's GPU process */})
    {
        auto args = wv::MakeComObject<ProcessFailedArgs>(kind);
        for (TMDIChild* child : Children())
            child->WVBrowser1->OnProcessFailed(child->WVBrowser1, nullptr, args.Get());
    }
    ASSERT_TRUE(Settle());
    // Were a box posted, the watcher would have had it up before the loop came back here twice.
    ASSERT_TRUE(Settle());
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(ChildCount(), 2);
}

} // namespace
