// The MDI frame and its children (MDIFrame.cpp, MDIChild.cpp): the recorded
// window state and the show commands it gives, the tile and cascade requests,
// the moves that the controls hear of, and the order in which a frame lists
// its children.
#include "Application.h"
#include "Forms.h"
#include "FormProbes.h"
#include "Pump.h"
#include "WindowSpies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using testing_support::SentMessage;
using testing_support::SentMessageSpy;
using testing_support::ShowWindowCall;
using testing_support::ShowWindowSpy;
using vcl::TWindowState;

using testing_support::ActualState;
using testing_support::PumpMessagesUntil;
using testing_support::UserCommand;

// Through the normal state: a window minimised from maximised would come back
// maximised when restored, which is the system's rule and no concern here.
void UserBrings(vcl::TForm* form, TWindowState state)
{
    const WPARAM command[] = {SC_RESTORE, SC_MINIMIZE, SC_MAXIMIZE};
    if (ActualState(form->Handle()) != vcl::wsNormal)
        UserCommand(form, SC_RESTORE);
    if (state != vcl::wsNormal)
        UserCommand(form, command[state]);
}

std::vector<std::wstring> Captions(const std::vector<vcl::TForm*>& forms)
{
    std::vector<std::wstring> captions;
    for (vcl::TForm* form : forms)
        captions.push_back(form ? form->Caption() : L"(none)");
    return captions;
}

// Tile and cascade requests, written so a failure reads plainly.
std::vector<std::string> Requests(const std::vector<SentMessage>& messages, HWND client)
{
    std::vector<std::string> requests;
    for (const SentMessage& m : messages)
        requests.push_back(std::string(m.Msg == WM_MDITILE ? "tile" : "cascade") + " " +
                           std::to_string(m.WParam) + " " + std::to_string(m.LParam) +
                           (m.Wnd == client ? " to the client" : " elsewhere"));
    return requests;
}

// A control inside a form, to take the focus on the form's behalf.
class TFocusableControl : public vcl::TWinControl
{
public:
    using TWinControl::TWinControl;

protected:
    void CreateParams(vcl::TCreateParams& Params) override
    {
        TWinControl::CreateParams(Params);
        Params.WindowClass = L"TArrangeTestControl";
        Params.Style |= WS_TABSTOP;
    }
};

// An MDI frame on the screen, the application's main form, and its children.
class MdiWorkspace : public testing::Test
{
protected:
    MdiWorkspace()
    {
        vcl::Application->CreateForm(Frame);
        Frame->SetWindowClassName(L"TArrangeFrame");
        Frame->SetCaption(L"Frame");
        Frame->SetFormStyle(vcl::fsMDIForm);
        Frame->SetDesignedBounds(0, 0, 900, 700);
        Frame->Show();
    }

    // A child whose window exists, shown (and so activated) or never shown.
    vcl::TForm* AddChild(const wchar_t* caption, bool show = true)
    {
        auto* child = vcl::Create<vcl::TForm>(*vcl::Application);
        child->SetWindowClassName(L"TArrangeChild");
        child->SetCaption(std::wstring(caption));
        child->SetFormStyle(vcl::fsMDIChild);
        const int offset = 30 * Frame->MDIChildCount();
        child->SetDesignedBounds(offset, offset, 320, 200);
        if (show)
            child->Show();
        else
            child->Handle();
        return child;
    }

    std::vector<vcl::TForm*> Children() const
    {
        std::vector<vcl::TForm*> children;
        const int count = Frame->MDIChildCount();
        for (int i = 0; i < count; ++i)
            children.push_back(Frame->MDIChildren(i));
        EXPECT_EQ(Frame->MDIChildren(count), nullptr);
        return children;
    }

    vcl::TProgramUnits Units{};
    vcl::TForm* Frame = nullptr;
};

// ---------------------------------------------------------------------------
// WindowState

TEST_F(MdiWorkspace, RecordedStateFollowsWhatTheUserDoesWithTheCaptionButtons)
{
    vcl::TForm* child = AddChild(L"A");
    AddChild(L"B");
    struct Step
    {
        vcl::TForm* Form;
        WPARAM SysCommand;
        TWindowState Expected;
    };
    const Step steps[] = {
        {child, SC_MINIMIZE, vcl::wsMinimized}, {child, SC_RESTORE, vcl::wsNormal},
        {child, SC_MAXIMIZE, vcl::wsMaximized}, {child, SC_MINIMIZE, vcl::wsMinimized},
        {child, SC_MAXIMIZE, vcl::wsMaximized}, {child, SC_RESTORE, vcl::wsNormal},
        {Frame, SC_MINIMIZE, vcl::wsMinimized}, {Frame, SC_MAXIMIZE, vcl::wsMaximized},
        {Frame, SC_RESTORE, vcl::wsNormal},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "after system command 0x" << std::hex << step.SysCommand << " to "
                                        << (step.Form == Frame ? "the frame" : "a child"));
        UserCommand(step.Form, step.SysCommand);
        ASSERT_EQ(ActualState(step.Form->Handle()), step.Expected)
            << "the window did not do as the user asked";
        EXPECT_EQ(step.Form->WindowState(), step.Expected);
    }
}

TEST_F(MdiWorkspace, SettingTheStateTheWindowIsInGivesNoShowCommand)
{
    vcl::TForm* child = AddChild(L"A");
    AddChild(L"B");
    for (TWindowState state : {vcl::wsMinimized, vcl::wsMaximized, vcl::wsNormal})
    {
        SCOPED_TRACE(testing::Message() << "state " << state);
        UserBrings(child, state);
        ShowWindowSpy shows;
        ASSERT_TRUE(shows.Installed());
        child->SetWindowState(state);
        EXPECT_TRUE(shows.Calls().empty());
        EXPECT_EQ(ActualState(child->Handle()), state);
    }
}

TEST_F(MdiWorkspace, SettingAnotherStateShowsTheWindowOnceWithThatStatesCommand)
{
    vcl::TForm* child = AddChild(L"A");
    AddChild(L"B");
    const int expectedCommand[] = {SW_SHOWNORMAL, SW_MINIMIZE, SW_SHOWMAXIMIZED};
    const TWindowState states[] = {vcl::wsNormal, vcl::wsMinimized, vcl::wsMaximized};
    for (TWindowState from : states)
        for (TWindowState to : states)
        {
            if (from == to)
                continue;
            SCOPED_TRACE(testing::Message() << "from " << from << " to " << to);
            UserBrings(child, from);
            ShowWindowSpy shows;
            ASSERT_TRUE(shows.Installed());
            child->SetWindowState(to);
            const std::vector<ShowWindowCall> calls = shows.Calls();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].Wnd, child->Handle());
            EXPECT_EQ(calls[0].CmdShow, expectedCommand[to]);
            EXPECT_EQ(child->WindowState(), to);
            EXPECT_EQ(ActualState(child->Handle()), to);
        }
}

std::string SizeOf(HWND wnd)
{
    RECT r{};
    GetWindowRect(wnd, &r);
    return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// "", "H", "V" or "HV": which scroll bars the window shows.
std::string ScrollBarsOf(HWND wnd)
{
    const LONG style = GetWindowLongW(wnd, GWL_STYLE);
    return std::string(style & WS_HSCROLL ? "H" : "") + (style & WS_VSCROLL ? "V" : "");
}

// Each drawing of a window's frame on the calling thread (WM_NCPAINT, and
// WM_NCACTIVATE, which redraws it too): the window's size then, and which of
// its scroll bars it had.
class FramePaints
{
public:
    FramePaints() : FHook(SetWindowsHookExW(WH_CALLWNDPROC, &Hook, nullptr, GetCurrentThreadId()))
    {
        Current = this;
    }
    ~FramePaints()
    {
        if (FHook)
            UnhookWindowsHookEx(FHook);
        Current = nullptr;
    }
    FramePaints(const FramePaints&) = delete;
    FramePaints& operator=(const FramePaints&) = delete;

    bool Installed() const { return FHook != nullptr; }
    // "WIDTHxHEIGHT" per drawing of `wnd`'s frame, in order.
    std::vector<std::string> Sizes(HWND wnd) const { return Of(wnd, &TPaint::Size); }
    // ScrollBarsOf(wnd) per drawing of `wnd`'s frame, in order.
    std::vector<std::string> ScrollBars(HWND wnd) const { return Of(wnd, &TPaint::ScrollBars); }

private:
    struct TPaint
    {
        HWND Wnd;
        std::string Size;
        std::string ScrollBars;
    };

    std::vector<std::string> Of(HWND wnd, std::string TPaint::*field) const
    {
        std::vector<std::string> values;
        for (const TPaint& paint : FPaints)
            if (paint.Wnd == wnd)
                values.push_back(paint.*field);
        return values;
    }

    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && Current &&
            (message->message == WM_NCPAINT || message->message == WM_NCACTIVATE))
            Current->FPaints.push_back({message->hwnd, SizeOf(message->hwnd), ScrollBarsOf(message->hwnd)});
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline FramePaints* Current = nullptr;
    HHOOK FHook;
    std::vector<TPaint> FPaints;
};

// A frame designed maximised, the application's main form, not shown yet,
// and the drawings of frames from then on.
class MdiFrameShownMaximised : public testing::Test
{
protected:
    MdiFrameShownMaximised()
    {
        vcl::Application->CreateForm(Frame);
        Frame->SetWindowClassName(L"TMaximisedFrame");
        Frame->SetFormStyle(vcl::fsMDIForm);
        Frame->SetDesignedBounds(40, 30, 600, 300);
        Frame->SetWindowState(vcl::wsMaximized);
    }

    vcl::TProgramUnits Units{};
    vcl::TForm* Frame = nullptr;
    FramePaints Paints;
};

// Under Wine a paint of the MDI client's frame costs some 20 ms, as much as a
// tenth of the start before the first browser window: a frame shown maximised
// must not paint its controls at its designed size first.
TEST_F(MdiFrameShownMaximised, PaintsItsControlsOnlyAtTheMaximisedSize)
{
    auto* bar = vcl::Create<TFocusableControl>(*Frame);
    bar->SetBounds(0, 0, 100, 30);
    bar->SetAlign(vcl::alTop);
    bar->SetParent(Frame);
    ASSERT_TRUE(Paints.Installed());

    Frame->Show();
    ASSERT_TRUE(IsZoomed(Frame->Handle()));
    RECT frameClient{};
    GetClientRect(Frame->Handle(), &frameClient);
    ASSERT_GT(frameClient.right, 600) << "the frame is no wider maximised than designed";

    struct Control
    {
        const char* Name;
        HWND Wnd;
    };
    const Control controls[] = {{"the MDI client", Frame->ClientHandle()},
                                {"the top-aligned control", bar->Handle()}};
    for (const Control& c : controls)
    {
        SCOPED_TRACE(c.Name);
        const std::vector<std::string> sizes = Paints.Sizes(c.Wnd);
        ASSERT_FALSE(sizes.empty()) << "its frame was never painted";
        EXPECT_EQ(sizes, std::vector<std::string>(sizes.size(), SizeOf(c.Wnd)));
    }

    // Restored, it comes to its designed place and client size all the same.
    UserCommand(Frame, SC_RESTORE);
    ASSERT_EQ(ActualState(Frame->Handle()), vcl::wsNormal);
    RECT restored{};
    GetWindowRect(Frame->Handle(), &restored);
    GetClientRect(Frame->Handle(), &frameClient);
    EXPECT_EQ(std::vector<LONG>({restored.left, restored.top, frameClient.right, frameClient.bottom}),
              std::vector<LONG>({40, 30, 600, 300}));
}

// Under Wine each drawing of the MDI client's frame with its scroll bars cost
// 10-20 ms, and none is needed while no child extends beyond the client.
TEST_F(MdiFrameShownMaximised, DrawsTheClientWithoutScrollBarsWhileNoChildNeedsThem)
{
    ASSERT_TRUE(Paints.Installed());

    Frame->Show();
    HWND client = Frame->ClientHandle();
    // Posted work comes before painting: once the client is painted, it has looked at its children.
    ASSERT_TRUE(PumpMessagesUntil([&] { return !GetUpdateRect(client, nullptr, FALSE); }));
    const std::vector<std::string> drawn = Paints.ScrollBars(client);
    ASSERT_FALSE(drawn.empty()) << "the client's frame was never drawn";
    EXPECT_EQ(drawn, std::vector<std::string>(drawn.size(), ""));
}

// ---------------------------------------------------------------------------
// Tile and Cascade

TEST_F(MdiWorkspace, TileAsksTheClientForTheTileModesArrangementAndNothingElse)
{
    AddChild(L"A");
    AddChild(L"B");
    HWND client = Frame->ClientHandle();
    ASSERT_NE(client, nullptr);
    SentMessageSpy requests(nullptr, {WM_MDITILE, WM_MDICASCADE});
    ASSERT_TRUE(requests.Installed());

    Frame->Tile(); // a new frame tiles horizontally
    Frame->SetTileMode(vcl::tbVertical);
    Frame->Tile();
    Frame->SetTileMode(vcl::tbHorizontal);
    Frame->Tile();

    const std::vector<std::string> expected{"tile 1 0 to the client", "tile 0 0 to the client",
                                            "tile 1 0 to the client"};
    EXPECT_EQ(Requests(requests.Messages(), client), expected);
}

TEST_F(MdiWorkspace, CascadeAsksTheClientForACascadeWithNoFlagsAndLeavesTheTileMode)
{
    AddChild(L"A");
    AddChild(L"B");
    HWND client = Frame->ClientHandle();
    SentMessageSpy requests(nullptr, {WM_MDITILE, WM_MDICASCADE});
    ASSERT_TRUE(requests.Installed());

    Frame->SetTileMode(vcl::tbVertical);
    Frame->Cascade();
    EXPECT_EQ(Frame->TileMode(), vcl::tbVertical);
    Frame->Tile();

    const std::vector<std::string> expected{"cascade 0 0 to the client", "tile 0 0 to the client"};
    EXPECT_EQ(Requests(requests.Messages(), client), expected);
}

TEST(MdiFrameWithoutClient, AsksForNoArrangementAndHasNoChildren)
{
    vcl::TProgramUnits units{};
    vcl::TForm* main = nullptr;
    vcl::Application->CreateForm(main);
    main->SetFormStyle(vcl::fsMDIForm);
    auto* child = vcl::Create<vcl::TForm>(*vcl::Application);
    child->SetFormStyle(vcl::fsMDIChild);

    auto* plain = vcl::Create<vcl::TForm>(*vcl::Application);
    plain->Show();

    auto* closed = vcl::Create<vcl::TForm>(*vcl::Application);
    closed->SetFormStyle(vcl::fsMDIForm);
    closed->Show();
    DestroyWindow(closed->Handle());

    struct Case
    {
        const char* Name;
        vcl::TForm* Form;
    };
    const Case cases[] = {
        {"an MDI frame whose window is not made yet", main},
        {"a form that is no MDI frame", plain},
        {"an MDI frame whose window was destroyed", closed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        SentMessageSpy requests(nullptr, {WM_MDITILE, WM_MDICASCADE});
        ASSERT_TRUE(requests.Installed());
        c.Form->Tile();
        c.Form->Cascade();
        EXPECT_TRUE(requests.Messages().empty());
        EXPECT_EQ(c.Form->MDIChildCount(), 0);
        EXPECT_EQ(c.Form->MDIChildren(0), nullptr);
    }
}

// ---------------------------------------------------------------------------
// Moves

// A control that counts the moves of the windows above it that it hears of.
class TMoveListener : public vcl::TWinControl
{
public:
    using TWinControl::TWinControl;
    int Heard = 0;

protected:
    void CreateParams(vcl::TCreateParams& Params) override
    {
        TWinControl::CreateParams(Params);
        Params.WindowClass = L"TMoveListener";
    }
    LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override
    {
        if (Msg == vcl::CM_ANCESTORMOVED)
            ++Heard;
        return TWinControl::WndProc(Msg, WParam, LParam);
    }
};

// Every control of a form hears once of each move of the form, at any depth,
// and of each move of the frame the form is in; a drag of the frame tells only
// the frame's own controls, its children hear of the moves that follow.
TEST_F(MdiWorkspace, EveryControlOfAMovedFormHearsOfTheMoveOnceAndNoOtherFormsControls)
{
    auto listenerIn = [](vcl::TWinControl& parent, vcl::TComponent& owner) {
        auto* listener = vcl::Create<TMoveListener>(owner);
        listener->SetBounds(5, 5, 60, 40);
        listener->SetParent(&parent);
        return listener;
    };
    vcl::TForm* a = AddChild(L"A");
    vcl::TForm* b = AddChild(L"B");
    TMoveListener* outer = listenerIn(*a, *a);
    TMoveListener* const listeners[] = {outer, listenerIn(*outer, *a), listenerIn(*a, *a), listenerIn(*b, *b),
                                        listenerIn(*Frame, *Frame)};
    RECT dragged{50, 40, 400, 300};
    struct Step
    {
        const char* Name;
        HWND Wnd;
        UINT Msg;
        std::vector<int> Heard; // by a's outer, its inner, a's other, b's, the frame's own
    };
    const Step steps[] = {
        {"a child moved", a->Handle(), WM_MOVE, {1, 1, 1, 0, 0}},
        {"a child dragged", a->Handle(), WM_MOVING, {2, 2, 2, 0, 0}},
        {"the frame moved", Frame->Handle(), WM_MOVE, {3, 3, 3, 1, 1}},
        {"the frame dragged", Frame->Handle(), WM_MOVING, {3, 3, 3, 1, 2}},
        {"the other child moved", b->Handle(), WM_MOVE, {3, 3, 3, 2, 2}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.Name);
        if (step.Msg == WM_MOVE)
        {
            RECT r{};
            GetWindowRect(step.Wnd, &r);
            MapWindowPoints(nullptr, GetParent(step.Wnd), reinterpret_cast<POINT*>(&r), 2);
            SetWindowPos(step.Wnd, nullptr, r.left + 7, r.top + 5, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        else
            SendMessageW(step.Wnd, WM_MOVING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&dragged));
        std::vector<int> heard;
        for (const TMoveListener* listener : listeners)
            heard.push_back(listener->Heard);
        EXPECT_EQ(heard, step.Heard);
    }
}

// ---------------------------------------------------------------------------
// MDIChildren

TEST_F(MdiWorkspace, ChildrenAreListedFromTheMostRecentlyFocused)
{
    vcl::TForm* a = AddChild(L"A");
    vcl::TForm* b = AddChild(L"B");
    vcl::TForm* c = AddChild(L"C");
    auto* inside = vcl::Create<TFocusableControl>(*b);
    inside->SetBounds(10, 10, 80, 24);
    inside->SetParent(b);

    SetFocus(c->Handle());
    SetFocus(b->Handle());
    SetFocus(a->Handle());
    EXPECT_EQ(Captions(Children()), Captions({a, b, c}));

    SetFocus(c->Handle());
    EXPECT_EQ(Captions(Children()), Captions({c, a, b}));

    // A control of the form takes the focus for it.
    SetFocus(inside->Handle());
    ASSERT_EQ(GetFocus(), inside->Handle());
    EXPECT_EQ(Captions(Children()), Captions({b, c, a}));

    vcl::Application->FreeComponent(a);
    EXPECT_EQ(Captions(Children()), Captions({b, c}));
}

TEST_F(MdiWorkspace, ChildrenNeverFocusedFollowInTheOrderTheyWereCreated)
{
    // A new child takes the focus only while its frame is the active window.
    auto* other = vcl::Create<vcl::TForm>(*vcl::Application); // no MDI child: never listed
    other->SetCaption(L"other");
    other->Show();
    SetActiveWindow(other->Handle());
    ASSERT_EQ(GetActiveWindow(), other->Handle());
    vcl::TForm* a = AddChild(L"A", false);
    vcl::TForm* b = AddChild(L"B", false);
    vcl::TForm* c = AddChild(L"C", false);
    vcl::TForm* d = AddChild(L"D", false);
    EXPECT_EQ(Captions(Children()), Captions({a, b, c, d}));

    SetActiveWindow(Frame->Handle());
    c->Show();
    SetFocus(c->Handle());
    d->Show();
    SetFocus(d->Handle());
    EXPECT_EQ(Captions(Children()), Captions({d, c, a, b}));
}

} // namespace
