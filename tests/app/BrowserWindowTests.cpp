// Browser windows: start pages, captions that follow the document title,
// creation failures, closing, moving, and the designed geometry.
#include "ModalBoxWatcher.h"
#include "ProgramFixture.h"
#include "WindowSpies.h"

namespace
{

using testing_support::PumpMessagesFor;
using testing_support::PumpMessagesUntil;

// Drives the program's browser windows through the main form against a scripted runtime, and
// checks what shows from outside: pages navigated to, captions, message boxes, notified moves and
// bounds. Each test starts the program itself, mostly with StartProgram, whose script sets delays,
// titles or failures, then gets its windows from FirstWindow and OpenWindow. Creation, titles and
// closing finish from the message loop, so a test pumps messages before it looks. A web view must
// exist, which WaitForPage ensures, before the runtime is asked about its host.
class BrowserWindow : public ProgramTest
{
protected:
    TMDIChild* OpenWindow()
    {
        // Counted before the command, so the wait works with any number already open: with none
        // left it waits for 1, with two for 3. The new window is then taken from the front of
        // Children().
        const int before = ChildCount();
        MainForm->FileNew1Execute(nullptr);
        EXPECT_TRUE(WaitForChildren(before + 1));
        return Children().front();
    }
    TMDIChild* FirstWindow()
    {
        // Nothing is clicked here: the program opens its first window by itself as the frame
        // shows.
        EXPECT_TRUE(WaitForChildren(1));
        return Children().front();
    }
    static HWND Host(TMDIChild* child) { return child->WVWindowParent1->HandleIfAllocated(); }
    static void CloseByItsCloseBox(TMDIChild* child)
    {
        // Sent, not posted, and as the system command a click on the close box produces, so the
        // window's own close handling runs.
        SendMessageW(child->HandleIfAllocated(), WM_SYSCOMMAND, SC_CLOSE, 0);
    }
};

TEST_F(BrowserWindow, FirstWindowOpensTheFirstPageAndEveryLaterOneTheLaterPage)
{
    StartProgram();
    FirstWindow();
    OpenWindow();
    for (TMDIChild* child : Children())
        CloseByItsCloseBox(child);
    // The next window has to open with none left, which shows that the first page belongs to the
    // first window of the run and not to any window that happens to be alone.
    ASSERT_TRUE(WaitForChildren(0));
    TMDIChild* afterAllClosed = OpenWindow();
    ASSERT_TRUE(WaitForPage(afterAllClosed));
    // The result is not asserted: after a timeout the comparison below fails and prints the
    // navigations there were.
    PumpMessagesUntil([&] { return Navigations().size() == 3; });
    EXPECT_EQ(Navigations(), (std::vector<std::wstring>{FirstStartPage, LaterStartPage, LaterStartPage}));
}

TEST_F(BrowserWindow, AFailedFirstCreationShowsOneBoxKeepsTheWindowAndTheNextOpensTheLaterPage)
{
    // Watching starts before the program does, so a box during startup is counted too.
    testing_support::ModalBoxWatcher boxes;
    StartProgram(L"controller=fail-late:0x80004005");
    TMDIChild* failed = FirstWindow();
    ASSERT_TRUE(PumpMessagesUntil([&] { return boxes.Count() == 1; }));
    // The wait above ends at the first box; these 300 ms give a second one time to appear before
    // the boxes are read.
    PumpMessagesFor(300);
    const auto seen = boxes.Boxes();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Caption, vcl::Application->Title());
    EXPECT_FALSE(seen[0].HasIcon);
    EXPECT_NE(seen[0].Text.find(L"0x80004005"), std::wstring::npos) << seen[0].Text;
    EXPECT_TRUE(IsWindow(failed->HandleIfAllocated()));
    EXPECT_EQ(failed->Caption(), L"Velta de Zafirel");

    // Clears the scripted failure, so that the next window gets its web view.
    Runtime.SetScript(L"");
    OpenWindow();
    CloseByItsCloseBox(failed);
    ASSERT_TRUE(WaitForChildren(1));
    PumpMessagesUntil([&] { return Navigations().size() == 1; });
    // The only navigation is to the later page: the failed window has used up the first one
    // without ever navigating.
    EXPECT_EQ(Navigations(), std::vector<std::wstring>{LaterStartPage});
}

// A browser window whose window cannot be made is told of once, in the plain
// box: from the message loop once the frame is on the screen, not inside the
// click; at once while the frame is still coming up, before it shows.
TEST_F(BrowserWindow, AWindowThatCannotBeMadeIsToldFromTheLoopOnceTheFrameIsUp)
{
    testing_support::ModalBoxWatcher boxes;
    StartProgram();
    FirstWindow();
    // Installed once the first window exists, so only the window asked for next is refused.
    testing_support::WindowCreationRefusal refusal(L"TMDIChild");
    ASSERT_TRUE(refusal.Installed());

    MainForm->FileNew1Execute(nullptr);
    EXPECT_EQ(boxes.Count(), 0u) << "a box inside the click";
    ASSERT_TRUE(PumpMessagesUntil([&] { return boxes.Count() == 1; }));
    const auto seen = boxes.Boxes();
    EXPECT_NE(seen[0].Text.find(L"could not create a window of class TMDIChild"), std::wstring::npos)
        << seen[0].Text;
    EXPECT_EQ(seen[0].Caption, vcl::Application->Title());
    EXPECT_FALSE(seen[0].HasIcon);
    EXPECT_EQ(ChildCount(), 1);
    // One refusal means creation was tried once and not repeated.
    EXPECT_EQ(refusal.Refused(), 1);
}

TEST_F(BrowserWindow, AFirstWindowThatCannotBeMadeWhileTheFrameComesUpIsToldBeforeItShows)
{
    testing_support::ModalBoxWatcher boxes;
    // Started in steps, so that the refusal can be put in place after the frame is made and before
    // its showing asks for the first window.
    StartUnits();
    ASSERT_TRUE(PumpMessagesUntil([] { return Loader().Initialized(); }));
    CreateFrame();
    testing_support::WindowCreationRefusal refusal(L"TMDIChild");
    ASSERT_TRUE(refusal.Installed());

    ShowFrame(); // its FormShow opens the first window
    // No messages are pumped after ShowFrame, so the box must have opened inside it.
    ASSERT_EQ(boxes.Count(), 1u) << "not told at once";
    const auto seen = boxes.Boxes();
    EXPECT_NE(seen[0].Text.find(L"could not create a window of class TMDIChild"), std::wstring::npos)
        << seen[0].Text;
    EXPECT_TRUE(seen[0].OtherWindows.empty()) << "the frame was on the screen before the box";
    EXPECT_EQ(ChildCount(), 0);
}

TEST_F(BrowserWindow, CaptionFollowsTheDocumentTitleAndFrameNavigationsButNotTopLevelCompletion)
{
    // The delay leaves time to see the designed caption before the first title arrives.
    StartProgram(L"delay-ms=200;title=First title");
    TMDIChild* child = FirstWindow();
    HWND wnd = child->HandleIfAllocated();
    EXPECT_EQ(WindowText(wnd), L"Velta de Zafirel") << "until the first title";
    ASSERT_TRUE(WaitForPage(child));
    EXPECT_EQ(WindowText(wnd), L"First title");

    struct Step
    {
        const wchar_t* action;
        const wchar_t* title; // for "title"
        const wchar_t* caption;
    };
    // The empty title must give an empty caption, not the designed one again. The frame step
    // changes no title, so "Third" stays.
    const Step steps[] = {
        {L"title", L"Second", L"Second"},
        {L"title", L"", L""},
        {L"title", L"Third", L"Third"},
        {L"frame", nullptr, L"Third"},
    };
    for (const Step& step : steps)
    {
        if (std::wstring(step.action) == L"title")
            ASSERT_TRUE(Runtime.SetDocumentTitle(Host(child), step.title));
        else
            ASSERT_TRUE(Runtime.CompleteFrameNavigation(Host(child)));
        PumpMessagesFor(250); // the event is posted, and comes with a delay
        EXPECT_EQ(WindowText(wnd), step.caption) << step.action;
    }

    // A top-level completion alone leaves the caption; a frame one catches up.
    SetWindowTextW(wnd, L"stale");
    // "stale" was put on the window directly while the document's title is still "Third", so any
    // update of the caption would show.
    ASSERT_TRUE(Runtime.CompleteNavigation(Host(child)));
    // That nothing happens can only be seen by waiting for a fixed time, here longer than the
    // script's 200 ms.
    PumpMessagesFor(300);
    EXPECT_EQ(WindowText(wnd), L"stale");
    ASSERT_TRUE(Runtime.CompleteFrameNavigation(Host(child)));
    PumpMessagesUntil([&] { return WindowText(wnd) == L"Third"; }, 2000);
    EXPECT_EQ(WindowText(wnd), L"Third");
}

TEST_F(BrowserWindow, CloseFreesTheWindowInsteadOfMinimisingIt)
{
    StartProgram();
    TMDIChild* child = FirstWindow();
    ASSERT_TRUE(WaitForPage(child));
    HWND wnd = child->HandleIfAllocated();
    // Taken while the window lives: one component fewer afterwards shows it was freed, where a
    // minimised or hidden one would still count.
    const int components = vcl::Application->ComponentCount();
    CloseByItsCloseBox(child);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !IsWindow(wnd); }));
    EXPECT_EQ(vcl::Application->ComponentCount(), components - 1);
    EXPECT_TRUE(MainForm->ToolBar2->Enabled());
    PumpMessagesUntil([&] { return Runtime.LiveObjects() <= 1; });
    // The web view is closed exactly once, though the host control also ends its browser on
    // WM_DESTROY.
    EXPECT_EQ(Runtime.CountRecord(L"close parent="), 1);
}

TEST_F(BrowserWindow, ClosedWhileItsWebViewIsBeingCreatedGoesAtOnceAndTheLateCompletionReachesNothing)
{
    testing_support::ModalBoxWatcher boxes;
    StartProgram(L"delay-ms=400");
    TMDIChild* child = FirstWindow();
    // The test means something only if the close comes before the web view does.
    ASSERT_FALSE(child->WVBrowser1->Initialized());
    HWND wnd = child->HandleIfAllocated();
    CloseByItsCloseBox(child);
    // The limit of 300 ms is below the scripted delay of 400 ms.
    ASSERT_TRUE(PumpMessagesUntil([&] { return !IsWindow(wnd); }, 300))
        << "freed at once, not after the web view";
    // Lets the late completion arrive, then allows time for a box it might cause.
    PumpMessagesUntil([&] { return Runtime.PendingRequests() == 0; });
    PumpMessagesFor(300);
    EXPECT_EQ(boxes.Count(), 0u);

    TMDIChild* next = OpenWindow();
    EXPECT_TRUE(WaitForPage(next));
}

TEST_F(BrowserWindow, MovesNotifyTheWebViewOnceItExists)
{
    StartProgram(L"delay-ms=300");
    TMDIChild* child = FirstWindow();
    HWND wnd = child->HandleIfAllocated();
    // Before the web view exists a move has nothing to tell, and must not fail.
    SetWindowPos(wnd, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(WaitForPage(child));
    // The move made before the web view existed is neither counted nor made up for later.
    const int before = Runtime.MoveNotifications(Host(child));
    EXPECT_EQ(before, 0);

    SetWindowPos(wnd, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); // WM_MOVE
    // Read without pumping, because SetWindowPos sends WM_MOVE before it returns.
    EXPECT_EQ(Runtime.MoveNotifications(Host(child)), 1);
    RECT dragged{50, 40, 700, 400};
    SendMessageW(wnd, WM_MOVING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&dragged)); // as during a drag
    // The message only proposes a rectangle and the window stays put, so WM_MOVING must notify by
    // itself: 1 becomes 2.
    EXPECT_EQ(Runtime.MoveNotifications(Host(child)), 2);
}

TEST_F(BrowserWindow, MovingTheFrameNotifiesEveryWebView)
{
    StartProgram();
    TMDIChild* first = FirstWindow();
    TMDIChild* second = OpenWindow();
    ASSERT_TRUE(WaitForPage(first));
    ASSERT_TRUE(WaitForPage(second));
    const int firstBefore = Runtime.MoveNotifications(Host(first));
    HWND frame = MainForm->HandleIfAllocated();
    ShowWindow(frame, SW_RESTORE);
    PumpMessagesFor(100);
    // Restoring may itself move the frame, so the counts to compare with are taken after it.
    const int firstRestored = Runtime.MoveNotifications(Host(first));
    const int secondRestored = Runtime.MoveNotifications(Host(second));
    EXPECT_GE(firstRestored, firstBefore);
    SetWindowPos(frame, nullptr, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(Runtime.MoveNotifications(Host(first)), firstRestored + 1);
    EXPECT_EQ(Runtime.MoveNotifications(Host(second)), secondRestored + 1);
}

// The frame's move reaches each web view through its window's host control,
// once, whether that window is minimised, behind the others or the active one.
TEST_F(BrowserWindow, AMovedFrameNotifiesEveryWebViewOnceWhateverStateItsWindowIsIn)
{
    StartProgram();
    TMDIChild* minimised = FirstWindow();
    TMDIChild* behind = OpenWindow();
    TMDIChild* active = OpenWindow();
    for (TMDIChild* child : {minimised, behind, active})
        ASSERT_TRUE(WaitForPage(child));
    SendMessageW(minimised->HandleIfAllocated(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(IsIconic(minimised->HandleIfAllocated()));
    HWND frame = MainForm->HandleIfAllocated();
    ShowWindow(frame, SW_RESTORE);
    PumpMessagesFor(100);

    // `before` holds the expected counts, one above the current ones: counts of 2, 1 and 1 are
    // stored as 3, 2 and 2.
    std::vector<int> before, after;
    for (TMDIChild* child : {minimised, behind, active})
        before.push_back(Runtime.MoveNotifications(Host(child)) + 1);
    // The target is an offset from the present place, since a fixed one might be where the frame
    // already is, and then nothing would move.
    RECT placed{};
    GetWindowRect(frame, &placed);
    SetWindowPos(frame, nullptr, placed.left + 23, placed.top + 17, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (TMDIChild* child : {minimised, behind, active})
        after.push_back(Runtime.MoveNotifications(Host(child)));
    EXPECT_EQ(after, before);
}

// The names are the layout's text, held by pointer: every window has them,
// the later ones as the first.
TEST_F(BrowserWindow, EveryWindowKeepsTheDesignedNamesAndWindowClass)
{
    StartProgram();
    FirstWindow();
    OpenWindow();
    ASSERT_EQ(Children().size(), 2u);
    for (TMDIChild* child : Children())
    {
        EXPECT_EQ(std::wstring(child->Name()), L"MDIChild");
        // The creation tests above pick the windows to refuse by this class name.
        EXPECT_EQ(testing_support::ClassOf(child->HandleIfAllocated()), L"TMDIChild");
        EXPECT_EQ(std::wstring(child->WVWindowParent1->Name()), L"WVWindowParent1");
        EXPECT_EQ(std::wstring(child->WVBrowser1->Name()), L"WVBrowser1");
    }
}

TEST_F(BrowserWindow, OpensAtTheDesignedPlaceAndSizeOverTheWindowsAlreadyThere)
{
    StartProgram();
    FirstWindow();
    OpenWindow();
    for (TMDIChild* child : Children())
    {
        HWND wnd = child->HandleIfAllocated();
        RECT window{}, client{};
        GetWindowRect(wnd, &window);
        // From screen to MDI client coordinates, in which the designed place is given; the 2
        // converts both corners of the rectangle.
        MapWindowPoints(nullptr, MainForm->ClientHandle(), reinterpret_cast<POINT*>(&window), 2);
        GetClientRect(wnd, &client);
        // The same for both windows: the later one is not cascaded away from the first.
        EXPECT_EQ(window.left, 305);
        EXPECT_EQ(window.top, 162);
        EXPECT_EQ(client.right, 661);
        EXPECT_EQ(client.bottom, 331);
        // The web view has bounds to ask for only once it exists.
        ASSERT_TRUE(WaitForPage(child));
        RECT bounds{};
        ASSERT_TRUE(Runtime.GetBounds(Host(child), bounds));
        EXPECT_EQ(bounds.right - bounds.left, 661) << "the web view fills the client area";
        EXPECT_EQ(bounds.bottom - bounds.top, 331);
    }
}

} // namespace
