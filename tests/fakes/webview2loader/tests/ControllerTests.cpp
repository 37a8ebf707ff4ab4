// The controller: its view's window comes at once and the controller later,
// the script decides the outcome, and every call reaches the window and the
// record; Close and the final release let go of everything.
#include "Wv2FakeFixture.h"

#include <ostream>
#include <vector>

namespace host
{
namespace
{

using testing_support::HandleText;
using testing_support::PumpMessagesFor;
using testing_support::PumpMessagesUntil;

using wv2fakeController = Wv2FakeTest;

// Two phases are checked. Before messages are pumped, the view's window is already a visible child
// of the parent and the handler has heard nothing; after pumping, the handler holds S_OK and a
// controller that reports the same parent.
TEST_F(wv2fakeController, ControllerAddsItsWindowAtOnceAndCompletesLater)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    // Making the environment writes to the record too, so it is emptied here; the exact comparison
    // below must start at the controller request.
    fake.ClearRecord();
    CompletionHandler done(IID_ControllerCompletedHandler);
    ASSERT_EQ(Call(environment.Get(), EnvironmentSlot::CreateCoreWebView2Controller, parent.Handle(),
                   static_cast<IUnknown*>(&done)),
              S_OK);
    const HWND view = parent.ViewWindow();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(IsWindowVisible(view));
    // Nothing has been pumped since the call, so an empty list shows that the handler was not
    // called from inside it, and the one pending request is its completion.
    EXPECT_TRUE(done.invocations.empty());
    EXPECT_EQ(fake.PendingRequests(), 1);

    ASSERT_TRUE(PumpMessagesUntil([&] { return !done.invocations.empty(); }));
    EXPECT_EQ(done.invocations[0].first, S_OK);
    const ComPtr<IUnknown> controller = done.invocations[0].second;
    ASSERT_TRUE(controller);
    HWND reported = nullptr;
    EXPECT_EQ(Call(controller.Get(), ControllerSlot::get_ParentWindow, &reported), S_OK);
    EXPECT_EQ(reported, parent.Handle());
    const std::wstring h = HandleText(parent.Handle());
    // The whole text is compared, so an extra line, a missing one or a changed order fails as
    // well.
    EXPECT_EQ(fake.Record(), L"controller parent=" + h +
                                 L" environment=1 process=1\ncontroller-done parent=" + h +
                                 L" hr=0x00000000\n");
    // The stored result has its own reference to the controller. Once it is dropped, the local
    // pointer is the last one this test took, and it goes out of scope before the handler and the
    // parent window.
    done.invocations.clear();
}

// One row of the outcome table. The HRESULT the creation call returns at once is kept apart from
// those the handler gets later, because a request can be accepted with S_OK and still fail.
struct ControllerCase
{
    const char* name;
    const wchar_t* script;
    HRESULT returned;
    // In order of arrival; an empty list means the handler must not be called at all.
    std::vector<HRESULT> delivered;
    // Applies to each delivery and also to whether the view's window is still there afterwards.
    bool withController;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be shown as raw bytes.
void PrintTo(const ControllerCase& c, std::ostream* out)
{
    *out << c.name;
}

class wv2fakeControllerOutcome : public Wv2FakeTest, public ::testing::WithParamInterface<ControllerCase>
{
};

// A view the host never gets must not stay on screen.
TEST_P(wv2fakeControllerOutcome, FollowsTheScript)
{
    const ControllerCase& c = GetParam();
    // The script is passed in before the controller is asked for, since it decides how that
    // request turns out.
    const ComPtr<IUnknown> environment = MakeEnvironment(c.script);
    ParentWindow parent;
    CompletionHandler done(IID_ControllerCompletedHandler);
    EXPECT_EQ(Call(environment.Get(), EnvironmentSlot::CreateCoreWebView2Controller, parent.Handle(),
                   static_cast<IUnknown*>(&done)),
              c.returned);
    // The wait is for the pending count and not for an invocation, because FailNow expects none
    // and would sit out the whole timeout.
    PumpMessagesUntil([&] { return fake.PendingRequests() == 0; });
    // Goes on pumping for a moment so that a surplus delivery has time to show up in the list.
    PumpMessagesFor(50);

    std::vector<HRESULT> delivered;
    for (const auto& invocation : done.invocations)
    {
        delivered.push_back(invocation.first);
        // A success code does not imply a controller: the Null case delivers S_OK with no object.
        EXPECT_EQ(invocation.second != nullptr, c.withController);
    }
    // Comparing the lists checks number, order and values at once: Twice needs two S_OK entries,
    // FailNow an empty list.
    EXPECT_EQ(delivered, c.delivered);
    // Only Twice gets here. Both deliveries must carry the same controller, not one each.
    if (done.invocations.size() == 2)
    {
        EXPECT_EQ(done.invocations[0].second, done.invocations[1].second);
    }
    // Has to run before the invocations are cleared, because the references in them are what keeps
    // the controller, and with it the window, alive.
    EXPECT_EQ(parent.ViewWindow() != nullptr, c.withController);
    EXPECT_EQ(fake.CountRecord(L"controller-done"), static_cast<int>(c.delivered.size()));
    EXPECT_EQ(done.HeldByDouble(), 0u);
    // Drops the only controller references this test took, one for Ok and two for Twice. That is
    // the final release, so the window must be gone on the next line; in the other cases it was
    // gone already.
    done.invocations.clear();
    EXPECT_EQ(parent.ViewWindow(), nullptr);
}

// FailNow shows the split between the columns: 0x80004005 is E_FAIL, so the call itself returns it
// and the handler gets nothing. FailLate returns S_OK and hands its code to the handler. The
// HRESULT cast is needed because the literal is unsigned and braces refuse the narrowing. The
// lambda turns the row's name into the test's name, so names must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Scripts, wv2fakeControllerOutcome,
    ::testing::Values(ControllerCase{"Ok", L"controller=ok", S_OK, {S_OK}, true},
                      ControllerCase{"FailNow", L"controller=fail-now:0x80004005", E_FAIL, {}, false},
                      ControllerCase{
                          "FailLate", L"controller=fail-late:0x8007139F", S_OK, {HRESULT(0x8007139F)}, false},
                      ControllerCase{"Null", L"controller=null", S_OK, {S_OK}, false},
                      ControllerCase{"Twice", L"controller=twice", S_OK, {S_OK, S_OK}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A numbered item picks out one request, counted over every environment (the
// requests here go to two in turn), as the record numbers them.
class wv2fakeNumberedController : public Wv2FakeTest, public ::testing::WithParamInterface<NumberedCase>
{
};

// The three requests run one after another, each settled before the next, so position i in both
// result lists belongs to request i + 1.
TEST_P(wv2fakeNumberedController, FollowsTheItemOfItsNumber)
{
    const NumberedCase& c = GetParam();
    // The requests go to the first, second and first environment. With a count kept per
    // environment, controller-2 would hit the third request, the second one of the first
    // environment, and the expected lists would not match.
    const ComPtr<IUnknown> environments[] = {MakeEnvironment(c.script), MakeEnvironment(c.script)};
    // A parent for each request keeps their record lines apart, as the handle is part of the line.
    ParentWindow parents[3];
    std::vector<HRESULT> returned;
    std::vector<HRESULT> delivered;
    for (int i = 0; i < 3; ++i)
    {
        CompletionHandler done(IID_ControllerCompletedHandler);
        returned.push_back(Call(environments[i % 2].Get(), EnvironmentSlot::CreateCoreWebView2Controller,
                                parents[i].Handle(), static_cast<IUnknown*>(&done)));
        PumpMessagesUntil([&] { return fake.PendingRequests() == 0; });
        // E_PENDING marks a handler that was never called. None of the scripts below delivers that
        // code, so it cannot be mistaken for a real result.
        delivered.push_back(done.invocations.empty() ? E_PENDING : done.invocations[0].first);
        done.invocations.clear();
        // The environment number runs 1, 2, 1 over the rounds. The line is expected once in each
        // round, also in the one where the call fails at once, so a request is recorded whatever
        // its outcome.
        const std::wstring line = L"controller parent=" + HandleText(parents[i].Handle()) + L" environment=" +
                                  std::to_wstring(i % 2 + 1) + L" process=1";
        EXPECT_EQ(fake.CountRecord(line), 1) << testing::PrintToString(fake.Record());
    }
    EXPECT_EQ(returned, c.returned);
    EXPECT_EQ(delivered, c.delivered);
}

// In the last case requests 1 and 2 fall to the general item and get E_FAIL late, while request 3
// matches controller-3 and succeeds. In the first, request 2 returns E_FAIL and so leaves
// E_PENDING in the delivered list.
INSTANTIATE_TEST_SUITE_P(Scripts, wv2fakeNumberedController,
                         ::testing::Values(NumberedCase{"SecondFailsNow",
                                                        L"controller-2=fail-now:0x80004005",
                                                        {S_OK, E_FAIL, S_OK},
                                                        {S_OK, E_PENDING, S_OK}},
                                           NumberedCase{"SecondFailsLate",
                                                        L"controller-2=fail-late:0x8007139F",
                                                        {S_OK, S_OK, S_OK},
                                                        {S_OK, HRESULT(0x8007139F), S_OK}},
                                           NumberedCase{"TheNumberedOneWinsOverTheRest",
                                                        L"controller=fail-late:0x80004005;controller-3=ok",
                                                        {S_OK, S_OK, S_OK},
                                                        {E_FAIL, E_FAIL, S_OK}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A test may fail the first view and let the next one through.
TEST_F(wv2fakeController, AScriptSetLaterAppliesToTheControllersAskedForAfterIt)
{
    // The title in this script is there to be replaced: seeing it at the end would mean that the
    // second view still followed the first script.
    const ComPtr<IUnknown> environment = MakeEnvironment(L"controller=fail-late:0x80004005;title=Before");
    ParentWindow parent;
    EXPECT_FALSE(MakeController(environment.Get(), parent.Handle()));
    // This script has no controller item, so the next request succeeds only if the earlier failure
    // item is gone. The environment stays the same, which shows that it is not tied to the script
    // it was made under.
    fake.SetScript(L"title=After");
    const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    ASSERT_TRUE(controller);
    const ComPtr<IUnknown> webView = WebViewOf(controller.Get());
    EventHandler titled(IID_DocumentTitleChangedHandler);
    // The handler is added before navigating, and the title is read only after the event, when the
    // scripted title is in place.
    Add(webView.Get(), WebViewSlot::add_DocumentTitleChanged, titled);
    ASSERT_EQ(Call(webView.Get(), WebViewSlot::Navigate, L"https://example.org/"), S_OK);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !titled.invocations.empty(); }));
    EXPECT_EQ(GetString(webView.Get(), WebViewSlot::get_DocumentTitle).text, L"After");
    titled.invocations.clear();
}

// The call has already returned S_OK when the parent goes away, so the handler is the only way
// left to report the failure, and it must still be called once.
TEST_F(wv2fakeController, ParentDestroyedBeforeCompletionGivesAbortAndNoController)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    CompletionHandler done(IID_ControllerCompletedHandler);
    ASSERT_EQ(Call(environment.Get(), EnvironmentSlot::CreateCoreWebView2Controller, parent.Handle(),
                   static_cast<IUnknown*>(&done)),
              S_OK);
    // No messages are pumped between the call and this line, so the completion is still
    // outstanding when the window is destroyed.
    parent.Destroy();
    ASSERT_TRUE(PumpMessagesUntil([&] { return !done.invocations.empty(); }));
    EXPECT_EQ(done.invocations[0].first, E_ABORT);
    EXPECT_FALSE(done.invocations[0].second);
    EXPECT_EQ(done.HeldByDouble(), 0u);
    EXPECT_EQ(fake.CountRecord(L"controller-done"), 1);
    // 0x80004004 is E_ABORT, so the record must show the same result as the handler got.
    EXPECT_NE(fake.Record().find(L" hr=0x80004004\n"), std::wstring::npos);
}

// Window enumeration callback. "#32770" is the system's class for dialogs, message boxes included.
// A longer class name is cut to 15 characters and still cannot equal it.
BOOL CALLBACK PressOkOnBox(HWND window, LPARAM)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, static_cast<int>(std::size(name)));
    // Posted, not sent, so the callback returns first and the box closes when its own loop takes
    // the message.
    if (std::wstring(name) == L"#32770")
        PostMessageW(window, WM_COMMAND, IDOK, 0);
    // TRUE keeps the enumeration going, so more than one open box would be closed.
    return TRUE;
}

// Looks only at windows of the calling thread, so it has to run on the thread that shows the box;
// boxes of other threads and programs are left alone.
void CloseMessageBoxesOfThisThread()
{
    EnumThreadWindows(GetCurrentThreadId(), &PressOkOnBox, 0);
}

void CALLBACK CloseBoxesWhenNothingCame(HWND, UINT, UINT_PTR, DWORD)
{
    CloseMessageBoxesOfThisThread();
}

// MessageBoxW blocks the test in a message loop of its own, so the completion can arrive only if
// that loop dispatches it too. The handler then closes the box, which lets the test go on.
TEST_F(wv2fakeController, CompletionArrivesWhileAMessageBoxIsUp)
{
    // The delay gives the box time to appear; a handler called earlier would find nothing to
    // close.
    const ComPtr<IUnknown> environment = MakeEnvironment(L"delay-ms=200");
    ParentWindow parent;
    bool boxUp = false;
    bool arrivedInsideBox = false;
    CompletionHandler done(IID_ControllerCompletedHandler);
    // Copies the flag at the moment of the call: it is true only while MessageBoxW has not
    // returned.
    done.onInvoke = [&](HRESULT, IUnknown*) {
        arrivedInsideBox = boxUp;
        CloseMessageBoxesOfThisThread();
    };
    ASSERT_EQ(Call(environment.Get(), EnvironmentSlot::CreateCoreWebView2Controller, parent.Handle(),
                   static_cast<IUnknown*>(&done)),
              S_OK);
    // If the completion never came, the box would stay up and hang the run. This timer closes it
    // after 10 seconds and the check below then fails. Without a window the system picks the
    // timer's id, so the returned value is the one to kill.
    const UINT_PTR safety = SetTimer(nullptr, 0, 10000, &CloseBoxesWhenNothingCame);
    boxUp = true;
    MessageBoxW(parent.Handle(), L"Waiting for the view", L"wv2fake", MB_OK);
    boxUp = false;
    // The timer belongs to the thread and would otherwise keep firing in later message loops.
    KillTimer(nullptr, safety);
    EXPECT_TRUE(arrivedInsideBox);
    ASSERT_EQ(done.invocations.size(), 1u);
    done.invocations.clear();
}

TEST_F(wv2fakeController, ControllerCallsReachTheViewWindowAndTheRecord)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    ASSERT_TRUE(controller);
    const HWND view = parent.ViewWindow();
    fake.ClearRecord();

    const RECT bounds{10, 20, 310, 220};
    // The rectangle is left, top, right, bottom: 300 wide and 200 high at 10,20 in the parent. It
    // is then read back through the controller, the real window and the double.
    ASSERT_EQ(Call(controller.Get(), ControllerSlot::put_Bounds, bounds), S_OK);
    RECT reported{};
    EXPECT_EQ(Call(controller.Get(), ControllerSlot::get_Bounds, &reported), S_OK);
    EXPECT_TRUE(EqualRect(&reported, &bounds));
    RECT placed{};
    GetWindowRect(view, &placed);
    // GetWindowRect answers in screen coordinates, so both corners are mapped into the parent's
    // client area before comparing. The 2 counts points, as a RECT is two of them.
    MapWindowPoints(nullptr, parent.Handle(), reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_TRUE(EqualRect(&placed, &bounds));
    RECT known{};
    EXPECT_TRUE(fake.GetBounds(parent.Handle(), known));
    EXPECT_TRUE(EqualRect(&known, &bounds));

    ASSERT_EQ(Call(controller.Get(), ControllerSlot::put_IsVisible, FALSE), S_OK);
    // Starts as the opposite of the expected answer, so a getter that writes nothing fails.
    BOOL visible = TRUE;
    EXPECT_EQ(Call(controller.Get(), ControllerSlot::get_IsVisible, &visible), S_OK);
    EXPECT_FALSE(visible);
    EXPECT_FALSE(IsWindowVisible(view));
    EXPECT_EQ(fake.IsVisible(parent.Handle()), 0);
    ASSERT_EQ(Call(controller.Get(), ControllerSlot::put_IsVisible, TRUE), S_OK);
    EXPECT_TRUE(IsWindowVisible(view));

    ASSERT_EQ(Call(controller.Get(), ControllerSlot::MoveFocus, 2), S_OK);
    // The view's thread takes the focus; this thread sees it once the shared
    // input state has it, which a loaded machine shows a moment later.
    EXPECT_TRUE(PumpMessagesUntil([&] { return GetFocus() == view; })) << "the focus is at " << GetFocus();
    // Called twice so that the check tells a count from a mere flag.
    ASSERT_EQ(Call(controller.Get(), ControllerSlot::NotifyParentWindowPositionChanged), S_OK);
    ASSERT_EQ(Call(controller.Get(), ControllerSlot::NotifyParentWindowPositionChanged), S_OK);
    EXPECT_EQ(fake.MoveNotifications(parent.Handle()), 2);

    const std::wstring h = HandleText(parent.Handle());
    // Only the calls that change or notify leave lines, in call order; the two getters used in
    // between must add none.
    EXPECT_EQ(fake.Record(), L"bounds parent=" + h + L" 10,20,310,220\nvisible parent=" + h +
                                 L" 0\nvisible parent=" + h + L" 1\nfocus parent=" + h +
                                 L" reason=2\nmoved parent=" + h + L"\nmoved parent=" + h + L"\n");
}

// Covers a controller closed while handlers are registered and a navigation is under way, with the
// test still holding references to both objects afterwards.
TEST_F(wv2fakeController, CloseDestroysTheWindowLetsGoOfHandlersAndLaterCallsFail)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    const ComPtr<IUnknown> webView = WebViewOf(controller.Get());
    EventHandler navigated(IID_NavigationCompletedHandler);
    EventHandler titled(IID_DocumentTitleChangedHandler);
    // The token is kept to show later that even removing a handler fails once the controller is
    // closed.
    const EventRegistrationToken token = Add(webView.Get(), WebViewSlot::add_NavigationCompleted, navigated);
    Add(webView.Get(), WebViewSlot::add_DocumentTitleChanged, titled);
    ASSERT_EQ(Call(webView.Get(), WebViewSlot::Navigate, L"https://example.org/"), S_OK);
    // Shows that the registration took a reference; otherwise the zero expected after Close would
    // prove nothing.
    EXPECT_EQ(navigated.HeldByDouble(), 1u);
    fake.ClearRecord();

    ASSERT_EQ(Call(controller.Get(), ControllerSlot::Close), S_OK);
    EXPECT_EQ(parent.ViewWindow(), nullptr);
    EXPECT_EQ(navigated.HeldByDouble(), 0u);
    EXPECT_EQ(titled.HeldByDouble(), 0u);
    EXPECT_EQ(fake.Record(), L"close parent=" + HandleText(parent.Handle()) + L"\n");
    // -1 is the answer once the parent has no open view, as distinct from a count of zero.
    EXPECT_EQ(fake.MoveNotifications(parent.Handle()), -1);

    EXPECT_TRUE(FAILED(Call(controller.Get(), ControllerSlot::put_Bounds, RECT{0, 0, 10, 10})));
    EXPECT_TRUE(FAILED(Call(controller.Get(), ControllerSlot::NotifyParentWindowPositionChanged)));
    EXPECT_TRUE(FAILED(Call(controller.Get(), ControllerSlot::Close)));
    // A non-null marker that is never dereferenced. The failing getter must overwrite it with
    // null, so a caller is not left with a stale pointer.
    IUnknown* again = reinterpret_cast<IUnknown*>(1);
    EXPECT_TRUE(FAILED(Call(controller.Get(), ControllerSlot::get_CoreWebView2, &again)));
    EXPECT_EQ(again, nullptr);
    // The test's reference keeps the web view object callable, but its calls must now report
    // failure.
    EXPECT_TRUE(FAILED(Call(webView.Get(), WebViewSlot::Navigate, L"https://example.org/again")));
    EXPECT_TRUE(FAILED(Call(webView.Get(), WebViewSlot::remove_NavigationCompleted, token)));
    EXPECT_TRUE(FAILED(GetString(webView.Get(), WebViewSlot::get_DocumentTitle).hr));

    // The navigation started before Close never reports.
    PumpMessagesFor(100);
    EXPECT_TRUE(navigated.invocations.empty());
    EXPECT_TRUE(titled.invocations.empty());
    // The second, failed Close must not add a line of its own.
    EXPECT_EQ(fake.CountRecord(L"close"), 1);
}

// Close is never called here; dropping the last controller reference must have the same effect on
// the window, the handlers and the web view.
TEST_F(wv2fakeController, FinalReleaseOfAnOpenControllerClosesIt)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    ComPtr<IUnknown> webView = WebViewOf(controller.Get());
    EventHandler navigated(IID_NavigationCompletedHandler);
    Add(webView.Get(), WebViewSlot::add_NavigationCompleted, navigated);

    // The web view is still referenced at this point, so that reference must not keep the
    // controller open.
    controller.Reset();
    EXPECT_EQ(parent.ViewWindow(), nullptr);
    EXPECT_EQ(navigated.HeldByDouble(), 0u);
    EXPECT_TRUE(FAILED(Call(webView.Get(), WebViewSlot::Navigate, L"https://example.org/")));
    webView.Reset();
}

} // namespace
} // namespace host
