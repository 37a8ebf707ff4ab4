// The browser component and its host control on the runtime's double: the
// order of creation, the page's events, every failure path, and destruction
// while the runtime still works on a request.
#include "uWVBrowser.h"
#include "uWVLoader.h"
#include "uWVMessageQueue.h"
#include "uWVWindowParent.h"

#include "FakeRuntime.h"
#include "Pump.h"
#include "WebViewTestKit.h"
#include "WindowSpies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <sstream>

namespace
{

using namespace webview_tests;
using testing_support::HandleText;
using testing_support::PumpMessagesFor;
using testing_support::PumpMessagesUntil;

// Error texts are searched for the result of this, so the form has to match theirs: "0x" and eight
// upper-case digits, padded with zeros. E_INVALIDARG gives 0x80070057. The cast makes the signed
// HRESULT fit the %lX conversion.
std::wstring Hex(HRESULT code)
{
    // "0x", eight digits and the terminator take 11 of the 16 characters; unsigned long has 32
    // bits on Windows, so the number cannot grow longer.
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(code));
    return text;
}

// Cuts the double's record at its line ends, so that the index of a line tells when the step
// happened relative to others. Empty text gives no lines, and a line end at the very end adds no
// empty one.
std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::wistringstream stream(text);
    for (std::wstring line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Index of the first record line that starts with `prefix`, or -1.
int LineOf(const std::vector<std::wstring>& lines, const std::wstring& prefix)
{
    // compare() clips the range to the line's length, so a line shorter than the prefix simply
    // compares unequal and needs no check of its own.
    auto it = std::find_if(lines.begin(), lines.end(), [&](const std::wstring& line) {
        return line.compare(0, prefix.size(), prefix) == 0;
    });
    // The index is that of the first match. A test that compares two indexes has to rule out -1
    // separately, as -1 also counts as "before" every real line.
    return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

// The runtime's events the browser adds, in its order, named as the record and the browser name them.
const wchar_t* const BrowserEvents[] = {L"DocumentTitleChanged",
                                        L"NavigationCompleted",
                                        L"FrameNavigationCompleted",
                                        L"ProcessFailed",
                                        L"GotFocus",
                                        L"LostFocus",
                                        L"AcceleratorKeyPressed"};

// RECT has no operator== of its own. The position is compared along with the size, so a rectangle
// of the right size at the wrong origin is unequal.
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The usual path of a test is StartLoader, MakeWindow, then CreateBrowser and pumping messages.
// The handlers append a word to FEvents for what the browser reported, while FFake's record holds
// what the browser asked of the runtime; tests compare the two. Tests that replace a handler do so
// after MakeWindow, which binds the standard ones.
class BrowserTest : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT as well, so that a test cut short still releases its windows and
    // loader. Many tests have called ReleaseEverything themselves by then, so a second call has to
    // be harmless.
    void TearDown() override { ReleaseEverything(); }

    // Leaves the test with an initialized loader. It returns void because the ASSERT macros leave
    // a function by a plain return.
    void StartLoader(const std::wstring& script)
    {
        // Set before the loader starts, so that the script already holds when the environment is
        // requested: a delay in it applies to that request too.
        FFake.SetScript(script);
        auto loader = std::make_unique<wv::TWVLoader>(nullptr);
        // The plain pointer is taken before the move, which leaves the local one empty. From then
        // on the global loader owns the object and FLoader merely looks at it, up to the unit's
        // Finalization.
        FLoader = loader.get();
        wv::SetGlobalWebView2Loader(std::move(loader));
        ASSERT_TRUE(FLoader->StartWebView2()) << testing::PrintToString(FLoader->ErrorMessage());
        // The environment arrives through the message loop. Without this wait a CreateBrowser on
        // the shared environment would be refused, as it is while the environment is pending.
        ASSERT_TRUE(PumpMessagesUntil([&] { return FLoader->Initialized(); }));
    }

    // A top-level window with the host filling it, and the browser the host refers to.
    void MakeWindow()
    {
        // FRoot owns the frame, the host and the browser, so FreeComponent can take one of them
        // out singly and DestroyComponents takes what is left.
        FFrame = vcl::Create<TestFrame>(FRoot);
        FFrame->SetBounds(40, 40, 640, 480);
        FHost = vcl::Create<wv::TWVWindowParent>(FRoot);
        FHost->SetParent(FFrame);
        FHost->SetAlign(vcl::alClient);
        FBrowser = vcl::Create<wv::TWVBrowser>(FRoot);
        FHost->SetBrowser(FBrowser);
        // Asking for the frame's handle makes its window. The host's is then looked up with
        // HandleIfAllocated, so that the check finds a window that came with the frame's instead
        // of asking for one.
        ASSERT_NE(FFrame->Handle(), nullptr);
        ASSERT_NE(FHost->HandleIfAllocated(), nullptr);
        // Record lines carry this text to say which host window they concern. It is kept as a
        // string because tests still search for it after the window is gone.
        FParentText = L"parent=" + HandleText(FHost->Handle());
        BindEvents();
    }

    // Also called again for a second browser put in the first one's place. The handlers capture
    // the fixture and read FBrowser when they run, so they follow whichever browser it points to
    // then.
    void BindEvents()
    {
        // Takes its measurements inside the handler, because by the time a test looks, the
        // navigation has begun and the bounds may have been set again.
        FBrowser->OnAfterCreated = [this](vcl::TObject* Sender) {
            FEvents.push_back(L"after-created");
            EXPECT_EQ(Sender, FBrowser);
            // Expected to be 0 where the record was cleared before the creation: the browser has
            // to call this handler before it navigates to DefaultURL. The initial -1 would show
            // that the handler did not run.
            FNavigationsAtAfterCreated = FFake.CountRecord(L"navigate ");
            // The host has to reach the new controller already at this point: the bounds read next
            // are compared with its client area.
            FHost->UpdateSize();
            FFake.GetBounds(FHost->Handle(), FBoundsAtAfterCreated);
        };
        // Code and text are kept apart from FEvents, so a test can compare the list of events
        // exactly and look into the message separately. A second error would overwrite them, but
        // would show in FEvents.
        FBrowser->OnInitializationError = [this](vcl::TObject*, HRESULT Code, const std::wstring& Text) {
            FEvents.push_back(L"error");
            FErrorCode = Code;
            FErrorText = Text;
        };
        // The title is read back from the browser, since the event carries none. The word logged
        // therefore also shows that DocumentTitle is already up to date when the event is raised.
        FBrowser->OnDocumentTitleChanged = [this](vcl::TObject*) {
            FEvents.push_back(L"title:" + FBrowser->DocumentTitle());
        };
        // Document and frame completions have the same signature and share one check; the name
        // handed on is what tells them apart in FEvents.
        FBrowser->OnNavigationCompleted = [this](vcl::TObject*, ICoreWebView2* WebView,
                                                 ICoreWebView2NavigationCompletedEventArgs* Args) {
            NavigationCompleted(L"navigation", WebView, Args);
        };
        FBrowser->OnFrameNavigationCompleted = [this](vcl::TObject*, ICoreWebView2* WebView,
                                                      ICoreWebView2NavigationCompletedEventArgs* Args) {
            NavigationCompleted(L"frame", WebView, Args);
        };
    }

    // The name is logged last, so a missing Args leaves the event out of FEvents as well.
    // IsSuccess is read to show that the arguments can be used; its value is not examined, so a
    // failed navigation is logged like a good one.
    void NavigationCompleted(const wchar_t* Name, ICoreWebView2* WebView,
                             ICoreWebView2NavigationCompletedEventArgs* Args)
    {
        BOOL success = FALSE;
        EXPECT_NE(WebView, nullptr);
        ASSERT_NE(Args, nullptr);
        EXPECT_EQ(Args->get_IsSuccess(&success), S_OK);
        FEvents.push_back(Name);
    }

    // Matches by prefix: "title:" counts titles of whatever text, "title:Neu" just those that
    // begin so, and "process-failed" also finds "process-failed:1". A full word works as well, as
    // long as no other event begins with it.
    int CountEvents(const std::wstring& prefix) const
    {
        return static_cast<int>(std::count_if(FEvents.begin(), FEvents.end(), [&](const std::wstring& e) {
            return e.compare(0, prefix.size(), prefix) == 0;
        }));
    }

    // The request comes first, and a refused one returns false without waiting. The count has to
    // be exactly 1, so this suits the first creation since FEvents was empty; tests that create
    // again wait for 2 themselves or clear the list.
    bool CreateAndWait()
    {
        return FBrowser->CreateBrowser(FHost->Handle(), true) &&
               PumpMessagesUntil([&] { return CountEvents(L"after-created") == 1; });
    }

    // Called from inside the browser's own handlers too, whose function object may go with the
    // browser. Setting the pointer is still sound then, as it touches the fixture and nothing of
    // the browser. Tests rely on the null to tell that the browser is gone.
    void FreeBrowser()
    {
        FRoot.FreeComponent(FBrowser);
        FBrowser = nullptr;
    }

    // Everything of the layer gone, in the program's order: windows and
    // browsers, then the loader in the unit's end section.
    void ReleaseEverything()
    {
        // The pointers to the frame, host and browser are not reset here, so a test may use the
        // double afterwards but none of the controls.
        FRoot.DestroyComponents();
        wv::uWVLoaderUnit.Finalization();
    }

    // Members are destroyed in reverse order: FRoot with its controls goes before the double they
    // call, and the COM apartment, on which both depend, goes last. Keep this order when adding
    // members.
    ComApartment FCom;
    testing_support::FakeRuntime FFake;
    vcl::TComponent FRoot{nullptr};
    wv::TWVLoader* FLoader = nullptr;
    TestFrame* FFrame = nullptr;
    wv::TWVWindowParent* FHost = nullptr;
    wv::TWVBrowser* FBrowser = nullptr;
    std::wstring FParentText;

    // What the browser reported, in the order it arrived. Tests clear it between phases so that
    // counts start from zero again.
    std::vector<std::wstring> FEvents;
    int FNavigationsAtAfterCreated = -1;
    // A client area begins at 0,0, so this value cannot equal one by accident if the handler did
    // not run.
    RECT FBoundsAtAfterCreated{-1, -1, -1, -1};
    HRESULT FErrorCode = S_OK;
    std::wstring FErrorText;
};

// Checks the order twice: from the browser's side through FEvents, and from the runtime's side
// through the positions of the record's lines.
TEST_F(BrowserTest, CreatesInOrderThenNavigatesToTheDefaultURL)
{
    // The script gives the page its title and makes it complete one frame, so that title, frame
    // and document events all come from a single navigation.
    StartLoader(L"title=Zafirel start;frames=1");
    MakeWindow();
    FBrowser->SetDefaultURL(L"https://example.com/start/index.html");
    // Drops what starting the loader and making the window left in the record, so that the lines
    // found below belong to this creation.
    FFake.ClearRecord();

    EXPECT_TRUE(FBrowser->CreateBrowser(FHost->Handle(), true));
    EXPECT_TRUE(FEvents.empty()) << "called back from inside CreateBrowser";
    // The title and the frame completion are waited for; the document's own completion is counted
    // after the extra pumping, which also gives a surplus event time to show up.
    ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"frame") == 1 && CountEvents(L"title:") == 1; }));
    PumpMessagesFor(100);

    ASSERT_FALSE(FEvents.empty());
    EXPECT_EQ(FEvents.front(), L"after-created");
    EXPECT_EQ(CountEvents(L"after-created"), 1);
    EXPECT_EQ(FNavigationsAtAfterCreated, 0) << "navigated before OnAfterCreated";
    EXPECT_TRUE(SameRect(FBoundsAtAfterCreated, FHost->ClientRect()));
    EXPECT_EQ(CountEvents(L"title:Zafirel start"), 1);
    EXPECT_EQ(CountEvents(L"navigation"), 1);
    EXPECT_EQ(CountEvents(L"error"), 0);
    EXPECT_TRUE(FBrowser->Initialized());
    EXPECT_EQ(FBrowser->DocumentTitle(), L"Zafirel start");

    const auto record = Lines(FFake.Record());
    // The steps as the record must show them, from the controller request to the navigation.
    // LineOf yields the first match, or -1 where a step is missing. The space after "controller"
    // keeps "controller-done" lines from matching.
    const int order[] = {
        LineOf(record, L"controller " + FParentText),
        LineOf(record, L"add DocumentTitleChanged " + FParentText),
        LineOf(record, L"add NavigationCompleted " + FParentText),
        LineOf(record, L"add FrameNavigationCompleted " + FParentText),
        LineOf(record, L"bounds " + FParentText),
        LineOf(record, L"navigate " + FParentText + L" https://example.com/start/index.html"),
    };
    // The checks do not stop the test, so one run reports every step that is missing or misplaced.
    // The first step has no predecessor, hence the test for i > 0.
    for (size_t i = 0; i < std::size(order); ++i)
    {
        EXPECT_GE(order[i], 0) << "step " << i << " missing from\n" << testing::PrintToString(FFake.Record());
        if (i > 0)
        {
            EXPECT_GT(order[i], order[i - 1]) << "step " << i << " out of order in\n"
                                              << testing::PrintToString(FFake.Record());
        }
    }

    // Every resize of the host after that: the bounds follow its client area.
    FFrame->SetBounds(40, 40, 500, 300);
    PumpMessagesFor(50);
    RECT bounds{};
    ASSERT_TRUE(FFake.GetBounds(FHost->Handle(), bounds));
    EXPECT_TRUE(SameRect(bounds, FHost->ClientRect()));
    // Guards the check before it: had the frame's change from 640 by 480 to 500 by 300 not reached
    // the host, old bounds and old client area would still agree.
    EXPECT_FALSE(SameRect(bounds, FBoundsAtAfterCreated));
}

// Raises the events by hand on a view without a page, so that nothing but the test's own calls can
// put a word into FEvents.
TEST_F(BrowserTest, PassesThePagesEventsOn)
{
    StartLoader(L"");
    MakeWindow();
    // The double finds a view by its host window, so this handle is the key to the calls that act
    // on the page.
    const HWND parent = FHost->Handle();
    EXPECT_EQ(FBrowser->DocumentTitle(), L"");
    FBrowser->NotifyParentWindowPositionChanged(); // no web view yet: nothing to tell
    ASSERT_TRUE(CreateAndWait());
    PumpMessagesFor(100);
    EXPECT_EQ(FFake.CountRecord(L"navigate "), 0) << "navigated without a DefaultURL";

    FEvents.clear();
    // One event at a time, each waited for before the next is raised, so the final comparison can
    // demand an exact order. The letter outside ASCII shows that the title keeps its wide
    // characters on the way.
    ASSERT_TRUE(FFake.SetDocumentTitle(parent, L"Zweite Seite \u00FC"));
    ASSERT_TRUE(PumpMessagesUntil([&] { return !FEvents.empty(); }));
    ASSERT_TRUE(FFake.CompleteFrameNavigation(parent));
    ASSERT_TRUE(PumpMessagesUntil([&] { return FEvents.size() == 2; }));
    ASSERT_TRUE(FFake.CompleteNavigation(parent));
    ASSERT_TRUE(PumpMessagesUntil([&] { return FEvents.size() == 3; }));
    PumpMessagesFor(100);
    EXPECT_EQ(FEvents, (std::vector<std::wstring>{L"title:Zweite Seite \u00FC", L"frame", L"navigation"}));

    FBrowser->NotifyParentWindowPositionChanged();
    // 1 and not 2: the call made before the web view existed was dropped, not saved up for later.
    EXPECT_EQ(FFake.MoveNotifications(parent), 1);
}

// Follows one view through focus, keys, the end of its render process and the end of its browser
// process. The order matters, since the last of these takes the view with it.
TEST_F(BrowserTest, PassesTheFocusKeyAndProcessEventsOnAndTheHandledFlagBack)
{
    StartLoader(L"");
    MakeWindow();
    const HWND parent = FHost->Handle();
    std::vector<std::wstring> keys;
    FBrowser->OnGotFocus = [this](vcl::TObject* Sender) {
        EXPECT_EQ(Sender, FBrowser);
        FEvents.push_back(L"got-focus");
    };
    FBrowser->OnLostFocus = [this](vcl::TObject*) { FEvents.push_back(L"lost-focus"); };
    FBrowser->OnAcceleratorKeyPressed = [&](vcl::TObject*, ICoreWebView2Controller* Controller,
                                            ICoreWebView2AcceleratorKeyPressedEventArgs* Args) {
        EXPECT_NE(Controller, nullptr);
        ASSERT_NE(Args, nullptr);
        COREWEBVIEW2_KEY_EVENT_KIND kind{};
        UINT key = 0;
        ASSERT_EQ(Args->get_KeyEventKind(&kind), S_OK);
        ASSERT_EQ(Args->get_VirtualKey(&key), S_OK);
        // Kind and virtual key in decimal: kind 0 is a key going down, 1 a key coming up, so F5
        // pressed and released gives "0:116" and "1:116".
        keys.push_back(std::to_wstring(kind) + L":" + std::to_wstring(key));
        // Set on the way down and on the way up alike, since the kind is not asked. That is why
        // the page must see neither half of F5.
        if (key == VK_F5)
            Args->put_Handled(TRUE); // F5 is the host's; F7 stays the page's
    };
    FBrowser->OnProcessFailed = [this](vcl::TObject*, ICoreWebView2* WebView,
                                       ICoreWebView2ProcessFailedEventArgs* Args) {
        EXPECT_NE(WebView, nullptr);
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        ASSERT_NE(Args, nullptr);
        ASSERT_EQ(Args->get_ProcessFailedKind(&kind), S_OK);
        // The kind is logged as its number in the WebView2 enumeration: 0 for the browser process,
        // 1 for a render process.
        FEvents.push_back(L"process-failed:" + std::to_wstring(kind));
    };
    ASSERT_TRUE(CreateAndWait());
    // The view's own window, a child of the host's. Keys are posted to it and the focus is
    // compared with it, so it is fetched after the creation has finished.
    const HWND view = FFake.ViewWindow(parent);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(IsChild(parent, view));
    FEvents.clear();

    FBrowser->MoveFocus();
    // The event and the system's focus are waited for separately, because the one does not prove
    // the other.
    ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"got-focus") == 1; }));
    ASSERT_TRUE(PumpMessagesUntil([&] { return GetFocus() == view; }));
    // Moving the focus to the frame takes it from the page, which is what makes the runtime report
    // the loss.
    SetFocus(FFrame->Handle());
    ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"lost-focus") == 1; }));

    // Keys that map to no character are the host's to take or leave, down and up.
    FBrowser->MoveFocus();
    ASSERT_TRUE(PumpMessagesUntil([&] { return GetFocus() == view; }));
    // The record is cleared once the page has the focus, so the counts below concern the two keys
    // and nothing before them.
    FFake.ClearRecord();
    for (UINT key : {VK_F5, VK_F7})
    {
        // An lParam of 1 is a repeat count of one. The release also sets bits 30 and 31, the key's
        // previous state and the transition, as Windows does for a key coming up.
        PostMessageW(view, WM_KEYDOWN, key, 1);
        PostMessageW(view, WM_KEYUP, key, 1 | (3u << 30));
    }
    // Two keys down and up make four accelerator events, but just two reach the page, those of F7.
    // Both numbers are awaited, as the page gets its key after the host has been asked.
    ASSERT_TRUE(PumpMessagesUntil([&] { return keys.size() == 4 && FFake.CountRecord(L"page-key ") == 2; }))
        << testing::PrintToString(FFake.Record());
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"0:116", L"1:116", L"0:118", L"1:118"}));
    // The record writes keys in hexadecimal, so F5 is 74 here and 116 in the list above; F7 is 76
    // and 118. handled=1 shows that the flag set in the handler travelled back to the runtime.
    EXPECT_EQ(FFake.CountRecord(L"accelerator " + FParentText + L" kind=0 vk=74 repeat=0 handled=1"), 1)
        << testing::PrintToString(FFake.Record());
    // Ends before "down" or "up", so that either half of F5 reaching the page would be counted.
    EXPECT_EQ(FFake.CountRecord(L"page-key " + FParentText + L" vk=74"), 0)
        << "a handled key reached the page";
    EXPECT_EQ(FFake.CountRecord(L"page-key " + FParentText + L" vk=76 down"), 1);
    EXPECT_EQ(FFake.CountRecord(L"page-key " + FParentText + L" vk=76 up"), 1);

    // A render process that ends: the page's error page, and the view goes on working.
    ASSERT_TRUE(FFake.FailRenderProcess(parent));
    ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"process-failed:1") == 1; }));
    // FEvents was cleared after the creation, so this single title is that of the error page.
    ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"title:") == 1; }));
    FBrowser->NotifyParentWindowPositionChanged();
    // The notification arrives, so the controller still answers after the render process has
    // ended.
    EXPECT_EQ(FFake.MoveNotifications(parent), 1);

    // The browser process: reported, and afterwards the browser still goes cleanly.
    ASSERT_TRUE(FFake.FailBrowserProcess());
    ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"process-failed:0") == 1; }));
    // The title comes from the web view, and that has gone with its process: the browser has to
    // answer with an empty one instead of failing.
    EXPECT_EQ(FBrowser->DocumentTitle(), L"") << "a dead web view still gives a title";
    ReleaseEverything();
    // Counts the double's objects still referenced. Anything the browser held on to past its
    // destruction would show here.
    EXPECT_EQ(FFake.LiveObjects(), 0);
}

// Each web-view event the runtime raises reaches the browser event of its own
// name and no other: document and frame navigation come through one
// interface, and so do got and lost focus, so only raising them tells them apart.
TEST_F(BrowserTest, EachWebViewEventReachesTheBrowserEventOfItsOwnName)
{
    // Every handler is replaced by one that logs its own property name, so a registration wired to
    // the wrong handler shows up as the wrong word.
    StartLoader(L"");
    MakeWindow();
    const HWND parent = FHost->Handle();
    FBrowser->OnDocumentTitleChanged = [this](vcl::TObject*) {
        FEvents.push_back(L"OnDocumentTitleChanged");
    };
    // The pack accepts whatever arguments follow the sender, so these handlers need not spell out
    // parameters they do not read.
    FBrowser->OnNavigationCompleted = [this](vcl::TObject*, auto...) {
        FEvents.push_back(L"OnNavigationCompleted");
    };
    FBrowser->OnFrameNavigationCompleted = [this](vcl::TObject*, auto...) {
        FEvents.push_back(L"OnFrameNavigationCompleted");
    };
    FBrowser->OnProcessFailed = [this](vcl::TObject*, auto...) { FEvents.push_back(L"OnProcessFailed"); };
    FBrowser->OnGotFocus = [this](vcl::TObject*) { FEvents.push_back(L"OnGotFocus"); };
    FBrowser->OnLostFocus = [this](vcl::TObject*) { FEvents.push_back(L"OnLostFocus"); };
    FBrowser->OnAcceleratorKeyPressed = [this](vcl::TObject*, auto...) {
        FEvents.push_back(L"OnAcceleratorKeyPressed");
    };
    ASSERT_TRUE(CreateAndWait());
    const HWND view = FFake.ViewWindow(parent);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(GetFocus(), view) << "the page has the focus already: GotFocus would not come";

    // One step of the table: how to make the runtime raise an event, and exactly what FEvents must
    // hold afterwards.
    struct Raising
    {
        const wchar_t* Event; // as the double raises it
        // False means the event could not be raised, which ends the test: what follows would say
        // nothing about the browser.
        std::function<bool()> Raise;
        std::vector<std::wstring> Reaches;
    };
    // In this order: the focus in the page for the key and for losing it, and
    // the browser process last, as it takes the view with it.
    const Raising raisings[] = {
        {L"DocumentTitleChanged",
         [&] { return FFake.SetDocumentTitle(parent, L"Neu"); },
         {L"OnDocumentTitleChanged"}},
        {L"NavigationCompleted",
         [&] { return FFake.CompleteNavigation(parent); },
         {L"OnNavigationCompleted"}},
        {L"FrameNavigationCompleted",
         [&] { return FFake.CompleteFrameNavigation(parent); },
         {L"OnFrameNavigationCompleted"}},
        {L"GotFocus",
         [&] {
             // MoveFocus reports nothing back; whether it worked shows in the event that follows.
             FBrowser->MoveFocus();
             return true;
         },
         {L"OnGotFocus"}},
        {L"AcceleratorKeyPressed",
         [&] {
             // The event of the step before may arrive ahead of the focus itself, so the focus is
             // awaited before keys are posted. Down and up make two events, hence two entries in
             // Reaches.
             return PumpMessagesUntil([&] { return GetFocus() == view; }) &&
                    PostMessageW(view, WM_KEYDOWN, VK_F7, 1) &&
                    PostMessageW(view, WM_KEYUP, VK_F7, 1 | (3u << 30));
         },
         {L"OnAcceleratorKeyPressed", L"OnAcceleratorKeyPressed"}},
        {L"LostFocus",
         [&] {
             SetFocus(FFrame->Handle());
             return true;
         },
         {L"OnLostFocus"}},
        {L"ProcessFailed", [&] { return FFake.FailBrowserProcess(); }, {L"OnProcessFailed"}},
    };
    for (const Raising& raising : raisings)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(raising.Event)));
        // Cleared for each step, so a word in the list can come from this raising or from a late
        // echo of an earlier one, and either way has to fit Reaches.
        FEvents.clear();
        ASSERT_TRUE(raising.Raise()) << "the double raised nothing";
        // Waits for at least the expected number; the comparison after it then catches a wrong
        // name or one too many that has arrived with them.
        EXPECT_TRUE(PumpMessagesUntil([&] { return FEvents.size() >= raising.Reaches.size(); }))
            << "too little reached the browser";
        EXPECT_EQ(FEvents, raising.Reaches);
    }
    ReleaseEverything();
    EXPECT_EQ(FFake.LiveObjects(), 0);
}

class BrowserEventRefused : public BrowserTest, public ::testing::WithParamInterface<const wchar_t*>
{
};

// A refused registration fails the creation with a message that names the
// event, and every event added before it is removed again.
TEST_P(BrowserEventRefused, FailsTheCreationNamingItAndRemovesTheOnesAdded)
{
    // A wide string made of the parameter, as the script, the error text and the record prefixes
    // are all pieced together from it.
    const std::wstring refused = GetParam();
    // For GotFocus the script reads "refuse-add=GotFocus:0x80070057": that one registration fails
    // with E_INVALIDARG and the others succeed.
    StartLoader(L"refuse-add=" + refused + L":0x80070057");
    MakeWindow();
    FBrowser->SetDefaultURL(L"https://example.com/");
    FFake.ClearRecord();

    // The request itself is accepted, as registration happens after the controller has arrived.
    // The failure therefore comes as an event and not as a return value.
    ASSERT_TRUE(FBrowser->CreateBrowser(FHost->Handle(), true));
    ASSERT_TRUE(PumpMessagesUntil([&] { return !FEvents.empty(); }));

    EXPECT_EQ(FEvents, std::vector<std::wstring>{L"error"});
    EXPECT_EQ(FErrorCode, E_INVALIDARG);
    EXPECT_TRUE(Contains(FErrorText, L"The web view could not be created: registering for " + refused +
                                         L" failed, error " + Hex(E_INVALIDARG)))
        << testing::PrintToString(FErrorText);
    EXPECT_EQ(FFake.CountRecord(L"add " + refused + L" "), 0);
    // DefaultURL was set, so a browser that carried on after the refusal would have navigated.
    EXPECT_EQ(FFake.CountRecord(L"navigate "), 0);
    const auto record = Lines(FFake.Record());
    const int close = LineOf(record, L"close " + FParentText);
    EXPECT_GE(close, 0) << testing::PrintToString(FFake.Record());
    // An event must appear as added and removed, or as neither. With GotFocus refused, the four
    // before it have both lines; GotFocus and the two after it have neither, and the comparison is
    // false with false.
    for (const wchar_t* event : BrowserEvents)
    {
        const int added = LineOf(record, L"add " + std::wstring(event) + L" ");
        const int removed = LineOf(record, L"remove " + std::wstring(event) + L" ");
        EXPECT_EQ(added >= 0, removed >= 0) << testing::PrintToString(std::wstring(event));
        if (removed >= 0)
        {
            // Removal needs the view still open, so it has to precede the close.
            EXPECT_LT(removed, close) << testing::PrintToString(std::wstring(event));
        }
    }
    ReleaseEverything();
    EXPECT_EQ(FFake.LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Registration, BrowserEventRefused, ::testing::ValuesIn(BrowserEvents),
                         [](const auto& info) {
                             // Test names may hold letters, digits and underscores. The event
                             // names are plain ASCII, so copying them character by character into
                             // a narrow string loses nothing.
                             const std::wstring name = info.param;
                             return std::string(name.begin(), name.end());
                         });

// One way for the runtime to fail a creation, with the code the browser must report for it. Code
// is not always the script's own: where the runtime gives none, the browser supplies E_FAIL.
struct FailureCase
{
    const char* Name;
    const wchar_t* Script;
    HRESULT Code;
    bool Started; // what CreateBrowser returns
};

// GoogleTest finds this function by the argument's type and prints the name; otherwise a failure
// would show the structure's raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.Name;
}

class BrowserFailure : public BrowserTest, public ::testing::WithParamInterface<FailureCase>
{
};

// However the creation fails, the browser must report it once, through the message loop, and stay
// unusable afterwards.
TEST_P(BrowserFailure, DeliversOneInitializationErrorAndCreatesNothingFurther)
{
    const FailureCase& c = GetParam();
    StartLoader(c.Script);
    MakeWindow();
    FBrowser->SetDefaultURL(L"https://example.com/");

    // A refusal at once is both returned as false and delivered as an event later, so a caller may
    // rely on the event alone.
    EXPECT_EQ(FBrowser->CreateBrowser(FHost->Handle(), true), c.Started);
    EXPECT_TRUE(FEvents.empty()) << "called back from inside CreateBrowser";
    ASSERT_TRUE(PumpMessagesUntil([&] { return !FEvents.empty(); }));
    // Time for a second error or a belated step of the creation to show itself before the list is
    // compared.
    PumpMessagesFor(200);

    EXPECT_EQ(FEvents, std::vector<std::wstring>{L"error"});
    EXPECT_EQ(FErrorCode, c.Code);
    EXPECT_TRUE(Contains(FErrorText, Hex(c.Code))) << testing::PrintToString(FErrorText);
    EXPECT_FALSE(FBrowser->Initialized());
    EXPECT_EQ(FBrowser->DocumentTitle(), L"");
    // These failures all come before the registrations, so not one "add" line may exist. A refused
    // registration is the subject of the suite before this one.
    EXPECT_EQ(FFake.CountRecord(L"add "), 0) << testing::PrintToString(FFake.Record());
    EXPECT_EQ(FFake.CountRecord(L"navigate "), 0);
    // A failed creation uses the browser up: another CreateBrowser is refused.
    EXPECT_FALSE(FBrowser->CreateBrowser(FHost->Handle(), true)) << "nothing retries";

    ReleaseEverything();
    EXPECT_EQ(FFake.LiveObjects(), 0);
}

// Just the first case fails inside the request, so it alone expects false. In the last three the
// runtime hands over nothing usable and the browser has to report E_FAIL itself; 0x8007000E is
// E_OUTOFMEMORY.
INSTANTIATE_TEST_SUITE_P(
    Creation, BrowserFailure,
    ::testing::Values(FailureCase{"RefusedAtOnce", L"controller=fail-now:0x80070057", E_INVALIDARG, false},
                      FailureCase{"FailedLater", L"controller=fail-late:0x8007000E", E_OUTOFMEMORY, true},
                      FailureCase{"SuccessWithoutController", L"controller=null", E_FAIL, true},
                      FailureCase{"WebViewUnavailable", L"webview=fail", E_FAIL, true},
                      FailureCase{"SettingsUnavailable", L"settings=fail", E_FAIL, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BrowserTest, AFailureThatCannotWaitForTheMessageLoopIsDeliveredAtOnce)
{
    StartLoader(L"controller=fail-late:0x8007000E");
    MakeWindow();
    // The browser's queue for the message loop has no window to post to.
    testing_support::WindowCreationRefusal refusal(L"TWVMessageQueue");
    // Has to be in force before the creation starts, since the queue may ask for its window at any
    // point from there on. It lasts until the end of the test.
    ASSERT_TRUE(refusal.Installed());

    // The request is still accepted: this script fails the controller later, from the message
    // loop, so even an error delivered directly comes after CreateBrowser has returned.
    EXPECT_TRUE(FBrowser->CreateBrowser(FHost->Handle(), true));
    ASSERT_TRUE(PumpMessagesUntil([&] { return !FEvents.empty(); }));
    PumpMessagesFor(100);

    // Shows that the browser did try its queue first. Without a refused window the error would
    // have taken the ordinary way and the test would prove nothing.
    EXPECT_GE(refusal.Refused(), 1) << "the queue's window was made after all";
    EXPECT_EQ(FEvents, std::vector<std::wstring>{L"error"});
    EXPECT_EQ(FErrorCode, E_OUTOFMEMORY);
    EXPECT_TRUE(Contains(FErrorText, Hex(E_OUTOFMEMORY))) << testing::PrintToString(FErrorText);
}

// The failure waits for the message loop in a window of the browser's own:
// a browser freed before the loop runs, or by its own handler of the
// failure, takes it along, and nothing of it is reached afterwards.
struct QueuedFailureCase
{
    const char* Name;
    // True frees the browser while the failure is still waiting; false leaves that to the handler,
    // in the middle of the delivery.
    bool FreedBeforeTheLoop;
};

void PrintTo(const QueuedFailureCase& c, std::ostream* os)
{
    *os << c.Name;
}

class BrowserFailureQueued : public BrowserTest, public ::testing::WithParamInterface<QueuedFailureCase>
{
};

TEST_P(BrowserFailureQueued, GoesWithItsBrowser)
{
    // Fails inside the request, so that the error is already waiting when CreateBrowser returns
    // and the browser can be freed with it still undelivered.
    StartLoader(L"controller=fail-now:0x80070057");
    MakeWindow();
    // Logs first and frees second, and uses nothing of its own afterwards, as the browser that
    // holds this handler is gone by then.
    FBrowser->OnInitializationError = [this](vcl::TObject*, HRESULT, const std::wstring&) {
        FEvents.push_back(L"error");
        FreeBrowser();
    };
    EXPECT_FALSE(FBrowser->CreateBrowser(FHost->Handle(), true));
    ASSERT_TRUE(FEvents.empty()) << "called back from inside CreateBrowser";
    if (GetParam().FreedBeforeTheLoop)
        FreeBrowser();

    // Whatever was posted before a call posted now has run once it has.
    bool witnessed = false;
    // A queue independent of the browser's, so it still works when the browser is gone. Waiting
    // for its call replaces a fixed delay when showing that nothing was delivered.
    wv::TMessageQueue witness;
    ASSERT_TRUE(witness.Post([Witnessed = &witnessed] { *Witnessed = true; }));
    ASSERT_TRUE(PumpMessagesUntil([&] { return witnessed; }));

    // Freed beforehand, the browser must report nothing; freed by its handler, it must have
    // reported exactly once.
    EXPECT_EQ(FEvents, GetParam().FreedBeforeTheLoop ? std::vector<std::wstring>{}
                                                     : std::vector<std::wstring>{L"error"});
    EXPECT_EQ(FBrowser, nullptr);
    ReleaseEverything();
    EXPECT_EQ(FFake.LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Destruction, BrowserFailureQueued,
                         ::testing::Values(QueuedFailureCase{"FreedBeforeTheLoop", true},
                                           QueuedFailureCase{"FreedByItsHandler", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BrowserTest, SecondControllerCompletionIsIgnored)
{
    StartLoader(L"controller=twice");
    MakeWindow();
    ASSERT_TRUE(CreateAndWait());
    // Both completions belong to the requests the double still has open, so the list is compared
    // after the second has had its chance.
    PumpMessagesUntil([&] { return FFake.PendingRequests() == 0; });
    PumpMessagesFor(100);
    EXPECT_EQ(FEvents, std::vector<std::wstring>{L"after-created"});
    // Guards the test itself: without a second completion there would have been nothing to ignore.
    EXPECT_EQ(FFake.CountRecord(L"controller-done "), 2) << "the double did not complete twice";
    EXPECT_TRUE(FBrowser->Initialized());
    ReleaseEverything();
    EXPECT_EQ(FFake.LiveObjects(), 0);
}

TEST_F(BrowserTest, CreatesNothingBeforeTheLoaderIsInitialized)
{
    // The script is set directly because StartLoader would wait for the environment, and this test
    // needs the time before it arrives.
    FFake.SetScript(L"delay-ms=200");
    MakeWindow();
    EXPECT_FALSE(FBrowser->CreateBrowser(FHost->Handle(), true)) << "no process-wide loader at all";

    auto loader = std::make_unique<wv::TWVLoader>(nullptr);
    FLoader = loader.get();
    wv::SetGlobalWebView2Loader(std::move(loader));
    ASSERT_TRUE(FLoader->StartWebView2());
    // A loader that exists is not enough: with its environment delayed by 200 ms, the browser must
    // refuse instead of waiting.
    EXPECT_FALSE(FBrowser->CreateBrowser(FHost->Handle(), true)) << "environment still pending";
    ASSERT_TRUE(PumpMessagesUntil([&] { return FLoader->Initialized(); }));
    PumpMessagesFor(100);

    // Neither refused call may be remembered and carried out once the environment is there: no
    // controller was requested and no event came.
    EXPECT_EQ(FFake.CountRecord(L"controller "), 0);
    EXPECT_TRUE(FEvents.empty());
    // Being refused for want of an environment leaves the browser unused, unlike a failed
    // creation, after which it stays refused.
    EXPECT_TRUE(CreateAndWait()) << "a browser refused earlier can still be created";
}

TEST_F(BrowserTest, OwnEnvironmentWhenNotUsingTheDefault)
{
    StartLoader(L"");
    MakeWindow();
    FBrowser->SetTargetCompatibleBrowserVersion(L"95.0.1020.44");
    // False asks for an environment of the browser's own, although the loader's is ready.
    EXPECT_TRUE(FBrowser->CreateBrowser(FHost->Handle(), false));
    ASSERT_TRUE(PumpMessagesUntil([&] { return !FEvents.empty(); }));
    EXPECT_EQ(FEvents, std::vector<std::wstring>{L"after-created"});
    // The record was not cleared, so it holds the loader's environment and the browser's own, two
    // in total.
    EXPECT_EQ(FFake.CountRecord(L"environment "), 2) << "no environment of its own";
    ReleaseEverything();
    EXPECT_EQ(FFake.LiveObjects(), 0);
}

// Which of the two goes while the controller is still on its way. With the browser gone and the
// host alive, the controller does arrive; without the host's window it cannot.
struct PendingCase
{
    const char* Name;
    bool FreeBrowser;
    bool FreeHost;
};

void PrintTo(const PendingCase& c, std::ostream* os)
{
    *os << c.Name;
}

class BrowserGoneWhilePending : public BrowserTest, public ::testing::WithParamInterface<PendingCase>
{
};

TEST_P(BrowserGoneWhilePending, NothingReachesItAndNothingLeaks)
{
    const PendingCase& c = GetParam();
    // The delay keeps the controller request open while the test frees things; the check for one
    // pending request confirms it.
    StartLoader(L"delay-ms=100");
    MakeWindow();
    FBrowser->SetDefaultURL(L"https://example.com/");
    ASSERT_TRUE(FBrowser->CreateBrowser(FHost->Handle(), true));
    ASSERT_EQ(FFake.PendingRequests(), 1);

    if (c.FreeBrowser)
        FreeBrowser();
    if (c.FreeHost)
    {
        FRoot.FreeComponent(FHost);
        FHost = nullptr;
    }
    ASSERT_TRUE(PumpMessagesUntil([&] { return FFake.PendingRequests() == 0; }));
    PumpMessagesFor(200);

    // In the case where the host alone goes, the browser lives on and its request fails, yet that
    // too must pass without an error event.
    EXPECT_TRUE(FEvents.empty()) << testing::PrintToString(FEvents);
    EXPECT_EQ(FFake.CountRecord(L"navigate "), 0);
    EXPECT_EQ(FFake.CountRecord(L"add "), 0);
    if (!c.FreeHost)
    {
        // The runtime handed the controller over to nobody: it must not live on.
        EXPECT_EQ(FFake.CountRecord(L"close " + FParentText), 1) << testing::PrintToString(FFake.Record());
        EXPECT_EQ(FHost->Browser(), nullptr);
    }
    else
    {
        // 0x80004004 is E_ABORT: the window meant to hold the view went first, so the request
        // ended without a controller and there is nothing to close.
        EXPECT_EQ(FFake.CountRecord(L"controller-done " + FParentText + L" hr=0x80004004"), 1)
            << testing::PrintToString(FFake.Record());
    }
    // Still there just in the case that frees the host alone; FreeBrowser has set the pointer to
    // null in the others.
    if (FBrowser)
    {
        EXPECT_FALSE(FBrowser->Initialized());
    }

    ReleaseEverything();
    EXPECT_EQ(FFake.LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Destruction, BrowserGoneWhilePending,
                         ::testing::Values(PendingCase{"Browser", true, false},
                                           PendingCase{"BrowserAndHost", true, true},
                                           PendingCase{"HostOnly", false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The earlier step of the same situation: with an environment of its own, the browser goes before
// it has asked for a controller at all.
TEST_F(BrowserTest, AnOwnEnvironmentArrivingAfterItsBrowserWentReachesNothing)
{
    StartLoader(L"delay-ms=100");
    MakeWindow();
    FBrowser->SetDefaultURL(L"https://example.com/");
    ASSERT_TRUE(FBrowser->CreateBrowser(FHost->Handle(), false));
    ASSERT_EQ(FFake.PendingRequests(), 1);

    FreeBrowser();
    ASSERT_TRUE(PumpMessagesUntil([&] { return FFake.PendingRequests() == 0; }));
    PumpMessagesFor(200);

    EXPECT_TRUE(FEvents.empty()) << testing::PrintToString(FEvents);
    // The browser's own environment was requested after the loader's, so the request was really
    // under way when the browser went.
    EXPECT_EQ(FFake.CountRecord(L"environment "), 2) << testing::PrintToString(FFake.Record());
    // The environment's arrival would be the moment to ask for a controller; with the browser gone
    // the chain has to end there.
    EXPECT_EQ(FFake.CountRecord(L"controller "), 0) << "the freed browser went on to ask for a view";
    ReleaseEverything();
    EXPECT_EQ(FFake.LiveObjects(), 0);
}

struct FreedByHandlerCase
{
    const char* Name;
    // The event whose handler frees the browser, as it appears in FEvents.
    const wchar_t* Event;
};

void PrintTo(const FreedByHandlerCase& c, std::ostream* os)
{
    *os << c.Name;
}

class BrowserFreedByItsHandler : public BrowserTest, public ::testing::WithParamInterface<FreedByHandlerCase>
{
protected:
    // What the handler that frees the browser records first.
    std::wstring FFreeingEvent;
};

// The browser's events come from the web view and from the controller, each
// through the one object the runtime holds: whichever frees the browser, what
// the runtime does next reaches nothing of it.
TEST_P(BrowserFreedByItsHandler, HearsNothingMoreAndLetsGoOfEverything)
{
    const FreedByHandlerCase& c = GetParam();
    StartLoader(L"frames=1");
    MakeWindow();
    const std::wstring event = c.Event;
    // Kept in the fixture so that the handler below needs to capture nothing but the fixture's
    // pointer.
    FFreeingEvent = event;
    // The word is logged before the browser goes, and nothing follows FreeBrowser: the handler
    // being run belongs to the browser it frees. The signature suits the three events tested, so
    // one handler serves them.
    auto freeing = [this](vcl::TObject*) {
        FEvents.push_back(FFreeingEvent);
        FreeBrowser();
    };
    if (event == L"got-focus")
    {
        // No page: the focus is the only thing that comes after the creation.
        FBrowser->OnGotFocus = freeing;
        // MoveFocus needs a controller, so it waits for the creation to finish; the focus event it
        // causes then frees the browser.
        FBrowser->OnAfterCreated = [this](vcl::TObject*) {
            FEvents.push_back(L"after-created");
            FBrowser->MoveFocus();
        };
    }
    else
    {
        // A page supplies the title event, and gives the runtime more to report afterwards: a
        // frame and the document completing.
        FBrowser->SetDefaultURL(L"https://example.com/");
        (event == L"title" ? FBrowser->OnDocumentTitleChanged : FBrowser->OnAfterCreated) = freeing;
    }
    FFake.ClearRecord();

    ASSERT_TRUE(FBrowser->CreateBrowser(FHost->Handle(), true));
    // Here the title is logged as the bare word "title", so the count matches the case's own word
    // and not a title's text.
    ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(event) == 1; }))
        << testing::PrintToString(FEvents);
    PumpMessagesFor(200);

    // Nothing was logged after the handler freed the browser, although the runtime had time to go
    // on with the page.
    EXPECT_EQ(FEvents.back(), event) << testing::PrintToString(FEvents);
    EXPECT_EQ(CountEvents(L"navigation") + CountEvents(L"frame"), 0) << testing::PrintToString(FEvents);
    // Exactly one: the view must be closed although its browser went in the middle of one of its
    // events, and not closed again when the handler returns.
    EXPECT_EQ(FFake.CountRecord(L"close " + FParentText), 1) << testing::PrintToString(FFake.Record());
    if (event == L"after-created")
    {
        EXPECT_EQ(FFake.CountRecord(L"navigate "), 0) << "navigated for a browser freed by OnAfterCreated";
    }
    ReleaseEverything();
    EXPECT_EQ(FFake.LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Destruction, BrowserFreedByItsHandler,
                         ::testing::Values(FreedByHandlerCase{"AfterCreated", L"after-created"},
                                           FreedByHandlerCase{"DocumentTitleChanged", L"title"},
                                           FreedByHandlerCase{"GotFocus", L"got-focus"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BrowserTest, FreedBrowserRemovesItsRegistrationsThenClosesItsView)
{
    StartLoader(L"");
    MakeWindow();
    ASSERT_TRUE(CreateAndWait());
    // Leaves just what freeing the browser writes, so the first "remove" and "close" lines found
    // are the ones under test.
    FFake.ClearRecord();

    FreeBrowser();

    const auto record = Lines(FFake.Record());
    const int close = LineOf(record, L"close " + FParentText);
    EXPECT_GE(close, 0) << testing::PrintToString(FFake.Record());
    // The order among the removals is left open; what counts is that all seven are there and come
    // before the close.
    for (const wchar_t* event : BrowserEvents)
    {
        const int removed = LineOf(record, L"remove " + std::wstring(event) + L" " + FParentText);
        EXPECT_GE(removed, 0) << testing::PrintToString(std::wstring(event));
        EXPECT_LT(removed, close) << testing::PrintToString(std::wstring(event));
    }
    EXPECT_EQ(FHost->Browser(), nullptr) << "the host still refers to the freed browser";
    // Sizing, moving and focusing are what the host passes on to its browser. With its reference
    // cleared, they must find nobody to pass them to.
    FHost->UpdateSize();
    FFrame->SetBounds(40, 40, 300, 200);
    SetFocus(FHost->Handle());
    PumpMessagesFor(50);

    ReleaseEverything();
    EXPECT_EQ(FFake.LiveObjects(), 0);
}

// The system destroys the host's window with the window above it, as it
// does with a frame and every window inside it: the browser, not freed,
// ends then, while the host window still exists.
class BrowserHostWindowDestroyed : public BrowserTest, public ::testing::WithParamInterface<bool>
{
};

// True has a finished view to close, false a controller request still open. The browser object
// itself survives the window in both cases.
TEST_P(BrowserHostWindowDestroyed, ClosesTheWebViewAtOnceAndNothingReachesTheBrowserAfterwards)
{
    const bool created = GetParam();
    StartLoader(created ? L"" : L"delay-ms=100");
    MakeWindow();
    FBrowser->SetDefaultURL(L"https://example.com/");
    // Saved beforehand: the value is still needed to address the double and to try another
    // creation once the window is destroyed.
    const HWND host = FHost->Handle();
    if (created)
        ASSERT_TRUE(CreateAndWait());
    else
        ASSERT_TRUE(FBrowser->CreateBrowser(host, true));
    FFake.ClearRecord();
    FEvents.clear();

    // DestroyWindow takes the child windows along before it returns, so the checks that follow
    // without pumping show what the browser did during the destruction itself.
    DestroyWindow(FFrame->Handle());
    ASSERT_FALSE(IsWindow(host));
    EXPECT_EQ(FFake.CountRecord(L"close " + FParentText), created ? 1 : 0)
        << testing::PrintToString(FFake.Record());
    // One removal for each entry in BrowserEvents; a browser still waiting for its controller had
    // registered nothing yet.
    EXPECT_EQ(FFake.CountRecord(L"remove "), created ? 7 : 0);
    EXPECT_FALSE(FBrowser->Initialized());

    ASSERT_TRUE(PumpMessagesUntil([&] { return FFake.PendingRequests() == 0; }));
    // The double no longer knows a view on this window, so there is nothing left that could raise
    // an event.
    EXPECT_FALSE(FFake.SetDocumentTitle(host, L"late"));
    PumpMessagesFor(200);
    EXPECT_TRUE(FEvents.empty()) << testing::PrintToString(FEvents);
    EXPECT_EQ(FFake.CountRecord(L"add "), 0);
    EXPECT_EQ(FFake.CountRecord(L"navigate "), 0);
    EXPECT_FALSE(FBrowser->CreateBrowser(host, true)) << "a browser whose window went made a web view again";

    FreeBrowser();
    // Freeing the browser comes second here. The view it had was closed with the window, so the
    // count must stay as it was.
    EXPECT_EQ(FFake.CountRecord(L"close "), created ? 1 : 0) << "closed twice";
    ReleaseEverything();
    EXPECT_EQ(FFake.LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Destruction, BrowserHostWindowDestroyed, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "Created" : "BeingCreated");
});

// Two duties of the host: handing the focus it receives on to the page, and telling the view
// whether it can be seen.
TEST_F(BrowserTest, HostHandsOnFocusAndStopsRenderingWhileNotShown)
{
    StartLoader(L"");
    MakeWindow();
    const HWND parent = FHost->Handle();
    ASSERT_TRUE(CreateAndWait());
    EXPECT_EQ(FFake.IsVisible(parent), 1);

    // The focus is put elsewhere first, so that giving it to the host is a real change and sends
    // it WM_SETFOCUS.
    SetFocus(FFrame->Handle());
    FFake.ClearRecord();
    SetFocus(parent);
    PumpMessagesFor(50);
    // Reason 0 is the programmatic one of the WebView2 enumeration, as opposed to moving in by
    // tabbing.
    EXPECT_EQ(FFake.CountRecord(L"focus " + FParentText + L" reason=0"), 1)
        << testing::PrintToString(FFake.Record());

    struct Step
    {
        const char* What;
        std::function<void()> Do;
        int Visible;
    };
    // The steps come in pairs, each undoing the one before, so every step is a change from 1 to 0
    // or back. Both the host's own state and that of the window above it must count.
    const Step steps[] = {
        {"host hidden", [&] { FHost->SetVisible(false); }, 0},
        {"host shown", [&] { FHost->SetVisible(true); }, 1},
        {"window minimised", [&] { ShowWindow(FFrame->Handle(), SW_MINIMIZE); }, 0},
        {"window restored", [&] { ShowWindow(FFrame->Handle(), SW_RESTORE); }, 1},
        {"window hidden", [&] { ShowWindow(FFrame->Handle(), SW_HIDE); }, 0},
        {"window shown", [&] { ShowWindow(FFrame->Handle(), SW_SHOW); }, 1},
    };
    for (const Step& step : steps)
    {
        step.Do();
        PumpMessagesFor(50);
        EXPECT_EQ(FFake.IsVisible(parent), step.Visible) << step.What;
    }
}

// ---------------------------------------------------------------------------
// The web view made again after its browser process ended

// Ends the browser process under a created browser and has the loader renew
// its environment, as the program does when it hears of the end.
constexpr wchar_t StartPage[] = L"https://example.com/start";

// Adds what a recreation needs: a browser on a page, the end of its process and the renewal of the
// loader's environment. Tests then call RecreateBrowser themselves and compare environments,
// addresses and events.
class BrowserRecreation : public BrowserTest
{
protected:
    // Returns as soon as the view exists; the first navigation may still be under way, and tests
    // that need it completed wait for it.
    void CreateOnAPage(const std::wstring& script)
    {
        StartLoader(script);
        MakeWindow();
        FBrowser->SetDefaultURL(StartPage);
        FBrowser->OnProcessFailed = [this](vcl::TObject*, ICoreWebView2*,
                                           ICoreWebView2ProcessFailedEventArgs*) {
            FEvents.push_back(L"process-failed");
        };
        FBrowser->OnNavigationCompleted = [this](vcl::TObject*, ICoreWebView2* WebView,
                                                 ICoreWebView2NavigationCompletedEventArgs*) {
            FEvents.push_back(L"navigation");
            // The pointer holds a reference, so a test that checks for live objects has to reset
            // it first.
            FPage = WebView;
        };
        ASSERT_TRUE(CreateAndWait());
    }

    // Waits for the browser to hear of the end before renewing. It does not wait for the new
    // environment, so what a test does next happens while the renewal is still open.
    void EndTheBrowserProcessAndRenew()
    {
        ASSERT_TRUE(FFake.FailBrowserProcess());
        ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"process-failed") == 1; }));
        ASSERT_TRUE(FLoader->RenewEnvironment());
    }

    // The last address the double was told to navigate the host's view to.
    std::wstring LastNavigation() const
    {
        // Includes the host window's text and the space after it, so cutting it off leaves exactly
        // the address. Without such a line the result is empty.
        const std::wstring prefix = L"navigate " + FParentText + L" ";
        const std::wstring line = FFake.LastRecord(prefix);
        return line.empty() ? L"" : line.substr(prefix.size());
    }

    // The web view of the last top-level navigation, for the host's own calls.
    Microsoft::WRL::ComPtr<ICoreWebView2> FPage;

    // The renewal alone is not enough: its arrival can set off a controller request by a waiting
    // browser, so the open requests have to be gone as well.
    bool Settled()
    {
        return PumpMessagesUntil(
            [&] { return !FLoader->RenewingEnvironment() && FFake.PendingRequests() == 0; });
    }
};

// Where the page had got to before the end, and where a web view made again goes.
struct AddressCase
{
    // The counts add up along the path: the default page is navigation 1, the link 2, and either
    // step of ThenWhat 3. BackOnTheDefaultURLAfterALink thus has 3 before the end and expects the
    // start page again.
    const char* Name;
    const wchar_t* Script;
    int NavigationsBefore; // top-level navigations completed before the end
    bool FollowLink;
    enum
    {
        Nothing,
        RenderProcessEnds, // the error page: a navigation that failed, at the same address
        BackToTheDefaultURL,
    } ThenWhat;
    const wchar_t* Expected;
};

void PrintTo(const AddressCase& c, std::ostream* os)
{
    *os << c.Name;
}

class BrowserRecreationAddress : public BrowserRecreation, public ::testing::WithParamInterface<AddressCase>
{
};

TEST_P(BrowserRecreationAddress, TheNewWebViewInTheNewProcessGoesBackToTheLastCompletedNavigation)
{
    const AddressCase& c = GetParam();
    // The link's target comes first and the case's own entries follow after the semicolon; an
    // empty case script leaves just the link.
    CreateOnAPage(std::wstring(L"link=https://example.org/followed;") + c.Script);
    const HWND parent = FHost->Handle();
    if (c.NavigationsBefore > 0)
    {
        ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"navigation") == 1; }));
    }
    if (c.FollowLink)
    {
        ASSERT_TRUE(FFake.FollowLink(parent));
        ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"navigation") == 2; }));
    }
    if (c.ThenWhat == AddressCase::RenderProcessEnds)
    {
        ASSERT_TRUE(FFake.FailRenderProcess(parent));
    }
    if (c.ThenWhat == AddressCase::BackToTheDefaultURL)
    {
        // Goes through the web view and past the browser, which therefore has to learn the address
        // from the completed navigation. Returning to DefaultURL must replace the remembered link.
        ASSERT_EQ(FPage->Navigate(StartPage), S_OK);
    }
    if (c.ThenWhat != AddressCase::Nothing)
    {
        ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"navigation") == 3; }));
    }
    // Confirms the starting point before the process ends. For NoNavigationCompleted the 300 ms
    // delay must still be holding the first page back, so the count is 0.
    ASSERT_EQ(CountEvents(L"navigation"), c.NavigationsBefore) << testing::PrintToString(FEvents);
    EndTheBrowserProcessAndRenew();
    FEvents.clear();

    // The renewal is still open here, so true means accepted and waiting. The browser must already
    // have let go of the old view and environment, as the next lines check.
    EXPECT_TRUE(FBrowser->RecreateBrowser());
    EXPECT_FALSE(FBrowser->Initialized());
    EXPECT_EQ(FBrowser->CoreWebView2Environment(), nullptr) << "on an environment before it exists";
    EXPECT_TRUE(FEvents.empty()) << "called back from inside RecreateBrowser";
    // The ended view goes: closed, its events no longer the browser's.
    EXPECT_EQ(FFake.CountRecord(L"close " + FParentText), 1) << testing::PrintToString(FFake.Record());
    // Title and completion are both awaited because either may come last; FEvents was cleared, so
    // 1 means the new view's.
    ASSERT_TRUE(PumpMessagesUntil([&] {
        return CountEvents(L"title:") == 1 && CountEvents(L"navigation") == 1;
    })) << testing::PrintToString(FEvents);

    EXPECT_EQ(FEvents.front(), L"after-created");
    EXPECT_TRUE(FBrowser->Initialized());
    EXPECT_EQ(FBrowser->CoreWebView2Environment(), FLoader->CoreWebView2Environment());
    // The second environment in the second process: the new view must not have been asked for on
    // the one that ended.
    EXPECT_EQ(FFake.CountRecord(L"controller " + FParentText + L" environment=2 process=2"), 1)
        << testing::PrintToString(FFake.Record());
    EXPECT_EQ(LastNavigation(), c.Expected);
    // With no title in the script, the double names the page after its address, so the title
    // confirms that this page was really loaded.
    EXPECT_EQ(CountEvents(std::wstring(L"title:Test double: ") + c.Expected), 1)
        << testing::PrintToString(FEvents);
    EXPECT_TRUE(SameRect(FBoundsAtAfterCreated, FHost->ClientRect()));
    // Held since the last navigation; kept any longer, it would leave an object alive and fail the
    // final count.
    FPage.Reset();
    ReleaseEverything();
    EXPECT_EQ(FFake.LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Recreation, BrowserRecreationAddress,
    // The first page takes a while, so the end comes before it completes.
    ::testing::Values(AddressCase{"NoNavigationCompleted", L"delay-ms=300", 0, false, AddressCase::Nothing,
                                  StartPage},
                      AddressCase{"OnTheDefaultURL", L"", 1, false, AddressCase::Nothing, StartPage},
                      AddressCase{"OnAPageReachedByALink", L"", 2, true, AddressCase::Nothing,
                                  L"https://example.org/followed"},
                      AddressCase{"OnTheErrorPageOfItsRenderProcess", L"", 3, true,
                                  AddressCase::RenderProcessEnds, L"https://example.org/followed"},
                      AddressCase{"BackOnTheDefaultURLAfterALink", L"", 3, true,
                                  AddressCase::BackToTheDefaultURL, StartPage}),
    [](const auto& info) { return std::string(info.param.Name); });

// The host is hidden once, before the end, and not touched again. The browser has to remember that
// and tell the new view itself.
TEST_F(BrowserRecreation, TheNewWebViewIsToldWhatItsHostLastToldTheOneBefore)
{
    CreateOnAPage(L"");
    FHost->SetVisible(false);
    ASSERT_EQ(FFake.IsVisible(FHost->Handle()), 0);
    EndTheBrowserProcessAndRenew();
    ASSERT_TRUE(FBrowser->RecreateBrowser());
    // FEvents still holds the first creation, so the second one brings the count to 2.
    ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"after-created") == 2; }));
    EXPECT_EQ(FFake.IsVisible(FHost->Handle()), 0) << "a view made again for a hidden host renders";
}

// Walks through the states in which RecreateBrowser must refuse: nothing created, creation under
// way, and an environment of the browser's own, whether its creation succeeded or failed.
TEST_F(BrowserRecreation, NothingIsMadeAgainWithoutAWebViewOnTheSharedEnvironment)
{
    StartLoader(L"delay-ms=100");
    MakeWindow();
    EXPECT_FALSE(FBrowser->RecreateBrowser()) << "before CreateBrowser";
    ASSERT_TRUE(FBrowser->CreateBrowser(FHost->Handle(), true));
    EXPECT_FALSE(FBrowser->RecreateBrowser()) << "while the web view is being made";
    ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"after-created") == 1; }));
    // Puts a fresh browser on the same host, since one that has been created cannot be created
    // again. FEvents is kept, so the counts go on rising from one browser to the next.
    const auto another = [this] {
        FreeBrowser();
        FBrowser = vcl::Create<wv::TWVBrowser>(FRoot);
        FHost->SetBrowser(FBrowser);
        BindEvents();
    };

    another();
    ASSERT_TRUE(FBrowser->CreateBrowser(FHost->Handle(), false));
    ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"after-created") == 2; }));
    EXPECT_FALSE(FBrowser->RecreateBrowser()) << "on an environment of its own";

    // Set for the third browser, after the second has been created, so that just this creation
    // fails.
    FFake.SetScript(L"controller=fail-late:0x80004005");
    another();
    ASSERT_TRUE(FBrowser->CreateBrowser(FHost->Handle(), false));
    ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"error") == 1; }));
    EXPECT_FALSE(FBrowser->RecreateBrowser()) << "after a failed creation on an environment of its own";
    // One request for each of the three CreateBrowser calls; a fourth would mean that a refused
    // RecreateBrowser had asked all the same.
    EXPECT_EQ(FFake.CountRecord(L"controller "), 3) << testing::PrintToString(FFake.Record());
}

// The end came while the web view was still being made: the runtime fails
// the creation, the browser keeps which environment it had asked, and the
// view is made on the new one, going to DefaultURL.
TEST_F(BrowserRecreation, ACreationTheEndCutShortIsMadeAgainOnTheNewEnvironment)
{
    StartLoader(L"delay-ms=200");
    MakeWindow();
    FBrowser->SetDefaultURL(StartPage);
    ASSERT_TRUE(FBrowser->CreateBrowser(FHost->Handle(), true));
    // Kept just to compare the address later; no reference is taken and nothing is called through
    // it.
    ICoreWebView2Environment* const asked = FLoader->CoreWebView2Environment();
    ASSERT_TRUE(FFake.FailBrowserProcess());
    ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"error") == 1; }));
    EXPECT_EQ(FErrorCode, HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    // This is how the browser can tell, after a failed creation, that it had been on the loader's
    // environment and may be made again.
    EXPECT_EQ(FBrowser->CoreWebView2Environment(), asked) << "forgot which environment it asked";

    ASSERT_TRUE(FLoader->RenewEnvironment());
    EXPECT_TRUE(FBrowser->RecreateBrowser());
    EXPECT_EQ(FBrowser->CoreWebView2Environment(), nullptr) << "on an environment before it exists";
    ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"navigation") == 1; }))
        << testing::PrintToString(FEvents);
    // The list runs from the start of the test: the error of the creation cut short, then one
    // complete creation with its page and nothing in between.
    EXPECT_EQ(FEvents,
              (std::vector<std::wstring>{L"error", L"after-created",
                                         L"title:Test double: " + std::wstring(StartPage), L"navigation"}));
    EXPECT_EQ(FFake.CountRecord(L"controller " + FParentText + L" environment=2 process=2"), 1)
        << testing::PrintToString(FFake.Record());
    EXPECT_EQ(LastNavigation(), StartPage);
    ReleaseEverything();
    EXPECT_EQ(FFake.LiveObjects(), 0);
}

// Made again before the ended view's word of its end has arrived: that word,
// and any other late call of the ended view, reaches nothing of the browser.
TEST_F(BrowserRecreation, TheEndedViewsLateCallsReachNothingOnceTheViewIsMadeAgain)
{
    CreateOnAPage(L"");
    ASSERT_TRUE(FFake.FailBrowserProcess());
    // Renewed without waiting for the browser's process-failed event, so that the report is still
    // on its way when the view is replaced.
    ASSERT_TRUE(FLoader->RenewEnvironment());
    ASSERT_TRUE(FBrowser->RecreateBrowser());
    FEvents.clear();
    ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"navigation") == 1; }))
        << testing::PrintToString(FEvents);
    ASSERT_TRUE(Settled());
    // The double did raise the event; that FEvents has none of it is therefore the browser's doing
    // and not a lack of events.
    EXPECT_EQ(FFake.CountRecord(L"process-failed " + FParentText), 1) << "the word of the end never came";
    EXPECT_EQ(CountEvents(L"process-failed"), 0) << testing::PrintToString(FEvents);
    EXPECT_EQ(FEvents.front(), L"after-created");
}

// A frame of the next page completing first says nothing of where the page
// is: only a top-level navigation that completed is an address to go back to.
TEST_F(BrowserRecreation, AFrameThatCompletesWhileTheNextPageLoadsIsNoAddressToGoBackTo)
{
    // Waits for the start page to complete, which makes it the address to return to and fills
    // FPage for the navigation below.
    CreateOnAPage(L"");
    ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"navigation") == 1; }));
    // The end comes right after the frame, before the next page's own completion.
    FBrowser->OnFrameNavigationCompleted = [this](vcl::TObject*, ICoreWebView2*,
                                                  ICoreWebView2NavigationCompletedEventArgs*) {
        FEvents.push_back(L"frame");
        // Ending the process from inside the frame's event keeps the next page's own completion
        // from slipping in between.
        EXPECT_TRUE(FFake.FailBrowserProcess());
    };
    ASSERT_EQ(FPage->Navigate(L"https://example.org/next"), S_OK);
    ASSERT_TRUE(FFake.CompleteFrameNavigation(FHost->Handle()));
    ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"process-failed") == 1; }))
        << testing::PrintToString(FEvents);
    // The frame was reported and the document was not. Without both, the situation under test did
    // not arise.
    EXPECT_EQ(CountEvents(L"frame"), 1);
    EXPECT_EQ(CountEvents(L"navigation"), 1) << "the next page completed before the end";
    ASSERT_TRUE(FLoader->RenewEnvironment());
    ASSERT_TRUE(FBrowser->RecreateBrowser());
    ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"navigation") == 2; }));
    // The start page was the last document to complete, so the browser goes there and not to the
    // page whose frame was reported.
    EXPECT_EQ(LastNavigation(), StartPage);
    FPage.Reset();
}

// New while the program recovers: the browser waits for the renewal, and a
// renewal that fails ends it without a word of its own.
struct WaitCase
{
    const char* Name;
    const wchar_t* Script;
    // Decides which half of the checks applies: a full creation on the new environment, or a
    // browser that ends without an event.
    bool Renewed;
};

void PrintTo(const WaitCase& c, std::ostream* os)
{
    *os << c.Name;
}

class BrowserWaitingForRenewal : public BrowserRecreation, public ::testing::WithParamInterface<WaitCase>
{
};

TEST_P(BrowserWaitingForRenewal, CreatesOnTheNewEnvironmentOrEndsQuietly)
{
    const WaitCase& c = GetParam();
    StartLoader(c.Script);
    // The process ends and the renewal begins before there is a browser, so this one has never had
    // a view or heard of the end.
    ASSERT_TRUE(FFake.FailBrowserProcess());
    ASSERT_TRUE(FLoader->RenewEnvironment());
    MakeWindow();
    FBrowser->SetDefaultURL(StartPage);

    // Unlike the first start of the loader, when a pending environment means refusal, a renewal
    // under way makes the browser wait and answer true.
    EXPECT_TRUE(FBrowser->CreateBrowser(FHost->Handle(), true));
    EXPECT_EQ(FFake.CountRecord(L"controller "), 0) << "asked the ended environment";
    EXPECT_EQ(FBrowser->CoreWebView2Environment(), nullptr);
    ASSERT_TRUE(Settled());
    if (c.Renewed)
    {
        ASSERT_TRUE(PumpMessagesUntil([&] { return CountEvents(L"navigation") == 1; }));
        EXPECT_EQ(FEvents.front(), L"after-created");
        EXPECT_EQ(FFake.CountRecord(L"controller " + FParentText + L" environment=2 process=2"), 1)
            << testing::PrintToString(FFake.Record());
        EXPECT_EQ(LastNavigation(), StartPage);
    }
    else
    {
        // No error event either: the browser asked the runtime for nothing, so it has no failure
        // of its own to report.
        EXPECT_TRUE(FEvents.empty()) << testing::PrintToString(FEvents);
        EXPECT_EQ(FFake.CountRecord(L"controller "), 0);
        EXPECT_FALSE(FBrowser->Initialized());
        EXPECT_FALSE(FBrowser->CreateBrowser(FHost->Handle(), true)) << "a browser that ended started again";
        EXPECT_FALSE(FBrowser->RecreateBrowser()) << "made again, though it asked no environment";
    }
    ReleaseEverything();
    EXPECT_EQ(FFake.LiveObjects(), 0);
}

// "environment-2" concerns the second environment, the renewed one. The first still succeeds, so
// StartLoader works in both cases.
INSTANTIATE_TEST_SUITE_P(Recreation, BrowserWaitingForRenewal,
                         ::testing::Values(WaitCase{"Renewed", L"", true},
                                           WaitCase{"RenewalFailed", L"environment-2=fail-late:0x80004005",
                                                    false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BrowserRecreation, ABrowserFreedWhileWaitingForTheRenewalIsForgotten)
{
    StartLoader(L"");
    ASSERT_TRUE(FFake.FailBrowserProcess());
    ASSERT_TRUE(FLoader->RenewEnvironment());
    MakeWindow();
    ASSERT_TRUE(FBrowser->CreateBrowser(FHost->Handle(), true));
    // Freed between its request and the renewal's end, so the loader must not call on it when the
    // new environment arrives.
    FreeBrowser();
    ASSERT_TRUE(Settled());
    // Checked after the renewal has settled: by then a browser still on the loader's list would
    // have asked for its controller.
    EXPECT_EQ(FFake.CountRecord(L"controller "), 0) << testing::PrintToString(FFake.Record());
    EXPECT_TRUE(FEvents.empty());
    ReleaseEverything();
    EXPECT_EQ(FFake.LiveObjects(), 0);
}

} // namespace
