// The toolbar's arrangement commands over real browser windows: the show
// commands each window gets, the tile and cascade requests the frame's MDI
// client gets, and the order of both.
#include "ProgramFixture.h"
#include "FormProbes.h"
#include "WindowSpies.h"

#include <algorithm>
#include <string>

namespace
{

using testing_support::PumpMessagesUntil;
using testing_support::SentMessage;
using testing_support::SentMessageSpy;
using testing_support::ShowWindowCall;
using testing_support::ShowWindowSpy;
using vcl::TWindowState;

using testing_support::ActualState;
using testing_support::UserCommand;

struct Command
{
    const char* Name;
    // A pointer to member, so these constants can exist before there is a main form; Press applies
    // it to the running one.
    vcl::TToolButton* TMainForm::*Button;
    // Written the way RequestsSeen writes a message: name, WParam, LParam. "tile 1 0" is
    // WM_MDITILE with MDITILE_HORIZONTAL, which is 1.
    const char* Request; // what the frame's MDI client is asked for, if anything
};

const Command TileHorizontally{"tile horizontally", &TMainForm::ToolButton2, "tile 1 0"};
const Command TileVertically{"tile vertically", &TMainForm::ToolButton4, "tile 0 0"};
const Command CascadeAll{"cascade", &TMainForm::ToolButton8, "cascade 0 0"};
// The null request makes Expected return an empty list: minimising is done by show commands alone.
const Command MinimiseAll{"minimise all", &TMainForm::ToolButton6, nullptr};
// The commands that bring every window back to normal and then send one request; MinimiseAll does
// neither and is tested apart.
const Command ArrangingCommands[] = {TileHorizontally, TileVertically, CascadeAll};

// The browser windows with the frame's requests and every window's show
// commands under watch while a command runs.
class ArrangeCommands : public ProgramTest
{
protected:
    // The program running with `count` browser windows.
    void OpenWindows(int count)
    {
        StartProgram();
        for (int open = 1; open <= count; ++open)
        {
            // The program opens its first window itself, so three windows take only two clicks.
            if (open > 1)
                MainForm->ToolButton9->Click();
            // Waiting for each window before the next click means one new handle per round, which
            // keeps Opened in opening order. A failed ASSERT leaves only this helper, not the test
            // that called it.
            ASSERT_TRUE(WaitForChildren(open));
            for (TMDIChild* child : Children())
                if (std::find(Opened.begin(), Opened.end(), child->HandleIfAllocated()) == Opened.end())
                    Opened.push_back(child->HandleIfAllocated());
        }
        // Nothing of the web views matters here; only let their creation settle.
        PumpMessagesUntil([this] { return Runtime.PendingRequests() <= 0; });
        UserClicksIntoEveryWindow();
    }

    // The frame active and the windows focused from the first opened to the
    // last, as a user leaves them who clicked into each: the list of children
    // then has the newest window in front, whatever else is on the desktop.
    void UserClicksIntoEveryWindow()
    {
        HWND frame = MainForm->HandleIfAllocated();
        SetForegroundWindow(frame);
        SetActiveWindow(frame);
        // SetFocus activates windows of this thread only, and the tests depend on the resulting
        // order, so a frame that did not become active stops the setup here.
        ASSERT_EQ(GetActiveWindow(), frame);
        for (HWND wnd : Opened)
            SetFocus(wnd);
        // The order the later tests start from: with four windows, W4 is at the front of the list.
        ASSERT_EQ(Children().front()->HandleIfAllocated(), Opened.back());
    }

    // "W1", "W2"...: the windows in the order they were opened.
    std::wstring Label(HWND wnd) const
    {
        const auto it = std::find(Opened.begin(), Opened.end(), wnd);
        // Positions count from 0 and labels from 1, so the first handle in Opened is "W1". A
        // handle that is not in Opened gets a text no expected list contains.
        return it == Opened.end() ? L"another window" : L"W" + std::to_wstring(it - Opened.begin() + 1);
    }

    // The reverse of Label, searched among the windows open now; null when none of them has that
    // label, so callers must name an open window.
    TMDIChild* Window(const std::wstring& label) const
    {
        for (TMDIChild* child : Children())
            if (Label(child->HandleIfAllocated()) == label)
                return child;
        return nullptr;
    }

    std::vector<std::wstring> Labels(const std::vector<TMDIChild*>& children) const
    {
        std::vector<std::wstring> labels;
        for (TMDIChild* child : children)
            labels.push_back(Label(child->HandleIfAllocated()));
        return labels;
    }

    // Presses the command's button; records what it asked of the windows.
    void Press(const Command& command)
    {
        SCOPED_TRACE(command.Name);
        // The spies live only for this call, so just the click is recorded and not the user
        // commands that prepared the windows. Shows and Requests are replaced on each press; if a
        // spy cannot be installed, they keep the values of the press before.
        ShowWindowSpy shows;
        SentMessageSpy requests(nullptr, {WM_MDITILE, WM_MDICASCADE});
        ASSERT_TRUE(shows.Installed());
        ASSERT_TRUE(requests.Installed());
        (MainForm->*command.Button)->Click();
        Shows = shows.Calls();
        Requests = requests.Messages();
    }

    // All show commands one window got, in order. Comparing the whole list with a single command
    // also catches a window that was shown twice.
    std::vector<int> ShowsFor(vcl::TForm* form) const
    {
        std::vector<int> commands;
        for (const ShowWindowCall& call : Shows)
            if (call.Wnd == form->HandleIfAllocated())
                commands.push_back(call.CmdShow);
        return commands;
    }

    // The windows that got a show command, in the order they got it.
    std::vector<std::wstring> ShownInOrder() const
    {
        std::vector<std::wstring> shown;
        for (const ShowWindowCall& call : Shows)
            shown.push_back(Label(call.Wnd));
        return shown;
    }

    std::vector<std::string> RequestsSeen() const
    {
        std::vector<std::string> seen;
        // A request that went anywhere but the frame's MDI client gets a suffix, so it cannot
        // equal the text in Command::Request.
        for (const SentMessage& m : Requests)
            seen.push_back(std::string(m.Msg == WM_MDITILE ? "tile" : "cascade") + " " +
                           std::to_string(m.WParam) + " " + std::to_string(m.LParam) +
                           (m.Wnd == MainForm->ClientHandle() ? "" : " to another window"));
        return seen;
    }

    static std::vector<std::string> Expected(const Command& command)
    {
        return command.Request ? std::vector<std::string>{command.Request} : std::vector<std::string>{};
    }

    // Compares the sequence numbers of both recordings pair by pair. It is also true when either
    // list is empty, so the tests check the requests themselves separately.
    bool EveryShowBeforeTheRequest() const
    {
        for (const SentMessage& request : Requests)
            for (const ShowWindowCall& show : Shows)
                if (show.Sequence > request.Sequence)
                    return false;
        return true;
    }

    void ExpectEveryWindowIn(TWindowState state) const
    {
        for (TMDIChild* child : Children())
        {
            const std::wstring label = Label(child->HandleIfAllocated());
            // The state the window really has and the state the form reports must agree; either
            // one alone could be stale.
            EXPECT_EQ(ActualState(child->HandleIfAllocated()), state) << label;
            EXPECT_EQ(child->WindowState(), state) << label;
        }
    }

    // Window handles in opening order, closed ones included; Label takes its numbers from the
    // positions here, so entries must not be removed or reordered.
    std::vector<HWND> Opened;
    std::vector<ShowWindowCall> Shows;
    std::vector<SentMessage> Requests;
};

TEST_F(ArrangeCommands, WithNoWindowOpenEveryCommandLeavesTheFrameAsItWas)
{
    // The program starts with a window, so having none takes opening that one and closing it.
    OpenWindows(1);
    Children().front()->Close();
    ASSERT_TRUE(WaitForChildren(0));
    HWND frame = MainForm->HandleIfAllocated();
    RECT frameBefore{}, clientBefore{};
    GetWindowRect(frame, &frameBefore);
    GetWindowRect(MainForm->ClientHandle(), &clientBefore);

    for (const Command& command : {TileHorizontally, TileVertically, CascadeAll, MinimiseAll})
    {
        SCOPED_TRACE(command.Name);
        Press(command);
        EXPECT_TRUE(Shows.empty());
        EXPECT_EQ(ChildCount(), 0);
        // Asks the system as well as the program: the client area must hold no child window of any
        // kind.
        EXPECT_EQ(GetWindow(MainForm->ClientHandle(), GW_CHILD), nullptr);
        EXPECT_TRUE(IsZoomed(frame));
        EXPECT_EQ(MainForm->WindowState(), vcl::wsMaximized);
        RECT frameAfter{}, clientAfter{};
        GetWindowRect(frame, &frameAfter);
        GetWindowRect(MainForm->ClientHandle(), &clientAfter);
        EXPECT_TRUE(EqualRect(&frameAfter, &frameBefore));
        EXPECT_TRUE(EqualRect(&clientAfter, &clientBefore));
    }
}

TEST_F(ArrangeCommands, ALoneMaximisedWindowIsRestoredBeforeItIsArranged)
{
    OpenWindows(1);
    TMDIChild* child = Children().front();
    for (const Command& command : ArrangingCommands)
    {
        SCOPED_TRACE(command.Name);
        // Each command leaves the window normal, so it has to be maximised again for the next
        // round.
        UserCommand(child, SC_MAXIMIZE);
        ASSERT_TRUE(IsZoomed(child->HandleIfAllocated()));
        Press(command);
        // Exactly one command, and SW_SHOWNORMAL rather than another that restores.
        EXPECT_EQ(ShowsFor(child), std::vector<int>{SW_SHOWNORMAL});
        EXPECT_EQ(RequestsSeen(), Expected(command));
        EXPECT_TRUE(EveryShowBeforeTheRequest());
        ExpectEveryWindowIn(vcl::wsNormal);
    }

    UserCommand(child, SC_MAXIMIZE);
    Press(MinimiseAll);
    EXPECT_EQ(ShowsFor(child), std::vector<int>{SW_MINIMIZE});
    EXPECT_TRUE(Requests.empty());
    ExpectEveryWindowIn(vcl::wsMinimized);
}

// Four windows as a user leaves them: two minimised (one of them from
// maximised, which the system would bring back maximised), one normal, and
// the one focused last maximised.
class MixedWindows : public ArrangeCommands
{
protected:
    // Runs before each test of this fixture; a fatal failure in it keeps the test body from
    // running.
    void SetUp() override { OpenWindows(4); }

    // Needs W3 to be normal already, as it is after opening and after each arranging command,
    // because it is the one window left untouched here.
    void UserMixesTheStates()
    {
        // Maximised first and minimised second: the system then remembers the maximised state, and
        // a plain SW_RESTORE would bring it back instead of the normal one.
        UserCommand(Window(L"W1"), SC_MAXIMIZE);
        UserCommand(Window(L"W1"), SC_MINIMIZE);
        UserCommand(Window(L"W2"), SC_MINIMIZE);
        // Comes last so that W4 ends up active and in front, which the final check confirms and
        // the minimising test relies on.
        UserCommand(Window(L"W4"), SC_MAXIMIZE);
        ASSERT_EQ(ActualState(Window(L"W1")->HandleIfAllocated()), vcl::wsMinimized);
        ASSERT_EQ(ActualState(Window(L"W2")->HandleIfAllocated()), vcl::wsMinimized);
        ASSERT_EQ(ActualState(Window(L"W3")->HandleIfAllocated()), vcl::wsNormal);
        ASSERT_EQ(ActualState(Window(L"W4")->HandleIfAllocated()), vcl::wsMaximized);
        ASSERT_EQ(Children().front(), Window(L"W4")) << "the maximised window has the focus";
    }

    // The windows not in `state`, in the list's order from the front.
    std::vector<std::wstring> NotYet(TWindowState state) const
    {
        // Reads the states at the moment of the call, so it must run before Press to tell what the
        // command has to change.
        std::vector<std::wstring> labels;
        for (TMDIChild* child : Children())
            if (ActualState(child->HandleIfAllocated()) != state)
                labels.push_back(Label(child->HandleIfAllocated()));
        return labels;
    }
};

TEST_F(MixedWindows, ArrangingRestoresOnlyMinimisedAndMaximisedWindowsFromTheFrontThenAsksOnce)
{
    for (const Command& command : ArrangingCommands)
    {
        SCOPED_TRACE(command.Name);
        UserMixesTheStates();
        // Holds W4, W2 and W1 but not W3, which is normal already. W4 is in front; the order of
        // the others is taken from the list.
        const std::vector<std::wstring> toRestore = NotYet(vcl::wsNormal);

        Press(command);
        // Compares order and number together: a show command for W3, or a second one for another
        // window, would make the lists differ.
        EXPECT_EQ(ShownInOrder(), toRestore);
        for (const std::wstring& name : toRestore)
            EXPECT_EQ(ShowsFor(Window(name)), std::vector<int>{SW_SHOWNORMAL}) << name;
        EXPECT_EQ(RequestsSeen(), Expected(command));
        EXPECT_TRUE(EveryShowBeforeTheRequest());
        ExpectEveryWindowIn(vcl::wsNormal);

        // A second press finds nothing to restore and asks again.
        Press(command);
        // No window is shown again, yet the request must still go out, since the user may have
        // moved normal windows in the meantime.
        EXPECT_TRUE(Shows.empty());
        EXPECT_EQ(RequestsSeen(), Expected(command));
        ExpectEveryWindowIn(vcl::wsNormal);
    }
}

TEST_F(MixedWindows, MinimiseAllMinimisesTheOthersFromTheBackAndTheFocusedWindowLast)
{
    UserMixesTheStates();
    // Copied before the press, because minimising can change the order of the list.
    const std::vector<std::wstring> order = Labels(Children());
    std::vector<std::wstring> toMinimise = NotYet(vcl::wsMinimized);
    // The list gives W4, W3 from the front; reversed it is W3, W4, so the focused window goes
    // last.
    std::reverse(toMinimise.begin(), toMinimise.end());

    Press(MinimiseAll);
    EXPECT_EQ(ShownInOrder(), toMinimise)
        << "the list was, from the front: " << testing::PrintToString(order);
    for (const std::wstring& name : toMinimise)
        EXPECT_EQ(ShowsFor(Window(name)), std::vector<int>{SW_MINIMIZE}) << name;
    ASSERT_FALSE(toMinimise.empty());
    // Guards the expectation itself: the last window to be minimised must be the one that was in
    // front before the press.
    EXPECT_EQ(toMinimise.back(), order.front());
    EXPECT_TRUE(Requests.empty());
    ExpectEveryWindowIn(vcl::wsMinimized);

    // With everything minimised there is nothing left to do, so a second press must show no window
    // and send no request.
    Press(MinimiseAll);
    EXPECT_TRUE(Shows.empty());
    EXPECT_TRUE(Requests.empty());
}

TEST_F(ArrangeCommands, EachTileCommandSetsItsOwnModeAndCascadeChangesNone)
{
    OpenWindows(3);
    struct Step
    {
        Command Pressed;
        vcl::TTileMode ModeAfter;
    };
    // The mode carries over from step to step. Cascade comes once after a vertical and once after
    // a horizontal tile and must keep the mode it finds, so a cascade that set either mode would
    // fail one of the two.
    const Step steps[] = {
        {TileHorizontally, vcl::tbHorizontal}, {TileVertically, vcl::tbVertical},
        {CascadeAll, vcl::tbVertical},         {TileHorizontally, vcl::tbHorizontal},
        {CascadeAll, vcl::tbHorizontal},       {TileVertically, vcl::tbVertical},
        {TileHorizontally, vcl::tbHorizontal},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.Pressed.Name);
        Press(step.Pressed);
        // Checked with the mode in each step, so the message sent and the property cannot drift
        // apart: a horizontal tile must give both "tile 1 0" and tbHorizontal.
        EXPECT_EQ(RequestsSeen(), Expected(step.Pressed));
        EXPECT_EQ(MainForm->TileMode(), step.ModeAfter);
        EXPECT_TRUE(Shows.empty()) << "every window was normal already";
    }
}

} // namespace
