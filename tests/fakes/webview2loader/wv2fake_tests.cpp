// What the double promises the tests of the program: completions and events
// arrive later through the message loop, the view follows the controller,
// handlers are held and let go of as the runtime does, and the record says
// what the host asked for.
#include "WindowSpies.h"
#include "Wv2FakeFixture.h"

#include <cwchar>

#include <ostream>
#include <vector>

namespace host
{
namespace
{

using testing_support::HandleText;
using testing_support::PumpMessagesFor;
using testing_support::PumpMessagesUntil;

// The suites, by what they are about; each test case starts from a fresh host.
using wv2fakeEnvironment = Wv2FakeTest;
using wv2fakeController = Wv2FakeTest;
using wv2fakeWebView = Wv2FakeTest;
using wv2fakeViewThread = Wv2FakeTest;
using wv2fakeProcessFailed = Wv2FakeTest;

// Text beyond 511 characters is cut. The buffer starts zeroed, so a null or vanished window gives
// an empty string. The windows read here belong to this process, so GetWindowTextW asks them with
// WM_GETTEXT even when another thread made them.
std::wstring WindowText(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, static_cast<int>(std::size(text)));
    return text;
}

// The same handler is looked at twice: right after the call, when the request is pending and the
// double holds one reference, and after pumping, when it was called once and the reference is
// gone.
TEST_F(wv2fakeEnvironment, EnvironmentArrivesThroughTheMessageLoopNotDuringTheCall)
{
    CompletionHandler done(IID_EnvironmentCompletedHandler);
    ASSERT_EQ(loader.createWithOptions(nullptr, L"C:\\profile", nullptr, &done), S_OK);
    EXPECT_TRUE(done.invocations.empty());
    EXPECT_EQ(fake.PendingRequests(), 1);
    EXPECT_EQ(done.HeldByDouble(), 1u);

    ASSERT_TRUE(PumpMessagesUntil([&] { return !done.invocations.empty(); }));
    // Pumps on after the first completion, so that a second one would be counted by the next
    // check.
    PumpMessagesFor(50);
    ASSERT_EQ(done.invocations.size(), 1u);
    EXPECT_EQ(done.invocations[0].first, S_OK);
    ASSERT_TRUE(done.invocations[0].second);
    // The reference goes once the completion is delivered, although the handler itself still keeps
    // the environment it was given.
    EXPECT_EQ(done.HeldByDouble(), 0u);
    EXPECT_EQ(fake.PendingRequests(), 0);
    // Null arguments are written as (null), which keeps them apart from an empty string.
    EXPECT_EQ(fake.Record(), L"environment browser=(null) userdata=C:\\profile options=no\n");
    EXPECT_EQ(GetString(done.invocations[0].second.Get(), EnvironmentSlot::get_BrowserVersionString).text,
              L"120.0.2210.91");
}

// The options are read during the call and not kept for later: the record, the getters and the
// reference count are checked before a single message is pumped.
TEST_F(wv2fakeEnvironment, EnvironmentReadsEveryOptionAndKeepsNoneOfTheHostsObjects)
{
    Options options;
    CompletionHandler done(IID_EnvironmentCompletedHandler);
    ASSERT_EQ(loader.createWithOptions(L"D:\\Fixed Runtime", nullptr, &options, &done), S_OK);
    EXPECT_EQ(fake.Record(), L"environment browser=D:\\Fixed Runtime userdata=(null) options=yes\n");
    // Each of these getters was called once and in this order; an extra or repeated read would
    // change the list.
    EXPECT_EQ(options.gettersCalled, (std::vector<int>{3, 5, 7, 9}));
    EXPECT_EQ(options.settersCalled, 0);
    EXPECT_EQ(options.HeldByDouble(), 0u);

    // The short entry point takes no arguments but the handler, and must be recorded like the long
    // one given nulls.
    CompletionHandler plain(IID_EnvironmentCompletedHandler);
    fake.ClearRecord();
    ASSERT_EQ(loader.create(&plain), S_OK);
    EXPECT_EQ(fake.Record(), L"environment browser=(null) userdata=(null) options=no\n");
    // Waits for both completions, in whichever order they come, so neither request is still open
    // when its handler goes out of scope.
    ASSERT_TRUE(PumpMessagesUntil([&] { return done.invocations.size() + plain.invocations.size() == 2; }));
}

// A row tells the immediate result apart from the later one. The last two fields, delivered and
// withEnvironment, are looked at only when completes is true; FailNow therefore carries an S_OK
// that is never compared.
struct EnvironmentCase
{
    // Becomes part of the test's name, so it has to be unique among the rows and made of letters,
    // digits or underscores.
    const char* name;
    const wchar_t* script;
    HRESULT returned;
    bool completes;
    HRESULT delivered;
    bool withEnvironment;
};

// GoogleTest finds this through the argument's namespace and prints the name instead of the bytes
// of the struct.
void PrintTo(const EnvironmentCase& c, std::ostream* out)
{
    *out << c.name;
}

// TEST_P needs a class with the parameter interface, so an alias of the fixture as used by the
// plain suites will not do.
class wv2fakeEnvironmentOutcome : public Wv2FakeTest, public ::testing::WithParamInterface<EnvironmentCase>
{
};

TEST_P(wv2fakeEnvironmentOutcome, FollowsTheScript)
{
    const EnvironmentCase& c = GetParam();
    fake.SetScript(c.script);
    CompletionHandler done(IID_EnvironmentCompletedHandler);
    EXPECT_EQ(loader.createWithOptions(nullptr, nullptr, nullptr, &done), c.returned);
    // Waits for the pending count and not for a call of the handler, because a request that fails
    // at once never completes. Its result is not checked here; the count of invocations below
    // decides.
    PumpMessagesUntil([&] { return fake.PendingRequests() == 0; });
    PumpMessagesFor(50);
    // Stops the test on a wrong count, so the accesses to invocations[0] below are in range.
    ASSERT_EQ(done.invocations.size(), c.completes ? 1u : 0u);
    if (c.completes)
    {
        EXPECT_EQ(done.invocations[0].first, c.delivered);
        EXPECT_EQ(done.invocations[0].second != nullptr, c.withEnvironment);
    }
    EXPECT_EQ(done.HeldByDouble(), 0u);
}

// Ok completes with an environment, FailNow returns its error and never completes, FailLate
// returns S_OK and delivers the error later; 0x80004005 is E_FAIL. The HRESULT cast is needed
// because the hex literal is unsigned and braces do not allow narrowing.
INSTANTIATE_TEST_SUITE_P(Scripts, wv2fakeEnvironmentOutcome,
                         ::testing::Values(EnvironmentCase{"Ok", L"environment=ok", S_OK, true, S_OK, true},
                                           EnvironmentCase{"FailNow", L"environment=fail-now:0x80070002",
                                                           HRESULT(0x80070002), false, S_OK, false},
                                           EnvironmentCase{"FailLate", L"environment=fail-late:0x80004005",
                                                           S_OK, true, E_FAIL, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing may arrive in the first 100 ms although messages are pumped, so it is the delay that
// holds the completion back and not an idle loop.
TEST_F(wv2fakeEnvironment, DelayHoldsCompletionsBackForThatLong)
{
    fake.SetScript(L"delay-ms=300");
    CompletionHandler done(IID_EnvironmentCompletedHandler);
    const DWORD start = GetTickCount();
    ASSERT_EQ(loader.createWithOptions(nullptr, nullptr, nullptr, &done), S_OK);
    PumpMessagesFor(100);
    EXPECT_TRUE(done.invocations.empty());
    ASSERT_TRUE(PumpMessagesUntil([&] { return !done.invocations.empty(); }));
    // The bound is 250 and not 300, since GetTickCount advances in steps of some 10 to 16 ms and
    // the measured time can come out short. The unsigned difference stays right when the counter
    // wraps.
    EXPECT_GE(GetTickCount() - start, 250u);
}

// Creating a controller has two halves: the window is there and visible when the call returns,
// while the controller itself comes later through the loop.
TEST_F(wv2fakeController, ControllerAddsItsWindowAtOnceAndCompletesLater)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    // Takes the environment's lines out, so the record below holds just the two lines of this
    // controller.
    fake.ClearRecord();
    CompletionHandler done(IID_ControllerCompletedHandler);
    ASSERT_EQ(Call(environment.Get(), EnvironmentSlot::CreateCoreWebView2Controller, parent.Handle(),
                   static_cast<IUnknown*>(&done)),
              S_OK);
    const HWND view = parent.ViewWindow();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(IsWindowVisible(view));
    EXPECT_TRUE(done.invocations.empty());
    EXPECT_EQ(fake.PendingRequests(), 1);

    ASSERT_TRUE(PumpMessagesUntil([&] { return !done.invocations.empty(); }));
    EXPECT_EQ(done.invocations[0].first, S_OK);
    // A reference of its own: without it, clearing the invocations at the end would release the
    // controller.
    const ComPtr<IUnknown> controller = done.invocations[0].second;
    ASSERT_TRUE(controller);
    HWND reported = nullptr;
    EXPECT_EQ(Call(controller.Get(), ControllerSlot::get_ParentWindow, &reported), S_OK);
    EXPECT_EQ(reported, parent.Handle());
    const std::wstring h = HandleText(parent.Handle());
    // The request writes the first line and the completion the second, with the delivered result
    // as eight hex digits.
    EXPECT_EQ(fake.Record(),
              L"controller parent=" + h + L"\ncontroller-done parent=" + h + L" hr=0x00000000\n");
    done.invocations.clear();
}

// One entry in delivered stands for one completion, so an empty list means that none comes and two
// entries that the handler is called twice. withController covers both the object delivered and
// the window that stays.
struct ControllerCase
{
    const char* name;
    const wchar_t* script;
    HRESULT returned;
    std::vector<HRESULT> delivered;
    bool withController;
};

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
    // The whole script is set before the environment is asked for; its controller= part does not
    // touch the environment, which MakeEnvironment expects to succeed.
    const ComPtr<IUnknown> environment = MakeEnvironment(c.script);
    ParentWindow parent;
    CompletionHandler done(IID_ControllerCompletedHandler);
    EXPECT_EQ(Call(environment.Get(), EnvironmentSlot::CreateCoreWebView2Controller, parent.Handle(),
                   static_cast<IUnknown*>(&done)),
              c.returned);
    // A request refused at once leaves nothing pending, so this wait ends at once for that row
    // too. The extra pumping would bring out a completion too many.
    PumpMessagesUntil([&] { return fake.PendingRequests() == 0; });
    PumpMessagesFor(50);

    std::vector<HRESULT> delivered;
    for (const auto& invocation : done.invocations)
    {
        delivered.push_back(invocation.first);
        // Checked for each completion, so in the Twice row the second call must carry a controller
        // as well.
        EXPECT_EQ(invocation.second != nullptr, c.withController);
    }
    EXPECT_EQ(delivered, c.delivered);
    // Two completions of one request hand out the same controller, not two controllers for one
    // window.
    if (done.invocations.size() == 2)
    {
        EXPECT_EQ(done.invocations[0].second, done.invocations[1].second);
    }
    // In the failing rows the window made during the call must be gone again; in the others it
    // stays as long as the controller is held.
    EXPECT_EQ(parent.ViewWindow() != nullptr, c.withController);
    EXPECT_EQ(fake.CountRecord(L"controller-done"), static_cast<int>(c.delivered.size()));
    EXPECT_EQ(done.HeldByDouble(), 0u);
    // The invocations hold the last references to the controller. Dropping them closes the view,
    // so afterwards no row may leave a window behind.
    done.invocations.clear();
    EXPECT_EQ(parent.ViewWindow(), nullptr);
}

// Null is the row a host easily misses: the completion reports S_OK and still brings no
// controller, so the result alone does not tell that there is a view.
INSTANTIATE_TEST_SUITE_P(
    Scripts, wv2fakeControllerOutcome,
    ::testing::Values(ControllerCase{"Ok", L"controller=ok", S_OK, {S_OK}, true},
                      ControllerCase{"FailNow", L"controller=fail-now:0x80004005", E_FAIL, {}, false},
                      ControllerCase{
                          "FailLate", L"controller=fail-late:0x8007139F", S_OK, {HRESULT(0x8007139F)}, false},
                      ControllerCase{"Null", L"controller=null", S_OK, {S_OK}, false},
                      ControllerCase{"Twice", L"controller=twice", S_OK, {S_OK, S_OK}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A test may fail the first view and let the next one through.
TEST_F(wv2fakeController, AScriptSetLaterAppliesToTheControllersAskedForAfterIt)
{
    // Under this script the first request returns S_OK and then completes with an error, which
    // MakeController hands back as null.
    const ComPtr<IUnknown> environment = MakeEnvironment(L"controller=fail-late:0x80004005;title=Before");
    ParentWindow parent;
    EXPECT_FALSE(MakeController(environment.Get(), parent.Handle()));
    // The new script replaces the old one as a whole: controller= is not mentioned in it, so the
    // failure is gone as well. The environment stays the one made before, which shows that the
    // script is read again for a later controller.
    fake.SetScript(L"title=After");
    const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    ASSERT_TRUE(controller);
    const ComPtr<IUnknown> webView = WebViewOf(controller.Get());
    EventHandler titled(IID_DocumentTitleChangedHandler);
    Add(webView.Get(), WebViewSlot::add_DocumentTitleChanged, titled);
    ASSERT_EQ(Call(webView.Get(), WebViewSlot::Navigate, L"https://example.org/"), S_OK);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !titled.invocations.empty(); }));
    EXPECT_EQ(GetString(webView.Get(), WebViewSlot::get_DocumentTitle).text, L"After");
    titled.invocations.clear();
}

// The request was accepted, so its handler must still be called once, even though the parent it
// was meant for no longer exists.
TEST_F(wv2fakeController, ParentDestroyedBeforeCompletionGivesAbortAndNoController)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    CompletionHandler done(IID_ControllerCompletedHandler);
    ASSERT_EQ(Call(environment.Get(), EnvironmentSlot::CreateCoreWebView2Controller, parent.Handle(),
                   static_cast<IUnknown*>(&done)),
              S_OK);
    // No message has been pumped since the call, so the parent goes while the completion is still
    // on its way.
    parent.Destroy();
    ASSERT_TRUE(PumpMessagesUntil([&] { return !done.invocations.empty(); }));
    EXPECT_EQ(done.invocations[0].first, E_ABORT);
    EXPECT_FALSE(done.invocations[0].second);
    EXPECT_EQ(done.HeldByDouble(), 0u);
    EXPECT_EQ(fake.CountRecord(L"controller-done"), 1);
    // 0x80004004 is E_ABORT, the same result the handler got.
    EXPECT_NE(fake.Record().find(L" hr=0x80004004\n"), std::wstring::npos);
}

// Called for one window after another. The class #32770 is that of the system's dialogs, message
// boxes included; other windows of the thread, such as the parent, are passed over. A longer class
// name is cut to 15 characters and cannot match by that.
BOOL CALLBACK PressOkOnBox(HWND window, LPARAM)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, static_cast<int>(std::size(name)));
    if (std::wstring(name) == L"#32770")
        PostMessageW(window, WM_COMMAND, IDOK, 0);
    // TRUE keeps the enumeration going, so several open boxes are closed in one pass.
    return TRUE;
}

void CloseMessageBoxesOfThisThread()
{
    // Limited to windows of the calling thread, so dialogs of other threads and programs are left
    // alone.
    EnumThreadWindows(GetCurrentThreadId(), &PressOkOnBox, 0);
}

// Timer callback for the case that the completion never comes: it closes the box, so the test
// fails instead of waiting for a click.
void CALLBACK CloseBoxesWhenNothingCame(HWND, UINT, UINT_PTR, DWORD)
{
    CloseMessageBoxesOfThisThread();
}

// A message box runs a message loop of its own. The completion must come through that loop too, as
// a host may have a box open while it waits for its view.
TEST_F(wv2fakeController, CompletionArrivesWhileAMessageBoxIsUp)
{
    // The delay gives the box time to come up before the completion is due.
    const ComPtr<IUnknown> environment = MakeEnvironment(L"delay-ms=200");
    ParentWindow parent;
    bool boxUp = false;
    bool arrivedInsideBox = false;
    CompletionHandler done(IID_ControllerCompletedHandler);
    // The handler notes whether the box was open and then closes it. Without that, MessageBoxW
    // below would not return until the timer fires.
    done.onInvoke = [&](HRESULT, IUnknown*) {
        arrivedInsideBox = boxUp;
        CloseMessageBoxesOfThisThread();
    };
    ASSERT_EQ(Call(environment.Get(), EnvironmentSlot::CreateCoreWebView2Controller, parent.Handle(),
                   static_cast<IUnknown*>(&done)),
              S_OK);
    // With no window given, SetTimer picks the id itself, so the returned value is what KillTimer
    // needs. The box's own loop dispatches the timer; after 10 seconds it closes the box.
    const UINT_PTR safety = SetTimer(nullptr, 0, 10000, &CloseBoxesWhenNothingCame);
    // Set just around the blocking call, so the flag is true for a completion that arrives between
    // the two assignments.
    boxUp = true;
    MessageBoxW(parent.Handle(), L"Waiting for the view", L"wv2fake", MB_OK);
    boxUp = false;
    KillTimer(nullptr, safety);
    // Fails when the timer and not the handler closed the box.
    EXPECT_TRUE(arrivedInsideBox);
    ASSERT_EQ(done.invocations.size(), 1u);
    done.invocations.clear();
}

// Each call on the controller is checked where it can be seen: in the controller's own getter, in
// the real window, through the control functions and in the record.
TEST_F(wv2fakeController, ControllerCallsReachTheViewWindowAndTheRecord)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    ASSERT_TRUE(controller);
    const HWND view = parent.ViewWindow();
    fake.ClearRecord();

    // A RECT gives edges and not sizes: this one is 300 wide and 200 high, with its corner at
    // 10,20 in the parent.
    const RECT bounds{10, 20, 310, 220};
    ASSERT_EQ(Call(controller.Get(), ControllerSlot::put_Bounds, bounds), S_OK);
    RECT reported{};
    EXPECT_EQ(Call(controller.Get(), ControllerSlot::get_Bounds, &reported), S_OK);
    EXPECT_TRUE(EqualRect(&reported, &bounds));
    RECT placed{};
    GetWindowRect(view, &placed);
    // GetWindowRect answers in screen coordinates. Mapping the rectangle as two points from the
    // screen to the parent's client area brings it back to 10,20,310,220, wherever the parent
    // stands on the screen.
    MapWindowPoints(nullptr, parent.Handle(), reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_TRUE(EqualRect(&placed, &bounds));
    RECT known{};
    EXPECT_TRUE(fake.GetBounds(parent.Handle(), known));
    EXPECT_TRUE(EqualRect(&known, &bounds));

    ASSERT_EQ(Call(controller.Get(), ControllerSlot::put_IsVisible, FALSE), S_OK);
    // Preset to TRUE, so the getter has to write FALSE for the check to pass.
    BOOL visible = TRUE;
    EXPECT_EQ(Call(controller.Get(), ControllerSlot::get_IsVisible, &visible), S_OK);
    EXPECT_FALSE(visible);
    EXPECT_FALSE(IsWindowVisible(view));
    // Here 0 means a hidden view; -1 would mean that the parent has no view.
    EXPECT_EQ(fake.IsVisible(parent.Handle()), 0);
    ASSERT_EQ(Call(controller.Get(), ControllerSlot::put_IsVisible, TRUE), S_OK);
    EXPECT_TRUE(IsWindowVisible(view));

    ASSERT_EQ(Call(controller.Get(), ControllerSlot::MoveFocus, 2), S_OK);
    // GetFocus sees only windows of the caller's input queue. The view's window is made by another
    // thread, but as a child of this thread's parent it shares the input state, so the focus shows
    // up here.
    EXPECT_EQ(GetFocus(), view);
    ASSERT_EQ(Call(controller.Get(), ControllerSlot::NotifyParentWindowPositionChanged), S_OK);
    ASSERT_EQ(Call(controller.Get(), ControllerSlot::NotifyParentWindowPositionChanged), S_OK);
    // The notifications are counted one by one, so two in a row are not merged into one.
    EXPECT_EQ(fake.MoveNotifications(parent.Handle()), 2);

    const std::wstring h = HandleText(parent.Handle());
    // The calls that put something leave one line each, in order, while the getters and the
    // control functions used above leave none.
    EXPECT_EQ(fake.Record(), L"bounds parent=" + h + L" 10,20,310,220\nvisible parent=" + h +
                                 L" 0\nvisible parent=" + h + L" 1\nfocus parent=" + h +
                                 L" reason=2\nmoved parent=" + h + L"\nmoved parent=" + h + L"\n");
}

// After Close the test still holds the controller and the view. Both objects live on but refuse
// their calls, while the window, the handlers and the running navigation go at once.
TEST_F(wv2fakeController, CloseDestroysTheWindowLetsGoOfHandlersAndLaterCallsFail)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    const ComPtr<IUnknown> webView = WebViewOf(controller.Get());
    EventHandler navigated(IID_NavigationCompletedHandler);
    EventHandler titled(IID_DocumentTitleChangedHandler);
    const EventRegistrationToken token = Add(webView.Get(), WebViewSlot::add_NavigationCompleted, navigated);
    Add(webView.Get(), WebViewSlot::add_DocumentTitleChanged, titled);
    // Started and not pumped, so Close meets a navigation whose events have not come yet.
    ASSERT_EQ(Call(webView.Get(), WebViewSlot::Navigate, L"https://example.org/"), S_OK);
    EXPECT_EQ(navigated.HeldByDouble(), 1u);
    fake.ClearRecord();

    ASSERT_EQ(Call(controller.Get(), ControllerSlot::Close), S_OK);
    EXPECT_EQ(parent.ViewWindow(), nullptr);
    EXPECT_EQ(navigated.HeldByDouble(), 0u);
    EXPECT_EQ(titled.HeldByDouble(), 0u);
    EXPECT_EQ(fake.Record(), L"close parent=" + HandleText(parent.Handle()) + L"\n");
    // The parent no longer has a view, which is why this is -1 and not a count of 0.
    EXPECT_EQ(fake.MoveNotifications(parent.Handle()), -1);

    EXPECT_TRUE(FAILED(Call(controller.Get(), ControllerSlot::put_Bounds, RECT{0, 0, 10, 10})));
    EXPECT_TRUE(FAILED(Call(controller.Get(), ControllerSlot::NotifyParentWindowPositionChanged)));
    // Closing twice is refused, and as the last check shows it is not recorded a second time.
    EXPECT_TRUE(FAILED(Call(controller.Get(), ControllerSlot::Close)));
    // A value that is not null shows that the refused call itself cleared the pointer.
    IUnknown* again = reinterpret_cast<IUnknown*>(1);
    EXPECT_TRUE(FAILED(Call(controller.Get(), ControllerSlot::get_CoreWebView2, &again)));
    EXPECT_EQ(again, nullptr);
    // The web view was fetched before Close. Holding it keeps the object alive but not usable.
    EXPECT_TRUE(FAILED(Call(webView.Get(), WebViewSlot::Navigate, L"https://example.org/again")));
    EXPECT_TRUE(FAILED(Call(webView.Get(), WebViewSlot::remove_NavigationCompleted, token)));
    EXPECT_TRUE(FAILED(GetString(webView.Get(), WebViewSlot::get_DocumentTitle).hr));

    // The navigation started before Close never reports.
    PumpMessagesFor(100);
    EXPECT_TRUE(navigated.invocations.empty());
    EXPECT_TRUE(titled.invocations.empty());
    EXPECT_EQ(fake.CountRecord(L"close"), 1);
}

// A host that just drops its controller gets the same result as with Close: the window and the
// handlers go although Close was never called.
TEST_F(wv2fakeController, FinalReleaseOfAnOpenControllerClosesIt)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    ComPtr<IUnknown> webView = WebViewOf(controller.Get());
    EventHandler navigated(IID_NavigationCompletedHandler);
    Add(webView.Get(), WebViewSlot::add_NavigationCompleted, navigated);

    // The test still holds the web view here, and that reference does not keep the view open: it
    // is the controller that counts.
    controller.Reset();
    EXPECT_EQ(parent.ViewWindow(), nullptr);
    EXPECT_EQ(navigated.HeldByDouble(), 0u);
    EXPECT_TRUE(FAILED(Call(webView.Get(), WebViewSlot::Navigate, L"https://example.org/")));
    webView.Reset();
}

// Handlers are added as navigation, frame, title, yet the events come as title, navigation,
// frames, so their order is the double's own and not that of adding. The same Navigate is then
// checked by its ids, the window text and the record.
TEST_F(wv2fakeWebView, NavigateFiresTitleThenNavigationThenFramesInOrder)
{
    // Two frames make four events in all: title, navigation and twice frame.
    const ComPtr<IUnknown> environment = MakeEnvironment(L"frames=2");
    ParentWindow parent;
    const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    const ComPtr<IUnknown> webView = WebViewOf(controller.Get());
    std::vector<std::wstring> seen;
    std::vector<UINT64> ids;
    EventHandler titled(IID_DocumentTitleChangedHandler);
    titled.onInvoke = [&](IUnknown* sender, IUnknown* args) {
        EXPECT_EQ(sender, webView.Get());
        EXPECT_NE(args, nullptr);
        seen.push_back(L"title " + GetString(sender, WebViewSlot::get_DocumentTitle).text);
    };
    const auto describe = [&](const wchar_t* what) {
        // The parameter what is taken by value because the handler runs long after describe has
        // returned; the test's own variables outlive the handler calls and go by reference.
        return [&, what](IUnknown* sender, IUnknown* args) {
            EXPECT_EQ(sender, webView.Get());
            // These start values would read "failed -1" if a getter left them untouched.
            BOOL success = FALSE;
            INT32 status = -1;
            UINT64 id = 0;
            EXPECT_EQ(Call(args, NavigationArgsSlot::get_IsSuccess, &success), S_OK);
            EXPECT_EQ(Call(args, NavigationArgsSlot::get_WebErrorStatus, &status), S_OK);
            EXPECT_EQ(Call(args, NavigationArgsSlot::get_NavigationId, &id), S_OK);
            seen.push_back(std::wstring(what) + (success ? L" ok " : L" failed ") + std::to_wstring(status));
            ids.push_back(id);
        };
    };
    EventHandler navigated(IID_NavigationCompletedHandler);
    navigated.onInvoke = describe(L"navigation");
    EventHandler framed(IID_NavigationCompletedHandler);
    framed.onInvoke = describe(L"frame");
    fake.ClearRecord();
    const EventRegistrationToken a = Add(webView.Get(), WebViewSlot::add_NavigationCompleted, navigated);
    const EventRegistrationToken b = Add(webView.Get(), WebViewSlot::add_FrameNavigationCompleted, framed);
    const EventRegistrationToken c = Add(webView.Get(), WebViewSlot::add_DocumentTitleChanged, titled);

    const std::wstring url = L"https://example.org/page";
    ASSERT_EQ(Call(webView.Get(), WebViewSlot::Navigate, url.c_str()), S_OK);
    // Nothing has pumped yet, so no handler may have run, but the source already gives the new
    // address.
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(GetString(webView.Get(), WebViewSlot::get_Source).text, url);
    ASSERT_TRUE(PumpMessagesUntil([&] { return seen.size() >= 4; }));
    // Room for a fifth event, which would break the comparison below.
    PumpMessagesFor(50);

    EXPECT_EQ(seen, (std::vector<std::wstring>{L"title Test double: " + url, L"navigation ok 0",
                                               L"frame ok 0", L"frame ok 0"}));
    // Titles carry no id, so the three are the page's and the two frames', each greater than the
    // one before.
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_LT(ids[1], ids[2]);
    EXPECT_EQ(WindowText(parent.ViewWindow()), L"Test double: " + url);
    const std::wstring h = HandleText(parent.Handle());
    // Compared as a whole: three adds in the order they were made, then the navigation. Events and
    // getters write nothing.
    EXPECT_EQ(fake.Record(),
              L"add NavigationCompleted parent=" + h + L"\nadd FrameNavigationCompleted parent=" + h +
                  L"\nadd DocumentTitleChanged parent=" + h + L"\nnavigate parent=" + h + L" " + url + L"\n");
    EXPECT_EQ(Call(webView.Get(), WebViewSlot::remove_NavigationCompleted, a), S_OK);
    EXPECT_EQ(Call(webView.Get(), WebViewSlot::remove_FrameNavigationCompleted, b), S_OK);
    EXPECT_EQ(Call(webView.Get(), WebViewSlot::remove_DocumentTitleChanged, c), S_OK);
    EXPECT_EQ(fake.CountRecord(L"remove "), 3);
}

// A title in the script replaces the one the double would make from the address.
TEST_F(wv2fakeWebView, TitleComesFromTheScriptWhenItNamesOne)
{
    const ComPtr<IUnknown> environment = MakeEnvironment(L"title=Fixed title");
    ParentWindow parent;
    const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    const ComPtr<IUnknown> webView = WebViewOf(controller.Get());
    EventHandler titled(IID_DocumentTitleChangedHandler);
    Add(webView.Get(), WebViewSlot::add_DocumentTitleChanged, titled);
    ASSERT_EQ(Call(webView.Get(), WebViewSlot::Navigate, L"https://example.org/"), S_OK);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !titled.invocations.empty(); }));
    EXPECT_EQ(GetString(webView.Get(), WebViewSlot::get_DocumentTitle).text, L"Fixed title");
    titled.invocations.clear();
}

// A token is tied to one handler on one event and is spent by its removal. Wrong tokens get
// E_INVALIDARG and change nothing for the handlers still added.
TEST_F(wv2fakeWebView, RemovedHandlersStopAndUnknownTokensAreRefused)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    const ComPtr<IUnknown> webView = WebViewOf(controller.Get());
    EventHandler removed(IID_NavigationCompletedHandler);
    EventHandler kept(IID_NavigationCompletedHandler);
    EventHandler titled(IID_DocumentTitleChangedHandler);
    const EventRegistrationToken first = Add(webView.Get(), WebViewSlot::add_NavigationCompleted, removed);
    const EventRegistrationToken second = Add(webView.Get(), WebViewSlot::add_NavigationCompleted, kept);
    const EventRegistrationToken title = Add(webView.Get(), WebViewSlot::add_DocumentTitleChanged, titled);
    EXPECT_NE(first.value, second.value);

    EXPECT_EQ(Call(webView.Get(), WebViewSlot::remove_NavigationCompleted, first), S_OK);
    EXPECT_EQ(removed.HeldByDouble(), 0u);
    EXPECT_EQ(Call(webView.Get(), WebViewSlot::remove_NavigationCompleted, first), E_INVALIDARG);
    // The title's token is a live one, so the refusal shows that a token is looked up within its
    // own event and not among all events of the view.
    EXPECT_EQ(Call(webView.Get(), WebViewSlot::remove_NavigationCompleted, title), E_INVALIDARG);
    EXPECT_EQ(Call(webView.Get(), WebViewSlot::remove_FrameNavigationCompleted, second), E_INVALIDARG);
    EXPECT_EQ(
        Call(webView.Get(), WebViewSlot::remove_NavigationCompleted, EventRegistrationToken{0x123456789}),
        E_INVALIDARG);
    // None of the refused removals may have cost this handler its reference.
    EXPECT_EQ(kept.HeldByDouble(), 1u);

    ASSERT_EQ(Call(webView.Get(), WebViewSlot::Navigate, L"https://example.org/"), S_OK);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !kept.invocations.empty(); }));
    EXPECT_TRUE(removed.invocations.empty());
    kept.invocations.clear();
    titled.invocations.clear();
}

// Covers a host that tears its view down from inside an event. The double has to end the round
// after the first handler, since Close has already let go of the second.
TEST_F(wv2fakeWebView, AHandlerMayCloseTheViewWhileItsEventGoesRound)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    const ComPtr<IUnknown> webView = WebViewOf(controller.Get());
    EventHandler closing(IID_NavigationCompletedHandler);
    // Both steps count: Close takes the handlers away during the round, and Reset then gives up
    // the test's own reference to the controller while its event is still being raised.
    closing.onInvoke = [&](IUnknown*, IUnknown*) {
        Call(controller.Get(), ControllerSlot::Close);
        controller.Reset();
    };
    EventHandler later(IID_NavigationCompletedHandler);
    // The closing handler must be added first, so that there is still one left to be skipped.
    Add(webView.Get(), WebViewSlot::add_NavigationCompleted, closing);
    Add(webView.Get(), WebViewSlot::add_NavigationCompleted, later);
    ASSERT_EQ(Call(webView.Get(), WebViewSlot::Navigate, L"https://example.org/"), S_OK);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !closing.invocations.empty(); }));
    PumpMessagesFor(50);
    EXPECT_TRUE(later.invocations.empty());
    // Even the handler that was running when the view closed is released.
    EXPECT_EQ(closing.HeldByDouble(), 0u);
    EXPECT_EQ(later.HeldByDouble(), 0u);
    closing.invocations.clear();
}

// The three actions are aimed at a view through its parent's handle. They return before the events
// are raised, and a parent without a view gets false or -1 instead.
TEST_F(wv2fakeWebView, PageActionsArePostedToTheViewOfThatParent)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    const ComPtr<IUnknown> webView = WebViewOf(controller.Get());
    std::vector<std::wstring> seen;
    EventHandler titled(IID_DocumentTitleChangedHandler);
    titled.onInvoke = [&](IUnknown* sender, IUnknown*) {
        seen.push_back(L"title " + GetString(sender, WebViewSlot::get_DocumentTitle).text);
    };
    EventHandler navigated(IID_NavigationCompletedHandler);
    navigated.onInvoke = [&](IUnknown*, IUnknown*) { seen.push_back(L"navigation"); };
    EventHandler framed(IID_NavigationCompletedHandler);
    framed.onInvoke = [&](IUnknown*, IUnknown*) { seen.push_back(L"frame"); };
    Add(webView.Get(), WebViewSlot::add_DocumentTitleChanged, titled);
    Add(webView.Get(), WebViewSlot::add_NavigationCompleted, navigated);
    Add(webView.Get(), WebViewSlot::add_FrameNavigationCompleted, framed);

    // Frame before navigation, the reverse of what a Navigate does, so the result shows that
    // posted actions keep the order of their calls.
    EXPECT_TRUE(fake.SetDocumentTitle(parent.Handle(), L"Renamed by the page"));
    EXPECT_TRUE(fake.CompleteFrameNavigation(parent.Handle()));
    EXPECT_TRUE(fake.CompleteNavigation(parent.Handle()));
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(PumpMessagesUntil([&] { return seen.size() >= 3; }));
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"title Renamed by the page", L"frame", L"navigation"}));

    ParentWindow other;
    RECT bounds{};
    EXPECT_FALSE(fake.SetDocumentTitle(other.Handle(), L"nobody"));
    EXPECT_FALSE(fake.CompleteFrameNavigation(other.Handle()));
    EXPECT_FALSE(fake.CompleteNavigation(other.Handle()));
    EXPECT_FALSE(fake.GetBounds(other.Handle(), bounds));
    EXPECT_EQ(fake.MoveNotifications(other.Handle()), -1);
    EXPECT_EQ(fake.IsVisible(other.Handle()), -1);
    // The recorded event arguments are objects of the double and are let go of here, before the
    // test ends.
    titled.invocations.clear();
    navigated.invocations.clear();
    framed.invocations.clear();
}

TEST_F(wv2fakeWebView, SettingsStartTrueAndKeepWhatTheHostPuts)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    const ComPtr<IUnknown> webView = WebViewOf(controller.Get());
    ComPtr<IUnknown> settings;
    ASSERT_EQ(Call(webView.Get(), WebViewSlot::get_Settings, settings.ReleaseAndGetAddressOf()), S_OK);
    // Getter and setter alternate, so the step is two and getter + 1 is the setter of the same
    // setting. Each one must start as true, take FALSE and report it back.
    for (int i = 0; i < SettingsSlot::Count; ++i)
    {
        const int getter = SettingsSlot::FirstGetter + 2 * i;
        BOOL value = FALSE;
        EXPECT_EQ(Call(settings.Get(), getter, &value), S_OK) << "slot " << getter;
        EXPECT_TRUE(value) << "slot " << getter;
        EXPECT_EQ(Call(settings.Get(), getter + 1, FALSE), S_OK) << "slot " << getter + 1;
        EXPECT_EQ(Call(settings.Get(), getter, &value), S_OK);
        EXPECT_FALSE(value) << "slot " << getter;
    }
}

TEST_F(wv2fakeWebView, ScriptedFailuresOfTheWebViewAndItsSettings)
{
    // One parent serves both blocks. The first controller is released at the end of its block, so
    // the second view does not meet it there.
    ParentWindow parent;
    {
        const ComPtr<IUnknown> environment = MakeEnvironment(L"webview=fail");
        const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
        // Starts as a value that is not null; the failing call has to overwrite it with null.
        IUnknown* webView = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(Call(controller.Get(), ControllerSlot::get_CoreWebView2, &webView), E_FAIL);
        EXPECT_EQ(webView, nullptr);
    }
    {
        const ComPtr<IUnknown> environment = MakeEnvironment(L"settings=fail");
        const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
        const ComPtr<IUnknown> webView = WebViewOf(controller.Get());
        IUnknown* settings = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(Call(webView.Get(), WebViewSlot::get_Settings, &settings), E_FAIL);
        EXPECT_EQ(settings, nullptr);
    }
}

// The view's window stands for a window of the browser process: another
// thread's child of the parent, one thread for every view, and that thread
// goes once no view and no environment is left.
TEST_F(wv2fakeViewThread,
       ViewWindowsAreChildrenMadeByOneThreadOfTheirOwnWhichEndsWithTheLastViewAndEnvironment)
{
    // The references are not const because the test drops them one at a time, to find out which of
    // them keeps the thread running.
    ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow first;
    ParentWindow second;
    ComPtr<IUnknown> a = MakeController(environment.Get(), first.Handle());
    ComPtr<IUnknown> b = MakeController(environment.Get(), second.Handle());
    const HWND viewA = first.ViewWindow();
    const HWND viewB = second.ViewWindow();
    ASSERT_NE(viewA, nullptr);
    ASSERT_NE(viewB, nullptr);
    // The window found from the parent and the one the control function reports must be the same.
    EXPECT_EQ(fake.ViewWindow(first.Handle()), viewA);
    EXPECT_EQ(fake.ViewWindow(second.Handle()), viewB);

    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(viewA, &process);
    EXPECT_NE(thread, GetCurrentThreadId());
    // The double has a thread of its own but no process, so the window belongs to this process.
    EXPECT_EQ(process, GetCurrentProcessId());
    EXPECT_EQ(GetWindowThreadProcessId(viewB, nullptr), thread);
    EXPECT_EQ(GetAncestor(viewA, GA_PARENT), first.Handle());
    EXPECT_NE(GetWindowLongW(viewA, GWL_STYLE) & WS_CHILD, 0);
    // With this style the child's creation, its end and clicks in it send no WM_PARENTNOTIFY to
    // the parent.
    EXPECT_NE(GetWindowLongW(viewA, GWL_EXSTYLE) & WS_EX_NOPARENTNOTIFY, 0);

    // A handle is taken while the thread runs: it stays valid after the thread ends and is then
    // signalled, while a thread id may be given to a new thread.
    const HANDLE viewThread = OpenThread(SYNCHRONIZE, FALSE, thread);
    ASSERT_NE(viewThread, nullptr);
    a.Reset();
    EXPECT_EQ(first.ViewWindow(), nullptr);
    // A wait of 0 only looks: WAIT_TIMEOUT means that the thread still runs.
    EXPECT_EQ(WaitForSingleObject(viewThread, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "a view is left";
    b.Reset();
    EXPECT_EQ(WaitForSingleObject(viewThread, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the environment is left";
    // With no view left, the environment alone keeps the thread, and a further view must get the
    // same one and not a new one.
    ParentWindow third;
    ComPtr<IUnknown> c = MakeController(environment.Get(), third.Handle());
    ASSERT_NE(third.ViewWindow(), nullptr);
    EXPECT_EQ(GetWindowThreadProcessId(third.ViewWindow(), nullptr), thread) << "the thread was kept for it";
    c.Reset();
    environment.Reset();
    // Again without waiting: the thread must have ended by the time the release of the environment
    // returned.
    EXPECT_EQ(WaitForSingleObject(viewThread, 0), WAIT_OBJECT_0) << "the last of them took the thread along";
    CloseHandle(viewThread);
    EXPECT_EQ(fake.ViewWindow(first.Handle()), nullptr);
}

// A click must reach the host through GotFocus only: the window keeps
// activation to itself instead of asking its parent.
TEST_F(wv2fakeViewThread, MouseActivationStopsAtTheViewWindow)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    const HWND view = parent.ViewWindow();
    ASSERT_NE(view, nullptr);
    // Watches the parent for the two messages by which a child window would let it know of a
    // click.
    testing_support::SentMessageSpy spy(parent.Handle(), {WM_MOUSEACTIVATE, WM_PARENTNOTIFY});
    ASSERT_TRUE(spy.Installed());
    // A window that leaves WM_MOUSEACTIVATE to DefWindowProc passes it on to its parent, and the
    // spy would see that. The parameters are those of a left click in the client area;
    // MA_NOACTIVATE says that the click activates nothing.
    EXPECT_EQ(SendMessageW(view, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(parent.Handle()),
                           MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
              MA_NOACTIVATE);
    EXPECT_TRUE(spy.Messages().empty());
}

// Keys posted to the view's window take the way real ones do, through the
// view thread's loop; what the host gets and what the page gets are fixed by
// the key, its message and its LPARAM (Ctrl is not held: no real input here).
struct PostedKey
{
    const char* name;
    UINT message;
    UINT key;
    LPARAM lParam;
    // Whether the host is asked about this key at all; kind and repeat are compared only when it
    // is.
    bool accelerator;
    // In the rows below 0 goes with WM_KEYDOWN, 1 with WM_KEYUP, 2 with WM_SYSKEYDOWN and 3 with
    // WM_SYSKEYUP.
    int kind;
    // True for a key-down message of a key that was down already. F5Up has that bit set too, as a
    // release does, and still does not count as a repeat.
    bool repeat;
};

void PrintTo(const PostedKey& c, std::ostream* out)
{
    *out << c.name;
}

// Builds the LPARAM of a key message: repeat count 1 in the low word, the scan code from bit 16,
// then the flags extended (24), Alt (29), was down (30) and released (31). With scan code 0x3F, a
// first press gives 0x003F0001 and a release 0xC03F0001. The unsigned constants keep the shift
// into bit 31 well defined.
LPARAM KeyLParam(UINT key, bool wasDown, bool released, bool alt, bool extended)
{
    const UINT32 scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    return static_cast<LPARAM>(1u | (scan << 16) | (extended ? 1u << 24 : 0) | (alt ? 1u << 29 : 0) |
                               (wasDown ? 1u << 30 : 0) | (released ? 1u << 31 : 0));
}

class wv2fakeKeys : public Wv2FakeTest, public ::testing::WithParamInterface<PostedKey>
{
};

// Each key is posted twice, once to a host that leaves it alone and once to one that marks it as
// handled. The record tells whether the page got it, and the handler tells what the host was told.
TEST_P(wv2fakeKeys, AcceleratorKeysAskTheHostFirstAndHandledOnesNeverReachThePage)
{
    const PostedKey& c = GetParam();
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    const HWND view = parent.ViewWindow();
    ASSERT_NE(view, nullptr);
    const std::wstring h = HandleText(parent.Handle());
    // Two hex digits and the terminator; a virtual key code fits in them. F5 is 0x74 and gives
    // "74".
    wchar_t hex[3] = {};
    swprintf(hex, 3, L"%02X", c.key);
    const std::wstring pageKey = L"page-key parent=" + h + L" vk=" + hex;

    for (const bool handle : {false, true})
    {
        SCOPED_TRACE(handle ? "handled" : "not handled");
        // The values are copied out while the handler runs and compared later in the test body.
        // pageHadIt is a look at the record at that moment, to see whether the page was served
        // before the host.
        struct Seen
        {
            IUnknown* sender;
            INT32 kind;
            UINT key;
            INT lParam;
            PhysicalKeyStatus status;
            bool pageHadIt;
        };
        std::vector<Seen> seen;
        EventHandler pressed(IID_AcceleratorKeyPressedHandler);
        pressed.onInvoke = [&](IUnknown* sender, IUnknown* args) {
            Seen s{sender, -1, 0, 0, {}, fake.CountRecord(pageKey) > 0};
            EXPECT_EQ(Call(args, AcceleratorKeyArgsSlot::get_KeyEventKind, &s.kind), S_OK);
            EXPECT_EQ(Call(args, AcceleratorKeyArgsSlot::get_VirtualKey, &s.key), S_OK);
            EXPECT_EQ(Call(args, AcceleratorKeyArgsSlot::get_KeyEventLParam, &s.lParam), S_OK);
            EXPECT_EQ(Call(args, AcceleratorKeyArgsSlot::get_PhysicalKeyStatus, &s.status), S_OK);
            // Preset to TRUE, so the check below shows that the double reports a fresh key as not
            // handled.
            BOOL handled = TRUE;
            EXPECT_EQ(Call(args, AcceleratorKeyArgsSlot::get_Handled, &handled), S_OK);
            EXPECT_FALSE(handled);
            if (handle)
            {
                EXPECT_EQ(Call(args, AcceleratorKeyArgsSlot::put_Handled, TRUE), S_OK);
            }
            seen.push_back(s);
        };
        EventRegistrationToken token{};
        ASSERT_EQ(Call(controller.Get(), ControllerSlot::add_AcceleratorKeyPressed,
                       static_cast<IUnknown*>(&pressed), &token),
                  S_OK);
        fake.ClearRecord();

        ASSERT_TRUE(PostMessageW(view, c.message, c.key, c.lParam));
        // A plain key behind it shows when the view thread is past this one.
        ASSERT_TRUE(PostMessageW(view, WM_KEYUP, 'Z', KeyLParam('Z', true, true, false, false)));
        // Posted messages are taken in order, so once the page-key line for Z (0x5A) is there, the
        // key before it is done with, even if it left no line. Pumping is what lets this thread
        // answer the view thread's question meanwhile.
        ASSERT_TRUE(
            PumpMessagesUntil([&] { return fake.CountRecord(L"page-key parent=" + h + L" vk=5A") == 1; }));

        // Only an accelerator that the host has handled is kept from the page: F5 arrives when it
        // is not handled and stays away when it is, while the letter A arrives in both rounds.
        const bool reachesPage = !c.accelerator || !handle;
        EXPECT_EQ(fake.CountRecord(pageKey), reachesPage ? 1 : 0);
        ASSERT_EQ(seen.size(), c.accelerator ? 1u : 0u);
        if (c.accelerator)
        {
            EXPECT_EQ(seen[0].sender, controller.Get());
            EXPECT_EQ(seen[0].kind, c.kind);
            EXPECT_EQ(seen[0].key, c.key);
            EXPECT_EQ(seen[0].lParam, static_cast<INT>(c.lParam));
            EXPECT_FALSE(seen[0].pageHadIt) << "the key waits for the host";
            // The status structure is the same LPARAM taken apart, so the expected values are cut
            // from the posted bits with the layout used in KeyLParam. For 0xC03F0001 that is count
            // 1, scan code 0x3F, was down and released.
            const auto bits = static_cast<UINT32>(c.lParam);
            EXPECT_EQ(seen[0].status.RepeatCount, bits & 0xFFFF);
            EXPECT_EQ(seen[0].status.ScanCode, (bits >> 16) & 0xFF);
            EXPECT_EQ(seen[0].status.IsExtendedKey, static_cast<BOOL>((bits >> 24) & 1));
            EXPECT_EQ(seen[0].status.IsMenuKeyDown, static_cast<BOOL>((bits >> 29) & 1));
            EXPECT_EQ(seen[0].status.WasKeyDown, static_cast<BOOL>((bits >> 30) & 1));
            EXPECT_EQ(seen[0].status.IsKeyReleased, static_cast<BOOL>((bits >> 31) & 1));
            EXPECT_EQ(fake.CountRecord(L"accelerator parent=" + h + L" kind=" + std::to_wstring(c.kind) +
                                       L" vk=" + hex + L" repeat=" + (c.repeat ? L"1" : L"0") + L" handled=" +
                                       (handle ? L"1" : L"0")),
                      1)
                << testing::PrintToString(fake.Record());
        }
        // Counts accelerator lines of every kind, so one for the plain key behind this one would
        // be noticed too.
        EXPECT_EQ(fake.CountRecord(L"accelerator"), c.accelerator ? 1 : 0)
            << testing::PrintToString(fake.Record());
        // The handler belongs to this round. If it stayed added, the next round's key would be
        // offered to two handlers.
        EXPECT_EQ(Call(controller.Get(), ControllerSlot::remove_AcceleratorKeyPressed, token), S_OK);
        pressed.invocations.clear();
    }
}

// Function keys and Escape are offered to the host without a modifier, and so is an arrow key with
// Alt. A letter, a digit or Shift alone goes straight to the page. The arrow rows set the extended
// bit, as the arrow keys outside the number pad do.
INSTANTIATE_TEST_SUITE_P(
    Table, wv2fakeKeys,
    ::testing::Values(
        PostedKey{"F5Down", WM_KEYDOWN, VK_F5, KeyLParam(VK_F5, false, false, false, false), true, 0, false},
        PostedKey{"F5Repeat", WM_KEYDOWN, VK_F5, KeyLParam(VK_F5, true, false, false, false), true, 0, true},
        PostedKey{"F5Up", WM_KEYUP, VK_F5, KeyLParam(VK_F5, true, true, false, false), true, 1, false},
        PostedKey{"Escape", WM_KEYDOWN, VK_ESCAPE, KeyLParam(VK_ESCAPE, false, false, false, false), true, 0,
                  false},
        PostedKey{"AltLeftDown", WM_SYSKEYDOWN, VK_LEFT, KeyLParam(VK_LEFT, false, false, true, true), true,
                  2, false},
        PostedKey{"AltLeftUp", WM_SYSKEYUP, VK_LEFT, KeyLParam(VK_LEFT, true, true, true, true), true, 3,
                  false},
        PostedKey{"Letter", WM_KEYDOWN, 'A', KeyLParam('A', false, false, false, false), false, 0, false},
        PostedKey{"Digit", WM_KEYDOWN, '7', KeyLParam('7', false, false, false, false), false, 0, false},
        PostedKey{"ShiftAlone", WM_KEYDOWN, VK_SHIFT, KeyLParam(VK_SHIFT, false, false, false, false), false,
                  0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A host that does not answer cannot keep the view thread from ending: the
// last view and environment go while a key still waits for the host, and the
// thread ends at once.
TEST_F(wv2fakeViewThread, TheThreadEndsAtOnceWhenTheHostLetsGoOfEverythingWhileAKeyWaitsForIt)
{
    ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    const HWND view = parent.ViewWindow();
    ASSERT_NE(view, nullptr);
    EventHandler pressed(IID_AcceleratorKeyPressedHandler);
    EventRegistrationToken token{};
    ASSERT_EQ(Call(controller.Get(), ControllerSlot::add_AcceleratorKeyPressed,
                   static_cast<IUnknown*>(&pressed), &token),
              S_OK);
    // Opened while the window exists, because the window is what leads to the thread's id.
    const HANDLE viewThread = OpenThread(SYNCHRONIZE, FALSE, GetWindowThreadProcessId(view, nullptr));
    ASSERT_NE(viewThread, nullptr);

    // Without pumping: the view thread's question to the host shows as a
    // posted message in this thread's queue.
    ASSERT_TRUE(PostMessageW(view, WM_KEYDOWN, VK_F5, KeyLParam(VK_F5, false, false, false, false)));
    // The high word of GetQueueStatus tells what is in the queue now, the low word what was added
    // since the last look. Nothing is taken out, so the question stays unanswered.
    const auto posted = [] { return (HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) != 0; };
    // A limit of 5 seconds, so a question that never comes fails the test instead of hanging it.
    // The loop looks again at least every 10 ms.
    const ULONGLONG asked = GetTickCount64() + 5000;
    while (!posted() && GetTickCount64() < asked)
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_POSTMESSAGE);
    ASSERT_TRUE(posted());

    const ULONGLONG start = GetTickCount64();
    // The view thread is waiting for this thread at this point. If the release in turn waited for
    // the answer, both would stand still; the 2 seconds below are the bound for that.
    controller.Reset();
    environment.Reset();
    EXPECT_LT(GetTickCount64() - start, 2000u);
    EXPECT_EQ(WaitForSingleObject(viewThread, 0), WAIT_OBJECT_0);
    CloseHandle(viewThread);

    // The question arrives late, for a view that is gone.
    ASSERT_TRUE(PumpMessagesUntil([&] { return !posted(); }));
    // The message left in the queue is taken out by now but finds no view, so neither the handler
    // nor the record hears of the key.
    EXPECT_TRUE(pressed.invocations.empty());
    EXPECT_EQ(fake.CountRecord(L"accelerator"), 0);
    EXPECT_EQ(pressed.HeldByDouble(), 0u);
}

// One view as a host holds it, with a handler on every event the failures
// raise.
struct HeldView
{
    // Without a controller the constructor stops early and webView stays null, so the tests check
    // webView before they go on. The three handlers are added with no callbacks; they record their
    // calls, and a test may set onInvoke afterwards.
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
    // The recorded calls hold argument objects of the double, which are dropped before the members
    // go.
    ~HeldView()
    {
        failed.invocations.clear();
        titled.invocations.clear();
        navigated.invocations.clear();
    }

    // Reads the kinds from the stored arguments, in the order of the events. This works after the
    // event, and even after the view has died, because the arguments are still referenced. It also
    // checks for each call that the sender was this view.
    std::vector<INT32> Kinds() const
    {
        std::vector<INT32> kinds;
        for (const auto& invocation : failed.invocations)
        {
            INT32 kind = -1;
            EXPECT_EQ(Call(invocation.second.Get(), ProcessFailedArgsSlot::get_ProcessFailedKind, &kind),
                      S_OK);
            EXPECT_EQ(invocation.first, webView.Get());
            kinds.push_back(kind);
        }
        return kinds;
    }

    HWND parent;
    ComPtr<IUnknown> controller;
    ComPtr<IUnknown> webView;
    EventHandler failed{IID_ProcessFailedHandler};
    EventHandler titled{IID_DocumentTitleChangedHandler};
    EventHandler navigated{IID_NavigationCompletedHandler};
};

// Goes through the end of a browser process in order: calls fail at once, the events follow
// through the loop, Close still cleans up, and the old environment is of no more use.
TEST_F(wv2fakeProcessFailed, TheBrowserProcessTakesEveryViewWithItAndOnlyANewEnvironmentWorksAgain)
{
    EXPECT_FALSE(fake.FailBrowserProcess()) << "no browser process runs yet";
    ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow first;
    ParentWindow second;
    HeldView a(*this, environment.Get(), first.Handle());
    HeldView b(*this, environment.Get(), second.Handle());
    ASSERT_TRUE(a.webView && b.webView);
    // Left pending on purpose: its events must not come after the process has ended.
    ASSERT_EQ(Call(a.webView.Get(), WebViewSlot::Navigate, L"https://example.org/"), S_OK);
    fake.ClearRecord();

    ASSERT_TRUE(fake.FailBrowserProcess());
    // Dead at once: the windows went with the process, every call fails.
    EXPECT_EQ(first.ViewWindow(), nullptr);
    EXPECT_EQ(second.ViewWindow(), nullptr);
    EXPECT_EQ(fake.ViewWindow(first.Handle()), nullptr);
    // 0x8007139F is the HRESULT form of ERROR_INVALID_STATE. Views and controllers of the ended
    // process answer with it, while the environment below has another code.
    const HRESULT dead = HRESULT(0x8007139F);
    EXPECT_EQ(Call(a.controller.Get(), ControllerSlot::put_Bounds, RECT{0, 0, 10, 10}), dead);
    EXPECT_EQ(Call(a.controller.Get(), ControllerSlot::MoveFocus, 0), dead);
    EXPECT_EQ(Call(a.controller.Get(), ControllerSlot::NotifyParentWindowPositionChanged), dead);
    IUnknown* again = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(Call(b.controller.Get(), ControllerSlot::get_CoreWebView2, &again), dead);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(Call(b.webView.Get(), WebViewSlot::Navigate, L"https://example.org/"), dead);
    EXPECT_EQ(GetString(b.webView.Get(), WebViewSlot::get_DocumentTitle).hr, dead);
    // Asking the old environment for a further controller fails in the call itself, with
    // 0x80010108 (RPC_E_DISCONNECTED). No window is made, the handler is not kept and no
    // completion follows.
    CompletionHandler refused(IID_ControllerCompletedHandler);
    ParentWindow third;
    EXPECT_EQ(Call(environment.Get(), EnvironmentSlot::CreateCoreWebView2Controller, third.Handle(),
                   static_cast<IUnknown*>(&refused)),
              HRESULT(0x80010108));
    EXPECT_EQ(third.ViewWindow(), nullptr);
    EXPECT_EQ(refused.HeldByDouble(), 0u);
    EXPECT_FALSE(fake.FailBrowserProcess()) << "it ended already";

    // Each view gets one event of its own; the sum lets them come in either order.
    ASSERT_TRUE(
        PumpMessagesUntil([&] { return a.failed.invocations.size() + b.failed.invocations.size() == 2; }));
    // Kind 0 is what the views see when the browser process ends; the end of a render process
    // shows as 1 in the tests below.
    EXPECT_EQ(a.Kinds(), std::vector<INT32>{0});
    EXPECT_EQ(b.Kinds(), std::vector<INT32>{0});
    EXPECT_TRUE(a.navigated.invocations.empty()) << "a dead page loads nothing";
    EXPECT_TRUE(refused.invocations.empty());
    EXPECT_EQ(fake.CountRecord(L"process-failed parent=" + HandleText(first.Handle()) + L" kind=0"), 1);
    EXPECT_EQ(fake.CountRecord(L"process-failed parent=" + HandleText(second.Handle()) + L" kind=0"), 1);

    // Close still works and lets go of the handlers.
    EXPECT_EQ(Call(a.controller.Get(), ControllerSlot::Close), S_OK);
    EXPECT_EQ(a.failed.HeldByDouble(), 0u);
    // The first Close was accepted although the view was dead. The second is refused, and the
    // record therefore has one close line.
    EXPECT_EQ(Call(a.controller.Get(), ControllerSlot::Close), dead);
    EXPECT_EQ(fake.CountRecord(L"close parent=" + HandleText(first.Handle())), 1);

    // A new environment brings a new browser process.
    environment = MakeEnvironment();
    // The parent whose request was refused above gets its view now, so the refusal was the
    // environment's and left no mark on the window.
    HeldView c(*this, environment.Get(), third.Handle());
    ASSERT_TRUE(c.webView);
    EXPECT_NE(third.ViewWindow(), nullptr);
    EXPECT_TRUE(fake.FailBrowserProcess());
    ASSERT_TRUE(PumpMessagesUntil([&] { return c.failed.invocations.size() == 1; }));
    // This view is dead but was never closed and still has its handler. The end of the second
    // process must not reach it.
    EXPECT_EQ(b.failed.invocations.size(), 1u) << "a dead view dies only once";
}

// The request was accepted before the process ended, so the error cannot come back from the call.
// It arrives by the completion, with the code a later request would get at once.
TEST_F(wv2fakeProcessFailed, AControllerStillBeingMadeWhenTheBrowserProcessEndsFailsLikeTheRefusedOnes)
{
    // The delay keeps the controller unfinished while the process is made to fail.
    const ComPtr<IUnknown> environment = MakeEnvironment(L"delay-ms=200");
    ParentWindow parent;
    CompletionHandler done(IID_ControllerCompletedHandler);
    ASSERT_EQ(Call(environment.Get(), EnvironmentSlot::CreateCoreWebView2Controller, parent.Handle(),
                   static_cast<IUnknown*>(&done)),
              S_OK);
    ASSERT_TRUE(fake.FailBrowserProcess());
    // The window made during the call goes at once and does not wait for the completion.
    EXPECT_EQ(parent.ViewWindow(), nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !done.invocations.empty(); }));
    EXPECT_EQ(done.invocations[0].first, HRESULT(0x80010108));
    EXPECT_FALSE(done.invocations[0].second);
    EXPECT_EQ(done.HeldByDouble(), 0u);
}

// The failure of a render process concerns one view: it reports the failure, loads an error page
// and can navigate again, while the other view notices nothing.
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
    // The callbacks are set after the handlers were added, which works because nothing has been
    // raised yet. They share one list, so the order across the three events can be compared.
    a.failed.onInvoke = [&](IUnknown*, IUnknown*) { seen.push_back(L"failed"); };
    a.titled.onInvoke = [&](IUnknown* sender, IUnknown*) {
        seen.push_back(L"title " + GetString(sender, WebViewSlot::get_DocumentTitle).text);
    };
    a.navigated.onInvoke = [&](IUnknown*, IUnknown* args) {
        // Preset to TRUE, so a getter that writes nothing would give "navigated" and fail the
        // comparison.
        BOOL success = TRUE;
        EXPECT_EQ(Call(args, NavigationArgsSlot::get_IsSuccess, &success), S_OK);
        seen.push_back(success ? L"navigated" : L"navigation failed");
    };
    ASSERT_TRUE(fake.FailRenderProcess(first.Handle()));
    EXPECT_TRUE(seen.empty()) << "posted, not raised inside the call";
    ASSERT_TRUE(PumpMessagesUntil([&] { return seen.size() == 3; }));
    // The failure comes first, then the error page like any page: its title and a navigation that
    // reports no success.
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"failed", L"title " + errorTitle, L"navigation failed"}));
    EXPECT_EQ(a.Kinds(), std::vector<INT32>{1});
    EXPECT_EQ(WindowText(first.ViewWindow()), errorTitle);
    EXPECT_TRUE(b.failed.invocations.empty());
    EXPECT_TRUE(b.titled.invocations.empty());
    EXPECT_EQ(fake.CountRecord(L"process-failed parent=" + HandleText(first.Handle()) + L" kind=1"), 1);
    // The shorter text matches the line of any view, so a count of 1 rules out one for the second
    // parent.
    EXPECT_EQ(fake.CountRecord(L"process-failed"), 1);

    // Still a working view.
    RECT bounds{0, 0, 100, 80};
    EXPECT_EQ(Call(a.controller.Get(), ControllerSlot::put_Bounds, bounds), S_OK);
    ASSERT_EQ(Call(a.webView.Get(), WebViewSlot::Navigate, L"https://example.org/again"), S_OK);
    // The first three entries stay in the list. The new page adds a title and a navigation, which
    // makes five and puts the navigation at index 4.
    ASSERT_TRUE(PumpMessagesUntil([&] { return seen.size() == 5; }));
    EXPECT_EQ(seen[4], L"navigated");
    EXPECT_EQ(WindowText(first.ViewWindow()), L"Test double: https://example.org/again");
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

    // The name leads to the same message number in each process, and the window picks the view, so
    // neither parameter is needed.
    ASSERT_TRUE(PostMessageW(first.ViewWindow(), RegisterWindowMessageW(L"WV2FakeFailRenderProcess"), 0, 0));
    // The title of the error page comes after the failure event, so the failure has been delivered
    // once it is there.
    ASSERT_TRUE(PumpMessagesUntil([&] { return !a.titled.invocations.empty(); }));
    EXPECT_EQ(a.Kinds(), std::vector<INT32>{1});
    EXPECT_TRUE(b.failed.invocations.empty());

    // Posted to the second window, but it ends the process that both views share, so the first
    // view fails as well.
    ASSERT_TRUE(
        PostMessageW(second.ViewWindow(), RegisterWindowMessageW(L"WV2FakeFailBrowserProcess"), 0, 0));
    ASSERT_TRUE(PumpMessagesUntil(
        [&] { return a.failed.invocations.size() == 2 && b.failed.invocations.size() == 1; }));
    // The first view has lived through both: its render process (1) and then the browser process
    // (0).
    EXPECT_EQ(a.Kinds(), (std::vector<INT32>{1, 0}));
    EXPECT_EQ(b.Kinds(), std::vector<INT32>{0});
    EXPECT_EQ(first.ViewWindow(), nullptr);
    // A view that died by the message answers with the same code as one that died by the control
    // function.
    EXPECT_EQ(Call(a.controller.Get(), ControllerSlot::put_IsVisible, FALSE), HRESULT(0x8007139F));
}

} // namespace
} // namespace host
