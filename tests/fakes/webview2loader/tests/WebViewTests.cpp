// The web view: navigation events in order, handlers held and let go of as
// the runtime does, page actions a test plays, and the settings.
#include "Wv2FakeFixture.h"

#include <vector>

namespace host
{
namespace
{

using testing_support::HandleText;
using testing_support::PumpMessagesFor;
using testing_support::PumpMessagesUntil;

using wv2fakeWebView = Wv2FakeTest;

// What a page's title, navigation and frame events tell, in the order they come.
struct PageEvents
{
    // The callbacks are set before the handlers are added, and each captures this and writes to
    // seen. An entry is read from the sender when the event runs, so it shows what the view says
    // at that moment and not what it said when the event was posted.
    explicit PageEvents(IUnknown* webView)
    {
        titled.onInvoke = [this](IUnknown* sender, IUnknown*) {
            seen.push_back(L"title " + GetString(sender, WebViewSlot::get_DocumentTitle).text);
        };
        // The success flag in the arguments is not looked at: the entry says which address loaded,
        // not whether it loaded well.
        navigated.onInvoke = [this](IUnknown* sender, IUnknown*) {
            seen.push_back(L"navigation " + GetString(sender, WebViewSlot::get_Source).text);
        };
        // Frame events add a bare word, so a page scripted with two frames would give two equal
        // entries.
        framed.onInvoke = [this](IUnknown*, IUnknown*) { seen.push_back(L"frame"); };
        // Add is static in the fixture, so no test object is needed here; it also expects S_OK.
        // The tokens are dropped, as these handlers are never removed one by one.
        Wv2FakeTest::Add(webView, WebViewSlot::add_DocumentTitleChanged, titled);
        Wv2FakeTest::Add(webView, WebViewSlot::add_NavigationCompleted, navigated);
        Wv2FakeTest::Add(webView, WebViewSlot::add_FrameNavigationCompleted, framed);
    }
    // The events' arguments are the double's objects: they go while it is loaded.
    ~PageEvents()
    {
        // The list holds pointers, so the loop clears the members themselves and not copies of
        // them.
        for (EventHandler* handler : {&titled, &navigated, &framed})
            handler->invocations.clear();
    }
    // A copy's callbacks would still carry the this of the first object and fill its seen, so
    // copying is ruled out.
    PageEvents(const PageEvents&) = delete;
    PageEvents& operator=(const PageEvents&) = delete;

    // Declared before the handlers and thus destroyed after them, so the list outlives the
    // callbacks that write to it.
    std::vector<std::wstring> seen;
    EventHandler titled{IID_DocumentTitleChangedHandler};
    EventHandler navigated{IID_NavigationCompletedHandler};
    // Frame and main navigations share one handler interface; which event a handler gets is
    // settled by the slot it is added through.
    EventHandler framed{IID_NavigationCompletedHandler};
};

// One Navigate is checked from four sides: the events and their order, the navigation ids, the
// window text and the record. The handlers are added as navigation, frame, title while the events
// come as title, navigation, frame, so the order seen cannot stem from the order of adding.
TEST_F(wv2fakeWebView, NavigateFiresTitleThenNavigationThenFramesInOrder)
{
    // With two frames one Navigate gives 1 title, 1 navigation and 2 frame events, the 4 entries
    // waited for below.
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
    // The returned lambda outlives the call of describe, so it takes the parameter what by value;
    // seen, ids and webView belong to the test and may go by reference.
    const auto describe = [&](const wchar_t* what) {
        return [&, what](IUnknown* sender, IUnknown* args) {
            EXPECT_EQ(sender, webView.Get());
            // Preset to values a good navigation does not give: a getter that returned S_OK but
            // wrote nothing would show up as "failed -1" with id 0.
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
    // Drops the lines written while the environment and the controller were made, since the record
    // is compared as a whole below.
    fake.ClearRecord();
    const EventRegistrationToken a = Add(webView.Get(), WebViewSlot::add_NavigationCompleted, navigated);
    const EventRegistrationToken b = Add(webView.Get(), WebViewSlot::add_FrameNavigationCompleted, framed);
    const EventRegistrationToken c = Add(webView.Get(), WebViewSlot::add_DocumentTitleChanged, titled);

    const std::wstring url = L"https://example.org/page";
    ASSERT_EQ(Call(webView.Get(), WebViewSlot::Navigate, url.c_str()), S_OK);
    // Navigate returns before an event is raised, because events come through the message loop and
    // nothing has pumped yet. The address is different: get_Source gives the new one at once.
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(GetString(webView.Get(), WebViewSlot::get_Source).text, url);
    ASSERT_TRUE(PumpMessagesUntil([&] { return seen.size() >= 4; }));
    // The wait above ends at the fourth entry; pumping a little longer lets a surplus event arrive
    // and spoil the comparison below.
    PumpMessagesFor(50);

    EXPECT_EQ(seen, (std::vector<std::wstring>{L"title Test double: " + url, L"navigation ok 0",
                                               L"frame ok 0", L"frame ok 0"}));
    // The title handler stores no id, so three ids stand for one navigation and two frames. They
    // must rise strictly: a frame's load has an id of its own and does not share the page's.
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_LT(ids[1], ids[2]);
    // The view's window carries the document title as its text, which lets code outside the view
    // read it.
    EXPECT_EQ(TextOf(parent.ViewWindow()), L"Test double: " + url);
    const std::wstring h = HandleText(parent.Handle());
    // An exact match, so it also shows what leaves no line: reading the source, the title or the
    // event arguments, and the delivery of the events.
    EXPECT_EQ(fake.Record(),
              L"add NavigationCompleted parent=" + h + L"\nadd FrameNavigationCompleted parent=" + h +
                  L"\nadd DocumentTitleChanged parent=" + h + L"\nnavigate parent=" + h + L" " + url + L"\n");
    EXPECT_EQ(Call(webView.Get(), WebViewSlot::remove_NavigationCompleted, a), S_OK);
    EXPECT_EQ(Call(webView.Get(), WebViewSlot::remove_FrameNavigationCompleted, b), S_OK);
    EXPECT_EQ(Call(webView.Get(), WebViewSlot::remove_DocumentTitleChanged, c), S_OK);
    EXPECT_EQ(fake.CountRecord(L"remove "), 3);
}

// Without title= the title is made from the address, "Test double: " and the url; a title in the
// script takes its place whatever address is loaded.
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
    // The recorded arguments are references to the double's objects, and TearDown expects none of
    // those to be left.
    titled.invocations.clear();
}

// Two handlers on one event and a third on another give three tokens. A token is good for one
// removal, through the remove slot of its own event; the refused calls must leave the other
// handlers in place.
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
    // The reference is dropped inside the remove call, with no pumping in between.
    EXPECT_EQ(removed.HeldByDouble(), 0u);
    // Four ways to be refused follow: a token already used, the title's token given to the
    // navigation event, a navigation token given to the frame event, and a number never handed
    // out.
    EXPECT_EQ(Call(webView.Get(), WebViewSlot::remove_NavigationCompleted, first), E_INVALIDARG);
    EXPECT_EQ(Call(webView.Get(), WebViewSlot::remove_NavigationCompleted, title), E_INVALIDARG);
    EXPECT_EQ(Call(webView.Get(), WebViewSlot::remove_FrameNavigationCompleted, second), E_INVALIDARG);
    EXPECT_EQ(
        Call(webView.Get(), WebViewSlot::remove_NavigationCompleted, EventRegistrationToken{0x123456789}),
        E_INVALIDARG);
    // The refused calls named second and title wrongly, and kept must not have lost its place
    // through them.
    EXPECT_EQ(kept.HeldByDouble(), 1u);

    ASSERT_EQ(Call(webView.Get(), WebViewSlot::Navigate, L"https://example.org/"), S_OK);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !kept.invocations.empty(); }));
    // The removed handler was on the same event and was added first, so it would have had its turn
    // by the time kept was called.
    EXPECT_TRUE(removed.invocations.empty());
    kept.invocations.clear();
    titled.invocations.clear();
}

// The first of two handlers closes the view and drops the host's controller from inside the event.
// The round must survive that and stop there, without calling the second handler.
TEST_F(wv2fakeWebView, AHandlerMayCloseTheViewWhileItsEventGoesRound)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    // Not const, unlike in the other tests: the handler resets it.
    ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    const ComPtr<IUnknown> webView = WebViewOf(controller.Get());
    EventHandler closing(IID_NavigationCompletedHandler);
    // Close empties the handler list while the double is still going through it, and Reset then
    // gives up the test's controller reference in the middle of the call.
    closing.onInvoke = [&](IUnknown*, IUnknown*) {
        Call(controller.Get(), ControllerSlot::Close);
        controller.Reset();
    };
    EventHandler later(IID_NavigationCompletedHandler);
    // The order of adding matters: closing has to come first, or later would be called before the
    // view is closed.
    Add(webView.Get(), WebViewSlot::add_NavigationCompleted, closing);
    Add(webView.Get(), WebViewSlot::add_NavigationCompleted, later);
    ASSERT_EQ(Call(webView.Get(), WebViewSlot::Navigate, L"https://example.org/"), S_OK);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !closing.invocations.empty(); }));
    // Gives a call of the second handler time to show itself, if one were still on its way.
    PumpMessagesFor(50);
    EXPECT_TRUE(later.invocations.empty());
    // Close lets go of both handlers, including the one whose call was in progress.
    EXPECT_EQ(closing.HeldByDouble(), 0u);
    EXPECT_EQ(later.HeldByDouble(), 0u);
    closing.invocations.clear();
}

// The control functions find a view by its parent window. For a window with a view they post the
// action and return true; for one without a view they return false or -1.
TEST_F(wv2fakeWebView, PageActionsArePostedToTheViewOfThatParent)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    const ComPtr<IUnknown> webView = WebViewOf(controller.Get());
    PageEvents events(webView.Get());
    std::vector<std::wstring>& seen = events.seen;

    // The actions are played as title, frame, navigation, which is not the order a Navigate gives.
    // The events must come in the order of these calls.
    EXPECT_TRUE(fake.SetDocumentTitle(parent.Handle(), L"Renamed by the page"));
    EXPECT_TRUE(fake.CompleteFrameNavigation(parent.Handle()));
    EXPECT_TRUE(fake.CompleteNavigation(parent.Handle()));
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(PumpMessagesUntil([&] { return seen.size() >= 3; }));
    // No Navigate was made, so there is no address to write down here; the expected entry is built
    // from what get_Source reports.
    const std::wstring navigation = L"navigation " + GetString(webView.Get(), WebViewSlot::get_Source).text;
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"title Renamed by the page", L"frame", navigation}));

    ParentWindow other;
    RECT bounds{};
    EXPECT_FALSE(fake.SetDocumentTitle(other.Handle(), L"nobody"));
    EXPECT_FALSE(fake.CompleteFrameNavigation(other.Handle()));
    EXPECT_FALSE(fake.CompleteNavigation(other.Handle()));
    EXPECT_FALSE(fake.GetBounds(other.Handle(), bounds));
    // The value -1 means that there is no view, which keeps it apart from 0, no moves so far or a
    // hidden view.
    EXPECT_EQ(fake.MoveNotifications(other.Handle()), -1);
    EXPECT_EQ(fake.IsVisible(other.Handle()), -1);
}

// The page going somewhere by itself, from a test in this process and from
// one in another (the registered message): it loads as a navigation does, but
// the host asked for none.
TEST_F(wv2fakeWebView, APageThatFollowsALinkLoadsTheScriptsAddressAsANavigationWould)
{
    // The address comes from the script, as FollowLink takes none. One frame makes three events
    // for each load.
    const ComPtr<IUnknown> environment = MakeEnvironment(L"link=https://example.org/elsewhere;frames=1");
    ParentWindow parent;
    const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    const ComPtr<IUnknown> webView = WebViewOf(controller.Get());
    PageEvents events(webView.Get());
    std::vector<std::wstring>& seen = events.seen;
    const std::wstring link = L"https://example.org/elsewhere";
    // Both ways of following the link are held against this one list, so they cannot drift apart.
    const std::vector<std::wstring> loaded{L"title Test double: " + link, L"navigation " + link, L"frame"};
    fake.ClearRecord();

    ASSERT_TRUE(fake.FollowLink(parent.Handle()));
    EXPECT_TRUE(seen.empty()) << "raised inside the call";
    ASSERT_TRUE(PumpMessagesUntil([&] { return seen.size() >= 3; }));
    EXPECT_EQ(seen, loaded);
    EXPECT_EQ(TextOf(parent.ViewWindow()), L"Test double: " + link);
    // The record has a single follow line with the address and no navigate line, as the host made
    // no such call.
    EXPECT_EQ(fake.Record(), L"follow parent=" + HandleText(parent.Handle()) + L" " + link + L"\n");

    seen.clear();
    // RegisterWindowMessageW gives the same number for the same name in every process of the
    // session, which is how a driver elsewhere can post this message knowing no more than its name
    // and the window.
    ASSERT_TRUE(PostMessageW(parent.ViewWindow(), RegisterWindowMessageW(L"WV2FakeFollowLink"), 0, 0));
    ASSERT_TRUE(PumpMessagesUntil([&] { return seen.size() >= 3; }));
    EXPECT_EQ(seen, loaded);
    EXPECT_EQ(fake.CountRecord(L"follow "), 2);
    EXPECT_EQ(fake.CountRecord(L"navigate "), 0) << "the page's own navigation recorded as the host's";

    ParentWindow other;
    EXPECT_FALSE(fake.FollowLink(other.Handle()));
    // Once closed, the view is no longer found by its parent, so the call is refused just as for a
    // window that never had one.
    EXPECT_EQ(Call(controller.Get(), ControllerSlot::Close), S_OK);
    EXPECT_FALSE(fake.FollowLink(parent.Handle())) << "a closed view followed a link";
}

TEST_F(wv2fakeWebView, SettingsStartTrueAndKeepWhatTheHostPuts)
{
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    const ComPtr<IUnknown> webView = WebViewOf(controller.Get());
    ComPtr<IUnknown> settings;
    ASSERT_EQ(Call(webView.Get(), WebViewSlot::get_Settings, settings.ReleaseAndGetAddressOf()), S_OK);
    // The settings lie in pairs, a getter and right behind it its setter, so pair i has its getter
    // at FirstGetter + 2 * i: for i = 1 the getter is FirstGetter + 2 and the setter FirstGetter +
    // 3. The slot number in the messages tells which pair failed.
    for (int i = 0; i < SettingsSlot::Count; ++i)
    {
        const int getter = SettingsSlot::FirstGetter + 2 * i;
        // Preset to FALSE, so the TRUE expected below must have been written by the getter.
        BOOL value = FALSE;
        EXPECT_EQ(Call(settings.Get(), getter, &value), S_OK) << "slot " << getter;
        EXPECT_TRUE(value) << "slot " << getter;
        EXPECT_EQ(Call(settings.Get(), getter + 1, FALSE), S_OK) << "slot " << getter + 1;
        EXPECT_EQ(Call(settings.Get(), getter, &value), S_OK);
        EXPECT_FALSE(value) << "slot " << getter;
    }
}

// Each script lets the steps before the failing one succeed: with webview=fail the controller
// still arrives, with settings=fail the view does too.
TEST_F(wv2fakeWebView, ScriptedFailuresOfTheWebViewAndItsSettings)
{
    ParentWindow parent;
    {
        const ComPtr<IUnknown> environment = MakeEnvironment(L"webview=fail");
        const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
        // A pointer that is neither null nor usable: finding it null afterwards proves that the
        // failing call cleared its out parameter. The settings below are checked the same way.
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

// The refused event is named as the record names it; the same interface added
// for another event of the view is not refused with it.
TEST_F(wv2fakeWebView, ARefusedAddKeepsNothingAndTheOtherEventsAreAddedAsUsual)
{
    ParentWindow parent;
    {
        // The rule has the form event name, colon, HRESULT. 0x80070057 is E_INVALIDARG, the result
        // expected from the refused add.
        const ComPtr<IUnknown> environment =
            MakeEnvironment(L"refuse-add=FrameNavigationCompleted:0x80070057;frames=1");
        const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
        const ComPtr<IUnknown> webView = WebViewOf(controller.Get());
        EventHandler refused(IID_NavigationCompletedHandler);
        EventHandler kept(IID_NavigationCompletedHandler);
        fake.ClearRecord();
        EventRegistrationToken token{};
        // Called directly because the fixture's Add expects S_OK.
        EXPECT_EQ(Call(webView.Get(), WebViewSlot::add_FrameNavigationCompleted,
                       static_cast<IUnknown*>(&refused), &token),
                  E_INVALIDARG);
        EXPECT_EQ(refused.HeldByDouble(), 0u);
        Add(webView.Get(), WebViewSlot::add_NavigationCompleted, kept);
        // The exact match shows that the refused add left no line behind.
        EXPECT_EQ(fake.Record(), L"add NavigationCompleted parent=" + HandleText(parent.Handle()) + L"\n");

        ASSERT_EQ(Call(webView.Get(), WebViewSlot::Navigate, L"https://example.org/"), S_OK);
        ASSERT_TRUE(PumpMessagesUntil([&] { return !kept.invocations.empty(); }));
        EXPECT_TRUE(refused.invocations.empty());
        kept.invocations.clear();
    }
    {
        // Without a code after the name the add fails with E_FAIL. LostFocus is an event of the
        // controller, so refuse-add reaches beyond the events of the web view.
        const ComPtr<IUnknown> environment = MakeEnvironment(L"refuse-add=LostFocus");
        const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
        EventHandler refused(IID_FocusChangedHandler);
        EventHandler kept(IID_FocusChangedHandler);
        EventRegistrationToken token{};
        EXPECT_EQ(
            Call(controller.Get(), ControllerSlot::add_LostFocus, static_cast<IUnknown*>(&refused), &token),
            E_FAIL);
        EXPECT_EQ(refused.HeldByDouble(), 0u);
        // GotFocus takes the same handler interface as LostFocus, yet is accepted: the refusal
        // goes by the event's name.
        Add(controller.Get(), ControllerSlot::add_GotFocus, kept);
        EXPECT_EQ(kept.HeldByDouble(), 1u);
    }
}

} // namespace
} // namespace host
