// Browser windows whose pages live in another process: the MDI keys typed into
// a page, a click into the page of a window behind the others, the keyboard
// focus following the active window, and the end of the browser process.
//
// The runtime's events are raised here through the browser component's own
// events, with arguments made as the runtime makes them, so every case of the
// key table can be given exactly; the end-to-end scenarios type the same keys
// for real.
#include "FormProbes.h"
#include "ModalBoxWatcher.h"
#include "ProgramFixture.h"
#include "uBrowserRecovery.h"
#include "uWVComObject.h"
#include "uWVMessageQueue.h"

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
    KeyArgs(COREWEBVIEW2_KEY_EVENT_KIND Kind, UINT Key, bool Alt, bool Repeat)
        : FKind(Kind), FKey(Key), FAlt(Alt), FRepeat(Repeat)
    {
    }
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
    HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* LParam) override
    {
        *LParam =
            static_cast<INT>(1 | (FAlt ? 1u << 29 : 0) | (FRepeat ? 1u << 30 : 0) | (Up() ? 3u << 30 : 0));
        return S_OK;
    }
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

class ProcessFailedArgs final : public wv::TComObject<ICoreWebView2ProcessFailedEventArgs>
{
public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND Kind) : FKind(Kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* Kind) override
    {
        *Kind = FKind;
        return S_OK;
    }

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND FKind;
};

// Ctrl and Shift as the UI thread reads them while a key from the page waits.
class HeldModifiers
{
public:
    HeldModifiers(bool Ctrl, bool Shift)
    {
        GetKeyboardState(FSaved);
        BYTE state[256];
        std::copy(std::begin(FSaved), std::end(FSaved), state);
        for (int key : {VK_CONTROL, VK_LCONTROL})
            state[key] = Ctrl ? 0x80 : 0;
        for (int key : {VK_SHIFT, VK_LSHIFT})
            state[key] = Shift ? 0x80 : 0;
        for (int key : {VK_MENU, VK_LMENU})
            state[key] = 0;
        SetKeyboardState(state);
    }
    ~HeldModifiers() { SetKeyboardState(FSaved); }
    HeldModifiers(const HeldModifiers&) = delete;
    HeldModifiers& operator=(const HeldModifiers&) = delete;

private:
    BYTE FSaved[256];
};

class MDIFocus : public ProgramTest
{
public:
    using ProgramTest::ChildCount;
    using ProgramTest::Children;
    // The program with `count` browser windows showing their pages, the frame in front.
    void OpenWindows(int count, const std::wstring& script = L"")
    {
        StartProgram(script);
        ASSERT_TRUE(WaitForChildren(1));
        for (int open = 2; open <= count; ++open)
        {
            MainForm->ToolButton9->Click();
            ASSERT_TRUE(WaitForChildren(open));
        }
        for (TMDIChild* child : Children())
            ASSERT_TRUE(WaitForPage(child));
        HWND frame = MainForm->HandleIfAllocated();
        SetForegroundWindow(frame);
        SetActiveWindow(frame);
        ASSERT_EQ(GetActiveWindow(), frame);
    }

    static HWND Client() { return MainForm->ClientHandle(); }
    static HWND Active() { return reinterpret_cast<HWND>(SendMessageW(Client(), WM_MDIGETACTIVE, 0, 0)); }
    static TMDIChild* ActiveChild()
    {
        for (TMDIChild* child : Children())
            if (child->HandleIfAllocated() == Active())
                return child;
        return nullptr;
    }
    // The browser windows from the top of the z-order down.
    static std::vector<HWND> ZOrder()
    {
        std::vector<HWND> order;
        for (HWND w = GetWindow(Client(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
            order.push_back(w);
        return order;
    }
    static HWND Host(TMDIChild* child) { return child->WVWindowParent1->HandleIfAllocated(); }
    static TMDIChild* ChildOf(HWND wnd)
    {
        for (TMDIChild* child : Children())
            if (child->HandleIfAllocated() == wnd)
                return child;
        return nullptr;
    }
    // Whether typing now goes to this window's page: the focus is in the web view inside its host.
    static bool PageHasFocus(TMDIChild* child)
    {
        HWND focus = GetFocus();
        return focus && focus != Host(child) && IsChild(Host(child), focus);
    }
    bool WaitForPageFocus(TMDIChild* child)
    {
        return PumpMessagesUntil([child] { return PageHasFocus(child); }, 3000);
    }

    // Raises the key on the window's browser as the runtime would, with the
    // modifiers held; returns whether the key was kept from the page.
    static bool Key(TMDIChild* child, COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key, bool ctrl, bool shift,
                    bool alt = false, bool repeat = false)
    {
        HeldModifiers held(ctrl, shift);
        auto args = wv::MakeComObject<KeyArgs>(kind, key, alt, repeat);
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
        HeldModifiers held(true, shift);
        MSG msg{};
        msg.hwnd = Active();
        msg.message = WM_KEYDOWN;
        msg.wParam = key;
        msg.lParam = 1;
        ASSERT_TRUE(TranslateMDISysAccel(Client(), &msg));
    }

    // Everything posted until now has run: a call posted after it comes back.
    static bool Settle()
    {
        wv::TMessageQueue queue;
        bool ran = false;
        queue.Post([&ran] { ran = true; });
        return PumpMessagesUntil([&ran] { return ran; });
    }
};

// ---------------------------------------------------------------------------
// The key table

struct KeyCase
{
    const char* Name;
    COREWEBVIEW2_KEY_EVENT_KIND Kind;
    UINT Key;
    bool Ctrl, Shift, Alt;
    bool Handled;
};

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
        EXPECT_NE(ZOrder(), before) << "a kept key did nothing";
    }
}

constexpr auto Down = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
constexpr auto SysDown = COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
constexpr auto Up = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;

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

TEST_F(MDIFocus, CtrlF6BothWaysFromThePageMovesThroughTheWindowsAsOutsideIt)
{
    OpenWindows(4);
    for (bool shift : {false, true})
    {
        SCOPED_TRACE(shift ? "Ctrl+Shift+F6" : "Ctrl+F6");
        const std::vector<HWND> start = ZOrder();
        KeyOutsideThePage(VK_F6, shift);
        ASSERT_TRUE(Settle());
        const std::vector<HWND> outside = ZOrder();
        ASSERT_NE(outside, start) << "the key did nothing outside the page either";
        KeyOutsideThePage(VK_F6, !shift); // and back
        ASSERT_TRUE(Settle());
        ASSERT_EQ(ZOrder(), start) << "the other direction does not undo one step";

        EXPECT_TRUE(KeyDown(ActiveChild(), VK_F6, true, shift));
        EXPECT_TRUE(KeyUp(ActiveChild(), VK_F6, true, shift));
        ASSERT_TRUE(Settle());
        EXPECT_EQ(ZOrder(), outside);
        EXPECT_TRUE(WaitForPageFocus(ActiveChild())) << "the page of the window it went to has no focus";
    }
}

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
    TMDIChild* behind = ChildOf(start.back());
    ASSERT_NE(behind, nullptr);

    // The click: the page takes the focus itself; only GotFocus tells the host.
    ASSERT_TRUE(PumpMessagesUntil([&] {
        SetFocus(GetWindow(Host(behind), GW_CHILD));
        return PageHasFocus(behind);
    }));
    behind->WVBrowser1->OnGotFocus(behind->WVBrowser1);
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
    ASSERT_FALSE(PageHasFocus(ActiveChild()));
    TMDIChild* expected = GetParam().Do(*this);
    ASSERT_NE(expected, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Active() == expected->HandleIfAllocated(); }));
    EXPECT_TRUE(WaitForPageFocus(expected));
}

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
                                       SetActiveWindow(other);
                                       SetForegroundWindow(MainForm->HandleIfAllocated());
                                       SetActiveWindow(MainForm->HandleIfAllocated());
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
    ASSERT_FALSE(newest->WVBrowser1->Initialized());
    EXPECT_EQ(GetFocus(), Host(newest)) << "the active window's host holds the focus for its page";

    ASSERT_TRUE(WaitForPage(passed));
    ASSERT_TRUE(WaitForPage(newest));
    EXPECT_TRUE(WaitForPageFocus(newest));
    EXPECT_FALSE(PageHasFocus(passed)) << "a window no longer active took the focus";
}

// ---------------------------------------------------------------------------
// The end of the browser process

// The windows' pages come back on a new browser process, each window where
// it was; the record tells which environment, of which process, each view
// was asked of.
class BrowserProcessEnd : public MDIFocus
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

TEST_F(MDIFocus, ARenderProcessThatEndsOrHangsIsLeftToTheRuntime)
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

// ---------------------------------------------------------------------------
// A window the system destroyed while its form lives on

// The runtime may still call a browser whose window is gone: what the call
// would leave to the loop has no window to go to, and none is made for it.
TEST_F(MDIFocus, TheRuntimesCallsForAWindowThatIsGoneMakeNoWindowAndDoNothing)
{
    testing_support::ModalBoxWatcher boxes;
    OpenWindows(2);
    TMDIChild* gone = Children().back();
    SendMessageW(Client(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(gone->HandleIfAllocated()), 0);
    ASSERT_FALSE(gone->HandleAllocated());
    const std::vector<HWND> before = ZOrder();

    gone->WVBrowser1->OnGotFocus(gone->WVBrowser1);
    EXPECT_FALSE(KeyDown(gone, VK_F6, true)) << "a key was kept for a window that is gone";
    auto exited =
        wv::MakeComObject<ProcessFailedArgs>(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    gone->WVBrowser1->OnProcessFailed(gone->WVBrowser1, nullptr, exited.Get());
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Settle());

    EXPECT_FALSE(gone->HandleAllocated()) << "a window was made for the call";
    EXPECT_EQ(ChildCount(), 1);
    EXPECT_EQ(ZOrder(), before);
    EXPECT_EQ(boxes.Count(), 0u);
}

} // namespace
