// Processes that end: the browser process takes every view with it, a render
// process leaves one view an error page.
#include "Wv2FakeFixture.h"

#include <vector>

namespace host
{
namespace
{

using testing_support::HandleText;
using testing_support::PumpMessagesUntil;

using wv2fakeProcessFailed = Wv2FakeTest;

// One view as a host holds it, with a handler on every event the failures
// raise.
struct HeldView
{
    // MakeController can come back empty, and the constructor then stops with webView still null.
    // Tests therefore assert webView right after building a view, before anything calls through
    // it.
    HeldView(Wv2FakeTest& test, IUnknown* environment, HWND parent) : parent(parent)
    {
        controller = test.MakeController(environment, parent);
        if (!controller)
            return;
        webView = test.WebViewOf(controller.Get());
        test.Add(webView.Get(), WebViewSlot::add_ProcessFailed, failed);
        test.Add(webView.Get(), WebViewSlot::add_DocumentTitleChanged, titled);
        test.Add(webView.Get(), WebViewSlot::add_NavigationCompleted, navigated);
    }
    // Each recorded invocation owns a reference to its event args. They are let go here, while the
    // handlers, the web view and the controller all still exist.
    ~HeldView()
    {
        failed.invocations.clear();
        titled.invocations.clear();
        navigated.invocations.clear();
    }

    // Reads the kinds back from the args kept in `failed`, in order of arrival, so the args must
    // stay readable after the event is over and even after Close. A view that lost its render
    // process and then the browser process gives {1, 0}.
    std::vector<INT32> Kinds() const
    {
        std::vector<INT32> kinds;
        for (const auto& invocation : failed.invocations)
        {
            // Starts at a value no test expects, so a getter that returns S_OK without writing
            // shows up as a wrong kind.
            INT32 kind = -1;
            EXPECT_EQ(Call(invocation.second.Get(), ProcessFailedArgsSlot::get_ProcessFailedKind, &kind),
                      S_OK);
            EXPECT_EQ(invocation.first, webView.Get());
            kinds.push_back(kind);
        }
        return kinds;
    }

    // Not owned: the test's ParentWindow destroys it, and is declared before the view so that it
    // outlives it.
    HWND parent;
    ComPtr<IUnknown> controller;
    ComPtr<IUnknown> webView;
    // The handlers are plain members whose Release deletes nothing. They start with one reference
    // of their own, which HeldByDouble subtracts, so 0 means the double has let go.
    EventHandler failed{IID_ProcessFailedHandler};
    EventHandler titled{IID_DocumentTitleChangedHandler};
    EventHandler navigated{IID_NavigationCompletedHandler};
};

// Follows one browser process through its end: calls fail at once, the events arrive later by
// message, Close is still accepted once, and a second environment then starts afresh on a parent
// the dead one was refused for.
TEST_F(wv2fakeProcessFailed, TheBrowserProcessTakesEveryViewWithItAndOnlyANewEnvironmentWorksAgain)
{
    EXPECT_FALSE(fake.FailBrowserProcess()) << "no browser process runs yet";
    ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow first;
    ParentWindow second;
    HeldView a(*this, environment.Get(), first.Handle());
    HeldView b(*this, environment.Get(), second.Handle());
    ASSERT_TRUE(a.webView && b.webView);
    // Nothing pumps messages between this call and the failure, so the navigation is still under
    // way when the process ends. The check on a.navigated below relies on that.
    ASSERT_EQ(Call(a.webView.Get(), WebViewSlot::Navigate, L"https://example.org/"), S_OK);
    fake.ClearRecord();

    ASSERT_TRUE(fake.FailBrowserProcess());
    // Dead at once: the windows went with the process, every call fails.
    EXPECT_EQ(first.ViewWindow(), nullptr);
    EXPECT_EQ(second.ViewWindow(), nullptr);
    EXPECT_EQ(fake.ViewWindow(first.Handle()), nullptr);
    // ERROR_INVALID_STATE as an HRESULT. Creating a controller from the dead environment gives a
    // different code, RPC_E_DISCONNECTED.
    const HRESULT dead = HRESULT(0x8007139F);
    EXPECT_EQ(Call(a.controller.Get(), ControllerSlot::put_Bounds, RECT{0, 0, 10, 10}), dead);
    EXPECT_EQ(Call(a.controller.Get(), ControllerSlot::MoveFocus, 0), dead);
    EXPECT_EQ(Call(a.controller.Get(), ControllerSlot::NotifyParentWindowPositionChanged), dead);
    // A non-null start value proves that the failing getter clears its out parameter instead of
    // leaving it alone.
    IUnknown* again = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(Call(b.controller.Get(), ControllerSlot::get_CoreWebView2, &again), dead);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(Call(b.webView.Get(), WebViewSlot::Navigate, L"https://example.org/"), dead);
    EXPECT_EQ(GetString(b.webView.Get(), WebViewSlot::get_DocumentTitle).hr, dead);
    CompletionHandler refused(IID_ControllerCompletedHandler);
    ParentWindow third;
    EXPECT_EQ(Call(environment.Get(), EnvironmentSlot::CreateCoreWebView2Controller, third.Handle(),
                   static_cast<IUnknown*>(&refused)),
              HRESULT(0x80010108));
    EXPECT_EQ(third.ViewWindow(), nullptr);
    // The refusal is the return value itself, so the handler is neither kept nor, as checked after
    // the pumping below, invoked.
    EXPECT_EQ(refused.HeldByDouble(), 0u);
    EXPECT_FALSE(fake.FailBrowserProcess()) << "it ended already";

    // The sum leaves open which view hears first. The two Kinds checks then make sure it was one
    // event each and not two for the same view.
    ASSERT_TRUE(
        PumpMessagesUntil([&] { return a.failed.invocations.size() + b.failed.invocations.size() == 2; }));
    EXPECT_EQ(a.Kinds(), std::vector<INT32>{0});
    EXPECT_EQ(b.Kinds(), std::vector<INT32>{0});
    EXPECT_TRUE(a.navigated.invocations.empty()) << "a dead page loads nothing";
    EXPECT_TRUE(refused.invocations.empty());
    EXPECT_EQ(fake.CountRecord(L"process-failed parent=" + HandleText(first.Handle()) + L" kind=0"), 1);
    EXPECT_EQ(fake.CountRecord(L"process-failed parent=" + HandleText(second.Handle()) + L" kind=0"), 1);

    // Close still works and lets go of the handlers.
    EXPECT_EQ(Call(a.controller.Get(), ControllerSlot::Close), S_OK);
    EXPECT_EQ(a.failed.HeldByDouble(), 0u);
    EXPECT_EQ(Call(a.controller.Get(), ControllerSlot::Close), dead);
    // The record was last cleared before the failure, so this count covers both Close calls: the
    // refused second one adds no line.
    EXPECT_EQ(fake.CountRecord(L"close parent=" + HandleText(first.Handle())), 1);

    // A new environment brings a new browser process.
    environment = MakeEnvironment();
    HeldView c(*this, environment.Get(), third.Handle());
    ASSERT_TRUE(c.webView);
    EXPECT_NE(third.ViewWindow(), nullptr);
    EXPECT_TRUE(fake.FailBrowserProcess());
    ASSERT_TRUE(PumpMessagesUntil([&] { return c.failed.invocations.size() == 1; }));
    // View b was not closed and its handlers were not removed, so a second event here would mean
    // that the end of the new process also reached views of the old one.
    EXPECT_EQ(b.failed.invocations.size(), 1u) << "a dead view dies only once";
}

// A host that makes its views again after each end: every new process works
// until it ends in turn, and the record says which environment, of which
// process, each view was asked of. Two environments a round, so the numbers
// of the two differ.
TEST_F(wv2fakeProcessFailed, TheBrowserProcessEndsAsOftenAsATestLikesAndTheRecordNamesEachViewsProcess)
{
    ParentWindow parent;
    const std::wstring line = L"controller parent=" + HandleText(parent.Handle());
    ComPtr<IUnknown> previous;
    for (int process = 1; process <= 3; ++process)
    {
        const ComPtr<IUnknown> unused = MakeEnvironment();
        const ComPtr<IUnknown> environment = MakeEnvironment();
        // Each round makes two environments and the second is used: round 1 has 1 and 2, round 2
        // has 3 and 4, round 3 has 5 and 6. Round 3 therefore expects environment=6 process=3, and
        // its refused request names environment=4 process=2.
        const std::wstring numbers =
            L" environment=" + std::to_wstring(2 * process) + L" process=" + std::to_wstring(process);
        HeldView view(*this, environment.Get(), parent.Handle());
        ASSERT_TRUE(view.webView) << "round " << process;
        EXPECT_NE(parent.ViewWindow(), nullptr);
        EXPECT_EQ(fake.CountRecord(line + numbers), 1) << testing::PrintToString(fake.Record());
        if (previous)
        {
            // Asked of the environment of the process before: refused, and said so.
            CompletionHandler refused(IID_ControllerCompletedHandler);
            ParentWindow other;
            EXPECT_EQ(Call(previous.Get(), EnvironmentSlot::CreateCoreWebView2Controller, other.Handle(),
                           static_cast<IUnknown*>(&refused)),
                      HRESULT(0x80010108));
            EXPECT_EQ(fake.CountRecord(L"controller parent=" + HandleText(other.Handle()) + L" environment=" +
                                       std::to_wstring(2 * process - 2) + L" process=" +
                                       std::to_wstring(process - 1)),
                      1);
        }

        ASSERT_TRUE(fake.FailBrowserProcess());
        EXPECT_EQ(parent.ViewWindow(), nullptr);
        ASSERT_TRUE(PumpMessagesUntil([&] { return !view.failed.invocations.empty(); }));
        EXPECT_EQ(view.Kinds(), std::vector<INT32>{0});
        EXPECT_FALSE(fake.FailBrowserProcess()) << "round " << process << ": it ended already";
        EXPECT_EQ(Call(view.controller.Get(), ControllerSlot::Close), S_OK);
        // Keeps the dead environment referenced into the next round, where it must still be
        // callable to refuse a controller under its old numbers.
        previous = environment;
    }
}

// As the runtime does: the views it had handed over hear of the end first,
// then the creation still under way fails with ERROR_INVALID_STATE, however
// soon it was due.
TEST_F(wv2fakeProcessFailed, AControllerStillBeingMadeFailsWithInvalidStateAfterTheOtherViewsHearOfTheEnd)
{
    // The expectations are the same for both scripts: the delay must change neither the order nor
    // the result.
    for (const wchar_t* script : {L"", L"delay-ms=200"})
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(script)));
        const ComPtr<IUnknown> environment = MakeEnvironment(script);
        ParentWindow held;
        HeldView view(*this, environment.Get(), held.Handle());
        ASSERT_TRUE(view.webView);
        ParentWindow parent;
        CompletionHandler done(IID_ControllerCompletedHandler);
        // Shared by both handlers, since their separate invocation lists could not show which of
        // the two ran first.
        std::vector<std::wstring> seen;
        view.failed.onInvoke = [&](IUnknown*, IUnknown*) { seen.push_back(L"failed"); };
        done.onInvoke = [&](HRESULT, IUnknown*) { seen.push_back(L"done"); };
        // Accepted while the process is alive, so the failure has to come through the handler. No
        // messages are pumped before the process ends, which keeps the creation pending.
        ASSERT_EQ(Call(environment.Get(), EnvironmentSlot::CreateCoreWebView2Controller, parent.Handle(),
                       static_cast<IUnknown*>(&done)),
                  S_OK);
        ASSERT_TRUE(fake.FailBrowserProcess());
        EXPECT_EQ(parent.ViewWindow(), nullptr);
        // Waits for the completion alone. If it came before the event, `seen` would hold just
        // "done" at this point and the comparison would fail.
        ASSERT_TRUE(PumpMessagesUntil([&] { return !done.invocations.empty(); }));
        EXPECT_EQ(seen, (std::vector<std::wstring>{L"failed", L"done"}));
        EXPECT_EQ(done.invocations[0].first, HRESULT(0x8007139F));
        EXPECT_FALSE(done.invocations[0].second);
        EXPECT_EQ(done.HeldByDouble(), 0u);
        EXPECT_EQ(Call(view.controller.Get(), ControllerSlot::Close), S_OK);
    }
}

// What the runtime had sent when the process went still arrives: the word of
// the end reaches the handlers registered then, though the host has closed
// the view and let go of its handlers since.
TEST_F(wv2fakeProcessFailed, TheWordOfTheEndReachesTheHandlersOfItsMomentEvenAfterTheViewIsClosed)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    HeldView view(*this, environment.Get(), parent.Handle());
    ASSERT_TRUE(view.webView);
    ASSERT_TRUE(fake.FailBrowserProcess());
    EXPECT_TRUE(view.failed.invocations.empty()) << "posted, not raised inside the call";
    EXPECT_EQ(Call(view.controller.Get(), ControllerSlot::Close), S_OK);
    // Close has dropped the registration's reference; the one left belongs to the undelivered
    // event and goes once that is delivered.
    EXPECT_EQ(view.failed.HeldByDouble(), 1u) << "the word on its way holds its handler";
    ASSERT_TRUE(PumpMessagesUntil([&] { return !view.failed.invocations.empty(); }));
    EXPECT_EQ(view.Kinds(), std::vector<INT32>{0});
    EXPECT_EQ(view.failed.HeldByDouble(), 0u);
    EXPECT_EQ(fake.CountRecord(L"process-failed parent=" + HandleText(parent.Handle()) + L" kind=0"), 1);
}

// Two views share one environment, and the failure is aimed at one by its parent window. The other
// must hear nothing, and the failed view must navigate again with the same handlers still
// registered.
TEST_F(wv2fakeProcessFailed, ARenderProcessEndsForOneViewWhichShowsAnErrorPageAndKeepsWorking)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow first;
    ParentWindow second;
    HeldView a(*this, environment.Get(), first.Handle());
    HeldView b(*this, environment.Get(), second.Handle());
    ASSERT_TRUE(a.webView && b.webView);
    const std::wstring errorTitle = L"Test double: error page (render process exited)";
    ParentWindow nobody;
    EXPECT_FALSE(fake.FailRenderProcess(nobody.Handle()));
    fake.ClearRecord();

    std::vector<std::wstring> seen;
    a.failed.onInvoke = [&](IUnknown*, IUnknown*) { seen.push_back(L"failed"); };
    // Reads the title inside the event, which shows that the new title is already in place when
    // the host is told of it.
    a.titled.onInvoke = [&](IUnknown* sender, IUnknown*) {
        seen.push_back(L"title " + GetString(sender, WebViewSlot::get_DocumentTitle).text);
    };
    a.navigated.onInvoke = [&](IUnknown*, IUnknown* args) {
        // Starts as TRUE so that a getter that writes nothing is seen as "navigated" and breaks
        // the expected order.
        BOOL success = TRUE;
        EXPECT_EQ(Call(args, NavigationArgsSlot::get_IsSuccess, &success), S_OK);
        seen.push_back(success ? L"navigated" : L"navigation failed");
    };
    ASSERT_TRUE(fake.FailRenderProcess(first.Handle()));
    EXPECT_TRUE(seen.empty()) << "posted, not raised inside the call";
    ASSERT_TRUE(PumpMessagesUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"failed", L"title " + errorTitle, L"navigation failed"}));
    EXPECT_EQ(a.Kinds(), std::vector<INT32>{1});
    EXPECT_EQ(TextOf(first.ViewWindow()), errorTitle);
    EXPECT_TRUE(b.failed.invocations.empty());
    EXPECT_TRUE(b.titled.invocations.empty());
    EXPECT_EQ(fake.CountRecord(L"process-failed parent=" + HandleText(first.Handle()) + L" kind=1"), 1);
    // The shorter text matches a line for either parent, so this also rules out a line for the
    // second view.
    EXPECT_EQ(fake.CountRecord(L"process-failed"), 1);

    // Still a working view.
    RECT bounds{0, 0, 100, 80};
    EXPECT_EQ(Call(a.controller.Get(), ControllerSlot::put_Bounds, bounds), S_OK);
    ASSERT_EQ(Call(a.webView.Get(), WebViewSlot::Navigate, L"https://example.org/again"), S_OK);
    // Three entries are there from the failure, so five means two more events, and index 4 is the
    // last of them.
    ASSERT_TRUE(PumpMessagesUntil([&] { return seen.size() == 5; }));
    EXPECT_EQ(seen[4], L"navigated");
    EXPECT_EQ(TextOf(first.ViewWindow()), L"Test double: https://example.org/again");
}

// The end-to-end driver runs in a process of its own: it posts these to the
// view's window instead of calling the control functions.
TEST_F(wv2fakeProcessFailed, TheRegisteredMessagesPostedToAViewWindowDoWhatTheControlFunctionsDo)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow first;
    ParentWindow second;
    HeldView a(*this, environment.Get(), first.Handle());
    HeldView b(*this, environment.Get(), second.Handle());
    ASSERT_TRUE(a.webView && b.webView);

    // RegisterWindowMessageW gives the same number for the same string throughout a session, which
    // is how a separate process can send it. The window posted to picks the view; both parameters
    // are zero.
    ASSERT_TRUE(PostMessageW(first.ViewWindow(), RegisterWindowMessageW(L"WV2FakeFailRenderProcess"), 0, 0));
    // The title change follows the failure event, so waiting for it means `failed` has been filled
    // by then.
    ASSERT_TRUE(PumpMessagesUntil([&] { return !a.titled.invocations.empty(); }));
    EXPECT_EQ(a.Kinds(), std::vector<INT32>{1});
    EXPECT_TRUE(b.failed.invocations.empty());

    // Posted to the second view's window, yet both views must fail, as they share the browser
    // process.
    ASSERT_TRUE(
        PostMessageW(second.ViewWindow(), RegisterWindowMessageW(L"WV2FakeFailBrowserProcess"), 0, 0));
    ASSERT_TRUE(PumpMessagesUntil(
        [&] { return a.failed.invocations.size() == 2 && b.failed.invocations.size() == 1; }));
    // The first view hears of both ends, in order: losing its render process did not cut it off
    // from later events.
    EXPECT_EQ(a.Kinds(), (std::vector<INT32>{1, 0}));
    EXPECT_EQ(b.Kinds(), std::vector<INT32>{0});
    EXPECT_EQ(first.ViewWindow(), nullptr);
    EXPECT_EQ(Call(a.controller.Get(), ControllerSlot::put_IsVisible, FALSE), HRESULT(0x8007139F));
}

} // namespace
} // namespace host
