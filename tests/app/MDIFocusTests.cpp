// Browser windows whose pages live in another process: the MDI keys typed into
// a page, a click into the page of a window behind the others, and the
// keyboard focus following the active window.
//
// The runtime's events are raised here through the browser component's own
// events, with arguments made as the runtime makes them, so every case of the
// key table can be given exactly; the end-to-end scenarios type the same keys
// for real.
#include "BrowserWindowsFixture.h"
#include "FormProbes.h"
#include "ModalBoxWatcher.h"
#include "uWVComObject.h"
#include "WindowSpies.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{

using testing_support::PumpMessagesUntil;

// A key as the runtime reports it to the host.
class KeyArgs final : public wv::TComObject<ICoreWebView2AcceleratorKeyPressedEventArgs>
{
public:
    // Kind and Alt are set independently of each other, so a case can report combinations that a
    // real keyboard would not give, such as a plain key-down with Alt marked as held.
    KeyArgs(COREWEBVIEW2_KEY_EVENT_KIND Kind, UINT Key, bool Alt, bool Repeat)
        : FKind(Kind), FKey(Key), FAlt(Alt), FRepeat(Repeat)
    {
    }
    // False until a handler calls put_Handled with a nonzero value, so an event that nobody
    // answers reads as left to the page. This is the result that MDIFocus::Key passes on.
    bool Handled() const { return FHandled; }

    HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* Kind) override
    {
        *Kind = FKind;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* Key) override
    {
        *Key = FKey;
        return S_OK;
    }
    // Packs the key's state as the lParam of a Windows key message does: the repeat count 1 in the
    // low bits, Alt in bit 29, "was already down" in bit 30 and "being released" in bit 31. A
    // first press without Alt gives 1, a repeat 0x40000001. A release sets the top two bits
    // together and gives 0xC0000001. The scan code is not put in here; get_PhysicalKeyStatus
    // reports it.
    HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* LParam) override
    {
        *LParam =
            static_cast<INT>(1 | (FAlt ? 1u << 29 : 0) | (FRepeat ? 1u << 30 : 0) | (Up() ? 3u << 30 : 0));
        return S_OK;
    }
    // Has to agree with get_KeyEventLParam, since a handler may read either. A release therefore
    // counts as "was down" even when FRepeat is false, just as it sets bit 30 there.
    HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* Status) override
    {
        *Status = {1, MapVirtualKeyW(FKey, MAPVK_VK_TO_VSC), FALSE, FAlt, FRepeat || Up(), Up()};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* Handled) override
    {
        *Handled = FHandled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL Handled) override
    {
        FHandled = Handled != FALSE;
        return S_OK;
    }

private:
    // Windows reports a key released with Alt held as a system key, so both release kinds count.
    bool Up() const
    {
        return FKind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP ||
               FKind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
    }

    COREWEBVIEW2_KEY_EVENT_KIND FKind;
    UINT FKey;
    bool FAlt, FRepeat;
    bool FHandled = false;
};

// Ctrl and Shift as the UI thread reads them while a key from the page waits.
class HeldModifiers
{
public:
    // Saves the thread's whole key table and changes a copy of it, so that the destructor can put
    // back exactly what was there. SetKeyboardState reaches the calling thread's table, the one
    // GetKeyState reads; the physical state that GetAsyncKeyState reads stays as it is.
    HeldModifiers(bool Ctrl, bool Shift)
    {
        GetKeyboardState(FSaved);
        BYTE state[256];
        std::copy(std::begin(FSaved), std::end(FSaved), state);
        // The high bit, 0x80, marks a key as down. The general code and the left-hand one are set
        // together, as a real press of the left key would leave them; the right-hand keys keep
        // their saved state.
        for (int key : {VK_CONTROL, VK_LCONTROL})
            state[key] = Ctrl ? 0x80 : 0;
        for (int key : {VK_SHIFT, VK_LSHIFT})
            state[key] = Shift ? 0x80 : 0;
        // Alt is up in the table even for the cases that have Alt. There it reaches the program
        // through the event's arguments alone, which keeps the two sources apart.
        for (int key : {VK_MENU, VK_LMENU})
            state[key] = 0;
        SetKeyboardState(state);
    }
    ~HeldModifiers() { SetKeyboardState(FSaved); }
    // A copy would write the same saved table back a second time, at some later moment, over
    // whatever had been set since.
    HeldModifiers(const HeldModifiers&) = delete;
    HeldModifiers& operator=(const HeldModifiers&) = delete;

private:
    BYTE FSaved[256];
};

// The helpers are public because the lambdas of the activation table further down call them
// through an MDIFocus reference, from outside the class.
class MDIFocus : public BrowserWindows
{
public:
    // Raises the key on the window's browser as the runtime would, with the
    // modifiers held; returns whether the key was kept from the page.
    static bool Key(TMDIChild* child, COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key, bool ctrl, bool shift,
                    bool alt = false, bool repeat = false)
    {
        // Lives until Key returns, so the handler sees the modifiers held, while whatever it
        // leaves to the message loop runs later, in Settle, with the old key table back. Work that
        // read Ctrl or Shift only then would miss them.
        HeldModifiers held(ctrl, shift);
        auto args = wv::MakeComObject<KeyArgs>(kind, key, alt, repeat);
        // Calls the handler directly, with no message loop in between: when it returns, the answer
        // is in the arguments, and any change to the windows so far was made inside the call. The
        // web view argument is null.
        child->WVBrowser1->OnAcceleratorKeyPressed(child->WVBrowser1, nullptr, args.Get());
        return static_cast<KeyArgs*>(args.Get())->Handled();
    }
    static bool KeyDown(TMDIChild* child, UINT key, bool ctrl, bool shift = false)
    {
        return Key(child, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, key, ctrl, shift);
    }
    static bool KeyUp(TMDIChild* child, UINT key, bool ctrl, bool shift = false)
    {
        return Key(child, COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP, key, ctrl, shift);
    }

    // The same key typed with the focus in the program's own windows: what
    // the frame's message loop makes of it.
    static void KeyOutsideThePage(UINT key, bool shift)
    {
        // TranslateMDISysAccel takes Ctrl and Shift from the thread's key state and not from the
        // message, so they must be held while it runs. Ctrl is held in every use, since without it
        // the MDI keys mean nothing.
        HeldModifiers held(true, shift);
        MSG msg{};
        msg.hwnd = Active();
        msg.message = WM_KEYDOWN;
        msg.wParam = key;
        msg.lParam = 1;
        // Fails when the key was not taken as an MDI key. A fatal assertion returns from this
        // helper alone; the test that called it runs on, which is why callers check the z-order
        // themselves.
        ASSERT_TRUE(TranslateMDISysAccel(Client(), &msg));
    }
};

// ---------------------------------------------------------------------------
// The key table

struct KeyCase
{
    // Also becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* Name;
    COREWEBVIEW2_KEY_EVENT_KIND Kind;
    UINT Key;
    bool Ctrl, Shift, Alt;
    bool Handled;
};

// Found by GoogleTest when it describes a parameter; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.Name;
}

class MDIKeyTable : public MDIFocus, public testing::WithParamInterface<KeyCase>
{
};

// Which keys are kept from the page, and that nothing but marking happens
// inside the runtime's call: a kept key acts once the loop runs again, any
// other key leaves the windows as they were.
TEST_P(MDIKeyTable, OnlyTheMDIKeysAreKeptFromThePageAndTheyActFromTheLoop)
{
    const KeyCase& c = GetParam();
    OpenWindows(3);
    const std::vector<HWND> before = ZOrder();
    TMDIChild* active = ActiveChild();
    ASSERT_NE(active, nullptr);

    // The z-order is read again before any message is pumped, so a change seen on the next line
    // can only have been made within the call. Settle then gives posted work its turn.
    EXPECT_EQ(Key(active, c.Kind, c.Key, c.Ctrl, c.Shift, c.Alt), c.Handled);
    EXPECT_EQ(ZOrder(), before) << "acted inside the runtime's call";
    ASSERT_TRUE(Settle());
    if (!c.Handled)
    {
        EXPECT_EQ(ZOrder(), before) << "a key left to the page moved the windows";
        EXPECT_EQ(ChildCount(), 3);
    }
    else
    {
        // One comparison covers both sorts of kept key: Ctrl+F6 leaves the same three handles in
        // another order, Ctrl+F4 leaves two handles where there were three.
        EXPECT_NE(ZOrder(), before) << "a kept key did nothing";
    }
}

constexpr auto Down = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
constexpr auto SysDown = COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
constexpr auto Up = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;

// Shift chooses the direction of F6 but takes F4 out of the MDI keys, so CtrlShiftF6 is kept and
// CtrlShiftF4 is not. In CtrlF6WithAltReportedOnly the event has the plain key-down kind and the
// key table says Ctrl without Alt; the Alt flag in the arguments is all that makes it the page's
// key. The last case shows that a release is kept for the sake of its press and not for its key
// and modifiers.
INSTANTIATE_TEST_SUITE_P(
    Keys, MDIKeyTable,
    testing::Values(KeyCase{"CtrlF4", Down, VK_F4, true, false, false, true},
                    KeyCase{"CtrlF6", Down, VK_F6, true, false, false, true},
                    KeyCase{"CtrlShiftF6", Down, VK_F6, true, true, false, true},
                    KeyCase{"F4Alone", Down, VK_F4, false, false, false, false},
                    KeyCase{"F6Alone", Down, VK_F6, false, false, false, false},
                    KeyCase{"ShiftF6", Down, VK_F6, false, true, false, false},
                    KeyCase{"CtrlShiftF4", Down, VK_F4, true, true, false, false},
                    KeyCase{"AltF4", SysDown, VK_F4, false, false, true, false},
                    KeyCase{"CtrlAltF4", SysDown, VK_F4, true, false, true, false},
                    KeyCase{"CtrlAltF6", SysDown, VK_F6, true, false, true, false},
                    KeyCase{"CtrlF6WithAltReportedOnly", Down, VK_F6, true, false, true, false},
                    KeyCase{"CtrlTab", Down, VK_TAB, true, false, false, false},
                    KeyCase{"CtrlC", Down, 'C', true, false, false, false},
                    KeyCase{"CtrlF", Down, 'F', true, false, false, false},
                    KeyCase{"F5", Down, VK_F5, false, false, false, false},
                    KeyCase{"Escape", Down, VK_ESCAPE, false, false, false, false},
                    KeyCase{"AltLeft", SysDown, VK_LEFT, false, false, true, false},
                    KeyCase{"CtrlF6ReleasedWithoutAPress", Up, VK_F6, true, false, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// The expected order is not written down but measured: the key is first typed outside the page,
// its result noted and undone with the other direction, and then the same key from the page must
// give that result. Four windows are used because with two, both directions would lead to the same
// window.
TEST_F(MDIFocus, CtrlF6BothWaysFromThePageMovesThroughTheWindowsAsOutsideIt)
{
    OpenWindows(4);
    for (bool shift : {false, true})
    {
        SCOPED_TRACE(shift ? "Ctrl+Shift+F6" : "Ctrl+F6");
        // Read anew in each turn, since the Ctrl+F6 turn ends one step further on and the
        // Ctrl+Shift+F6 turn starts from there.
        const std::vector<HWND> start = ZOrder();
        KeyOutsideThePage(VK_F6, shift);
        ASSERT_TRUE(Settle());
        const std::vector<HWND> outside = ZOrder();
        ASSERT_NE(outside, start) << "the key did nothing outside the page either";
        KeyOutsideThePage(VK_F6, !shift); // and back
        ASSERT_TRUE(Settle());
        ASSERT_EQ(ZOrder(), start) << "the other direction does not undo one step";

        EXPECT_TRUE(KeyDown(ActiveChild(), VK_F6, true, shift));
        // Still goes to the window that got the press: no message has been pumped since, so the
        // active window has not changed yet.
        EXPECT_TRUE(KeyUp(ActiveChild(), VK_F6, true, shift));
        ASSERT_TRUE(Settle());
        EXPECT_EQ(ZOrder(), outside);
        EXPECT_TRUE(WaitForPageFocus(ActiveChild())) << "the page of the window it went to has no focus";
    }
}

// Press and release reach different windows here, so what is remembered about a kept key cannot
// belong to the window that saw the press.
TEST_F(MDIFocus, RepeatsAndTheReleaseOfAKeptKeyAreKeptTooAndActNoFurther)
{
    OpenWindows(3);
    TMDIChild* first = ActiveChild();
    const std::vector<HWND> start = ZOrder();
    EXPECT_TRUE(KeyDown(first, VK_F6, true));
    ASSERT_TRUE(Settle());
    const std::vector<HWND> once = ZOrder();
    ASSERT_NE(once, start);

    // Held down, the key repeats into the page of the window it went to, and is released there.
    TMDIChild* next = ActiveChild();
    ASSERT_NE(next, first);
    for (int repeat = 0; repeat < 3; ++repeat)
        EXPECT_TRUE(Key(next, Down, VK_F6, true, false, false, true)) << "repeat " << repeat;
    // Ctrl is already up, so the modifiers no longer say that this is an MDI key; it is kept
    // because its press was. The identical call a few lines further down is refused, because this
    // release has ended the matter.
    EXPECT_TRUE(KeyUp(next, VK_F6, false)) << "released after Ctrl";
    ASSERT_TRUE(Settle());
    EXPECT_EQ(ZOrder(), once) << "a repeat moved on";

    // Released, it is the page's again; so is a key that was pressed before it.
    EXPECT_FALSE(KeyUp(next, VK_F6, false)) << "a second release";
    EXPECT_FALSE(Key(next, Down, VK_F6, false, false, false, true)) << "F6 held without Ctrl";
    EXPECT_FALSE(KeyUp(next, 'C', true));
}

TEST_F(MDIFocus, CtrlF4FromThePageClosesItsWindowAsTheCloseBoxDoesAndFreesIt)
{
    OpenWindows(2);
    TMDIChild* active = ActiveChild();
    // The handle, the host's text and the component count are taken before the key, because the
    // form is freed by the time they are compared and must not be asked then.
    HWND wnd = active->HandleIfAllocated();
    const std::wstring host = testing_support::HandleText(Host(active));
    const int components = vcl::Application->ComponentCount();
    EXPECT_TRUE(KeyDown(active, VK_F4, true));
    EXPECT_TRUE(IsWindow(wnd)) << "closed inside the runtime's call";
    ASSERT_TRUE(PumpMessagesUntil([&] { return !IsWindow(wnd); }));
    EXPECT_EQ(vcl::Application->ComponentCount(), components - 1) << "closed but not freed";
    EXPECT_EQ(Runtime.CountRecord(L"close parent=" + host), 1);
    EXPECT_EQ(ChildCount(), 1);
    EXPECT_TRUE(WaitForPageFocus(ActiveChild())) << "the window left has no focus in its page";
}

// ---------------------------------------------------------------------------
// A click into the page of a window behind the active one

TEST_F(MDIFocus, APageThatGetsTheFocusActivatesItsWindowAndKeepsTheFocus)
{
    OpenWindows(3);
    const std::vector<HWND> start = ZOrder();
    // The bottom window is the one furthest from being active, so bringing it to the top cannot be
    // mistaken for the order it had.
    TMDIChild* behind = ChildOf(start.back());
    ASSERT_NE(behind, nullptr);

    // The click: the page takes the focus itself; only GotFocus tells the host.
    ASSERT_TRUE(PumpMessagesUntil([&] {
        // The host's child window is the page's own. The focus is set again on each turn of the
        // loop until PageHasFocus confirms it.
        SetFocus(GetWindow(Host(behind), GW_CHILD));
        return PageHasFocus(behind);
    }));
    behind->WVBrowser1->OnGotFocus(behind->WVBrowser1);
    // No message has run since OnGotFocus, so the window that was on top must still be the active
    // one.
    EXPECT_EQ(Active(), start.front()) << "activated inside the runtime's call";
    ASSERT_TRUE(PumpMessagesUntil([&] { return Active() == behind->HandleIfAllocated(); }));
    EXPECT_EQ(ZOrder().front(), behind->HandleIfAllocated()) << "not brought to the top";
    EXPECT_EQ(Children().front(), behind) << "not first in the list of children";
    EXPECT_TRUE(WaitForPageFocus(behind));

    // The page of the active window getting the focus changes nothing.
    const std::vector<HWND> now = ZOrder();
    behind->WVBrowser1->OnGotFocus(behind->WVBrowser1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(ZOrder(), now);
}

// ---------------------------------------------------------------------------
// Focus follows activation

struct ActivationCase
{
    const char* Name;
    // Does it, and says which window should now have the focus in its page.
    std::function<TMDIChild*(MDIFocus&)> Do;
};

void PrintTo(const ActivationCase& c, std::ostream* os)
{
    *os << c.Name;
}

class FocusFollowsActivation : public MDIFocus, public testing::WithParamInterface<ActivationCase>
{
};

TEST_P(FocusFollowsActivation, TheActiveWindowsPageGetsTheKeyboardFocus)
{
    OpenWindows(3);
    // The focus somewhere that takes no keys and passes it on to no page: the toolbar.
    SetFocus(MainForm->ToolBar2->Handle());
    // Were a page focused already, the final check could pass without the program having done
    // anything.
    ASSERT_FALSE(PageHasFocus(ActiveChild()));
    TMDIChild* expected = GetParam().Do(*this);
    ASSERT_NE(expected, nullptr);
    // Activation comes first and the focus follows it, so the two are awaited in that order; a
    // timeout then tells which one is missing.
    ASSERT_TRUE(PumpMessagesUntil([&] { return Active() == expected->HandleIfAllocated(); }));
    EXPECT_TRUE(WaitForPageFocus(expected));
}

// Each lambda runs with three windows open and the focus on the toolbar. Where the outcome depends
// on the program, it asks for the active window after acting; where one particular window must
// win, it returns that one.
INSTANTIATE_TEST_SUITE_P(
    Activations, FocusFollowsActivation,
    testing::Values(ActivationCase{"ActivatedAsByItsCaption",
                                   [](MDIFocus& t) {
                                       TMDIChild* last = t.ChildOf(t.ZOrder().back());
                                       SendMessageW(t.Client(), WM_MDIACTIVATE,
                                                    reinterpret_cast<WPARAM>(last->HandleIfAllocated()), 0);
                                       return last;
                                   }},
                    ActivationCase{"CtrlF6OutsideThePage",
                                   [](MDIFocus& t) {
                                       t.KeyOutsideThePage(VK_F6, false);
                                       return t.ChildOf(t.Active());
                                   }},
                    ActivationCase{"CtrlShiftF6FromThePage",
                                   [](MDIFocus& t) {
                                       t.KeyDown(t.ChildOf(t.Active()), VK_F6, true, true);
                                       // The key press is merely marked inside the call. Without
                                       // this turn of the loop Active() would still give the old
                                       // window, and the test would wait for the wrong page.
                                       t.Settle();
                                       return t.ChildOf(t.Active());
                                   }},
                    ActivationCase{"NewWindow",
                                   [](MDIFocus&) {
                                       MainForm->ToolButton9->Click();
                                       return MDIFocus::Children().front();
                                   }},
                    ActivationCase{"ActiveWindowClosed",
                                   [](MDIFocus& t) {
                                       // The handle is kept because the form goes away with its
                                       // window; the loop then runs until that handle is dead, and
                                       // the window activated in its place is the expected one.
                                       HWND closed = t.Active();
                                       testing_support::UserCommand(t.ChildOf(closed), SC_CLOSE);
                                       PumpMessagesUntil([&] { return !IsWindow(closed); });
                                       return t.ChildOf(t.Active());
                                   }},
                    ActivationCase{"TiledAfterMinimiseAll",
                                   [](MDIFocus& t) {
                                       MainForm->ToolButton6->Click();
                                       MainForm->ToolButton2->Click();
                                       return t.ChildOf(t.Active());
                                   }},
                    ActivationCase{"Cascaded",
                                   [](MDIFocus& t) {
                                       MainForm->ToolButton8->Click();
                                       return t.ChildOf(t.Active());
                                   }},
                    ActivationCase{"RestoredFromMinimised",
                                   [](MDIFocus& t) {
                                       // Taken before minimising, because that may activate
                                       // another window. Restoring must make this very window
                                       // active again, whichever was active in between.
                                       TMDIChild* active = t.ChildOf(t.Active());
                                       testing_support::UserCommand(active, SC_MINIMIZE);
                                       testing_support::UserCommand(active, SC_RESTORE);
                                       return active;
                                   }},
                    ActivationCase{"FrameInFrontAgain",
                                   [](MDIFocus& t) {
                                       // Another program's window in front, then the frame again.
                                       HWND other = CreateWindowExW(0, L"STATIC", L"another program",
                                                                    WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                                                                    nullptr, nullptr, nullptr, nullptr);
                                       SetForegroundWindow(other);
                                       // Windows may refuse SetForegroundWindow to a program that
                                       // is not in front. SetActiveWindow works on the thread's
                                       // own windows, and this one was made by the same thread, so
                                       // the frame is deactivated either way.
                                       SetActiveWindow(other);
                                       SetForegroundWindow(MainForm->HandleIfAllocated());
                                       SetActiveWindow(MainForm->HandleIfAllocated());
                                       // Destroyed after the frame is active again; destroying the
                                       // active window would leave it to Windows to choose the
                                       // next one.
                                       DestroyWindow(other);
                                       return t.ChildOf(t.Active());
                                   }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MDIFocus, AWindowStillCreatingItsWebViewTakesTheFocusOnceItExistsIfStillActive)
{
    OpenWindows(1, L"delay-ms=400");
    MainForm->ToolButton9->Click();
    ASSERT_TRUE(WaitForChildren(2));
    TMDIChild* passed = Children().front();
    MainForm->ToolButton9->Click();
    ASSERT_TRUE(WaitForChildren(3));
    TMDIChild* newest = Children().front();
    // The delay of 400 ms must still be running, or the next check would be about a window that
    // already has a page to take the focus.
    ASSERT_FALSE(newest->WVBrowser1->Initialized());
    EXPECT_EQ(GetFocus(), Host(newest)) << "the active window's host holds the focus for its page";

    ASSERT_TRUE(WaitForPage(passed));
    ASSERT_TRUE(WaitForPage(newest));
    EXPECT_TRUE(WaitForPageFocus(newest));
    // Asked once both pages exist, so the older window has had its chance to take the focus when
    // its own web view arrived.
    EXPECT_FALSE(PageHasFocus(passed)) << "a window no longer active took the focus";
}

// ---------------------------------------------------------------------------
// A window the system destroyed while its form lives on

// The runtime may still call a browser whose window is gone: what the call
// would leave to the loop has no window to go to, and none is made for it.
TEST_F(MDIFocus, AClosedWindowsWebViewHearsOnlyItsRemovalsAndCloseAndTheNextWindowsPageTheFocusOnce)
{
    OpenWindows(3);
    TMDIChild* closed = ActiveChild();
    ASSERT_TRUE(WaitForPageFocus(closed));
    const HWND wnd = closed->HandleIfAllocated();
    const std::wstring closedHost = L" parent=" + testing_support::HandleText(Host(closed));
    // The window directly below the active one, which is expected to become active when that one
    // closes.
    TMDIChild* next = ChildOf(ZOrder()[1]);
    const std::wstring nextHost = L" parent=" + testing_support::HandleText(Host(next));
    // Drops what opening the windows recorded, so the counts below belong to the closing alone.
    Runtime.ClearRecord();

    testing_support::UserCommand(closed, SC_CLOSE);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !IsWindow(wnd); }));
    ASSERT_TRUE(WaitForPageFocus(next));
    EXPECT_EQ(Active(), next->HandleIfAllocated());

    const std::wstring record = Runtime.Record();
    std::wistringstream lines(record);
    int removals = 0, closes = 0, others = 0;
    for (std::wstring line; std::getline(lines, line);)
    {
        // Skips lines about other hosts. A line that stays adds to exactly one counter: a find at
        // position 0 means the line starts with that word, and whatever starts with neither counts
        // among the others.
        if (line.find(closedHost) == std::wstring::npos)
            continue;
        removals += line.rfind(L"remove ", 0) == 0;
        closes += line.rfind(L"close ", 0) == 0;
        others += line.rfind(L"remove ", 0) != 0 && line.rfind(L"close ", 0) != 0;
    }
    EXPECT_EQ(removals, 7) << testing::PrintToString(record);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(others, 0) << "the closed window's web view was asked more on its way out";
    EXPECT_EQ(Runtime.CountRecord(L"focus" + nextHost), 1) << testing::PrintToString(record);
}

// ---------------------------------------------------------------------------
// The end of the run

TEST_F(MDIFocus, ClosingTheFrameActivatesFocusesAndPaintsNoWindowOnTheWayOut)
{
    OpenWindows(3);
    // The page must have its focus before the record is cleared; a focus call still on its way
    // would otherwise be counted as one made while closing.
    ASSERT_TRUE(WaitForPageFocus(ActiveChild()));
    Runtime.ClearRecord();

    std::vector<testing_support::SentMessage> seen;
    {
        testing_support::SentMessageSpy spy(nullptr, {WM_MDIACTIVATE, WM_CHILDACTIVATE, WM_NCACTIVATE,
                                                      WM_SETFOCUS, WM_NCPAINT, WM_ERASEBKGND});
        ASSERT_TRUE(spy.Installed());
        StopProgram();
        // Copied out because the spy ends with this block, while the messages are judged after it.
        seen = spy.Messages();
    }

    // WM_NCACTIVATE has its active flag in wParam, and the WM_MDIACTIVATE that a child receives
    // names the window being activated in lParam; zero there means that nothing becomes active.
    // The other four messages fail the test whatever they carry.
    for (const testing_support::SentMessage& m : seen)
    {
        SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << m.Msg << " to " << m.Wnd);
        // Deactivation on the way out is no activation: only what makes a window active, or paints one.
        const bool deactivation =
            (m.Msg == WM_NCACTIVATE && !m.WParam) || (m.Msg == WM_MDIACTIVATE && !m.LParam);
        EXPECT_TRUE(deactivation) << "a window was activated, focused or painted while the frame closed";
    }
    EXPECT_EQ(Runtime.CountRecord(L"focus parent="), 0) << "a page was given the focus on the way out";
    EXPECT_EQ(Runtime.CountRecord(L"visible parent="), 0)
        << "a web view was told it is hidden on the way out";
    EXPECT_EQ(Runtime.CountRecord(L"close parent="), 3);
    // Seven removals for each of three windows, 21 in all, the same number per window as when one
    // is closed by itself. The record can still be read here because the fixture holds the double
    // apart from the units that StopProgram ends.
    EXPECT_EQ(Runtime.CountRecord(L"remove "), 3 * 7);
    EXPECT_EQ(Runtime.LiveObjects(), 0);
}

TEST_F(MDIFocus, TheRuntimesCallsForAWindowThatIsGoneMakeNoWindowAndDoNothing)
{
    testing_support::ModalBoxWatcher boxes;
    OpenWindows(2);
    TMDIChild* gone = Children().back();
    // Sent straight to the MDI client, this destroys the window without the form's own closing, so
    // the form and its browser component are still there to be called.
    SendMessageW(Client(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(gone->HandleIfAllocated()), 0);
    ASSERT_FALSE(gone->HandleAllocated());
    const std::vector<HWND> before = ZOrder();

    gone->WVBrowser1->OnGotFocus(gone->WVBrowser1);
    EXPECT_FALSE(KeyDown(gone, VK_F6, true)) << "a key was kept for a window that is gone";
    auto exited =
        wv::MakeComObject<ProcessFailedArgs>(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    gone->WVBrowser1->OnProcessFailed(gone->WVBrowser1, nullptr, exited.Get());
    // Two turns, so that something posted while the first one ran is also handled before the
    // windows and boxes are counted.
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Settle());

    EXPECT_FALSE(gone->HandleAllocated()) << "a window was made for the call";
    EXPECT_EQ(ChildCount(), 1);
    EXPECT_EQ(ZOrder(), before);
    EXPECT_EQ(boxes.Count(), 0u);
}

} // namespace
