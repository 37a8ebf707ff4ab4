// The view's window under real input, as a window of the browser process
// meets it: the keyboard focus and its events, a click, and keys typed with
// Ctrl, Alt and Shift held, which only real input (SendInput) can hold.
#include "KeyInput.h"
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
using testing_support::PumpMessagesUntil;

// Two uppercase digits, as the record writes keys: VK_F4 gives "73". The buffer has room for two
// digits and the terminator, so keys must stay within 0xFF.
std::wstring Hex(UINT key)
{
    wchar_t text[3] = {};
    swprintf(text, 3, L"%02X", key);
    return text;
}

void SendKey(UINT key, bool down)
{
    INPUT in = testing_support::KeyInput(key, down);
    SendInput(1, &in, sizeof(in));
}

// A host with one view in a top-level window that has the foreground, the
// page focused, and handlers on both focus events and on the keys.
class wv2fakeInput : public Wv2FakeTest
{
protected:
    // The order matters: the view window exists only once the controller does, and both focus
    // handlers are in place before a test moves the focus. SendInput feeds whichever window has
    // the foreground, so the parent must take it. The last wait makes each test start with the
    // focus on the parent and not on the view.
    void SetUp() override
    {
        Wv2FakeTest::SetUp();
        environment = MakeEnvironment();
        controller = MakeController(environment.Get(), parent.Handle());
        ASSERT_TRUE(controller);
        view = parent.ViewWindow();
        ASSERT_NE(view, nullptr);
        h = HandleText(parent.Handle());
        ASSERT_EQ(
            Call(controller.Get(), ControllerSlot::add_GotFocus, static_cast<IUnknown*>(&got), &gotToken),
            S_OK);
        ASSERT_EQ(
            Call(controller.Get(), ControllerSlot::add_LostFocus, static_cast<IUnknown*>(&lost), &lostToken),
            S_OK);
        SetForegroundWindow(parent.Handle());
        SetActiveWindow(parent.Handle());
        SetFocus(parent.Handle());
        ASSERT_TRUE(PumpMessagesUntil([&] { return GetFocus() == parent.Handle(); }));
    }

    void TearDown() override
    {
        // The invocations hold references to the objects passed to the handlers. The handlers are
        // members and outlive TearDown, so without clearing them those references would still be
        // held when the base class tears down.
        got.invocations.clear();
        lost.invocations.clear();
        controller.Reset();
        environment.Reset();
        Wv2FakeTest::TearDown();
    }

    // The cursor there, as the system sees it: a lost first event is sent again.
    static bool MoveMouseTo(POINT target)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            INPUT in{};
            in.type = INPUT_MOUSE;
            // Absolute mouse input runs from 0 to 65535 across the primary screen, whatever its
            // resolution. On a screen 1920 wide, x = 960 becomes 960 * 65535 / 1919, which MulDiv
            // rounds to 32785.
            in.mi.dx = MulDiv(target.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
            in.mi.dy = MulDiv(target.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
            in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
            SendInput(1, &in, sizeof(in));
            // Injected input arrives asynchronously, so the position is polled while messages are
            // pumped. Only the exact pixel counts as arrived.
            const bool there = PumpMessagesUntil(
                [&] {
                    POINT now{};
                    GetCursorPos(&now);
                    return now.x == target.x && now.y == target.y;
                },
                1000);
            if (there)
                return true;
        }
        return false;
    }

    // The button events carry no position and land wherever the cursor is, so the move has to be
    // confirmed first. A failed ASSERT here leaves only this helper; the calling test goes on.
    void Click(POINT target)
    {
        ASSERT_TRUE(MoveMouseTo(target));
        INPUT in[2]{};
        in[0].type = in[1].type = INPUT_MOUSE;
        in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        // Sending both events in one call keeps other input from coming between the press and the
        // release.
        SendInput(2, in, sizeof(INPUT));
    }

    // Gives the view the focus through the controller, waits for the event to reach the host, then
    // forgets both the event and the record. What a test finds afterwards comes from its own
    // input.
    void FocusThePage()
    {
        ASSERT_EQ(Call(controller.Get(), ControllerSlot::MoveFocus, 0), S_OK);
        ASSERT_TRUE(PumpMessagesUntil([&] { return !got.invocations.empty(); }));
        got.invocations.clear();
        fake.ClearRecord();
    }

    ComPtr<IUnknown> environment;
    ParentWindow parent;
    ComPtr<IUnknown> controller;
    HWND view = nullptr;
    std::wstring h;
    // Handler's Release only counts and never deletes, so the handlers can be plain members. They
    // must stay alive for as long as the double may call them.
    EventHandler got{IID_FocusChangedHandler};
    EventHandler lost{IID_FocusChangedHandler};
    EventRegistrationToken gotToken{};
    EventRegistrationToken lostToken{};
};

TEST_F(wv2fakeInput, FocusEventsFollowTheViewWindowsKeyboardFocus)
{
    // The whole record is compared below, so whatever SetUp caused has to go first.
    fake.ClearRecord();
    ASSERT_EQ(Call(controller.Get(), ControllerSlot::MoveFocus, 0), S_OK);
    // Checked without pumping: the focus has moved by the time MoveFocus returns, while the
    // GotFocus event is waited for.
    EXPECT_EQ(GetFocus(), view)
        << "the view thread's window has this thread's focus: the queues are attached";
    ASSERT_TRUE(PumpMessagesUntil([&] { return got.invocations.size() == 1; }));
    EXPECT_EQ(got.invocations[0].first, controller.Get());
    EXPECT_NE(got.invocations[0].second, nullptr);
    EXPECT_TRUE(lost.invocations.empty());

    SetFocus(parent.Handle());
    ASSERT_TRUE(PumpMessagesUntil([&] { return lost.invocations.size() == 1; }));
    EXPECT_EQ(lost.invocations[0].first, controller.Get());

    // This time the focus comes back without MoveFocus. The expected record therefore has a single
    // "focus" line, from the first step, but two "got-focus" lines.
    SetFocus(view);
    ASSERT_TRUE(PumpMessagesUntil([&] { return got.invocations.size() == 2; }));
    EXPECT_EQ(lost.invocations.size(), 1u);
    EXPECT_EQ(fake.Record(), L"focus parent=" + h + L" reason=0\ngot-focus parent=" + h +
                                 L"\nlost-focus parent=" + h + L"\ngot-focus parent=" + h + L"\n");

    // Removed handlers hear nothing more; the record still tells.
    EXPECT_EQ(Call(controller.Get(), ControllerSlot::remove_GotFocus, gotToken), S_OK);
    EXPECT_EQ(Call(controller.Get(), ControllerSlot::remove_LostFocus, lostToken), S_OK);
    // The token was spent by the removal just before, so a second removal with it is refused.
    EXPECT_EQ(Call(controller.Get(), ControllerSlot::remove_LostFocus, lostToken), E_INVALIDARG);
    EXPECT_EQ(got.HeldByDouble(), 0u);
    SetFocus(parent.Handle());
    // With the handlers gone, only the record can show that the focus left again. The count of 2
    // is the earlier loss plus this one; the handler's own list must stay at 1.
    ASSERT_TRUE(PumpMessagesUntil([&] { return fake.CountRecord(L"lost-focus") == 2; }));
    EXPECT_EQ(lost.invocations.size(), 1u);
}

TEST_F(wv2fakeInput, AClickFocusesThePageAndTellsTheHostOnlyThroughGotFocus)
{
    // By default a click in a child window sends these two messages to its parent. The spy is set
    // before the click so that either of them would be caught.
    testing_support::SentMessageSpy spy(parent.Handle(), {WM_MOUSEACTIVATE, WM_PARENTNOTIFY});
    ASSERT_TRUE(spy.Installed());
    RECT r{};
    GetWindowRect(view, &r);
    // The middle of the view in screen coordinates, which is what both GetWindowRect and the mouse
    // input use.
    Click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    ASSERT_TRUE(PumpMessagesUntil([&] { return got.invocations.size() == 1; }));
    EXPECT_EQ(GetFocus(), view);
    EXPECT_EQ(lost.invocations.size(), 0u);
    EXPECT_TRUE(spy.Messages().empty()) << "the parent heard of the click";
    EXPECT_EQ(fake.CountRecord(L"got-focus parent=" + h), 1);
    EXPECT_EQ(fake.CountRecord(L"focus "), 0) << "nobody called MoveFocus";
}

// One row per combination the runtime's rule tells apart. A stroke is a key
// going down or up; `key` is the key the row is about.
struct Stroke
{
    UINT key;
    bool down;
};

// The strokes may include modifiers pressed around the key. Lines about those are filtered out, so
// `lines` covers `key` alone.
struct KeyRow
{
    const char* name;
    std::vector<Stroke> strokes;
    UINT key;
    // The record lines of `key`, "parent=..." left out, in order.
    std::vector<std::wstring> lines;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in KeyRow's
// namespace. Failures then show the row's name instead of its raw bytes.
void PrintTo(const KeyRow& row, std::ostream* out)
{
    *out << row.name;
}

class wv2fakeInputKeys : public wv2fakeInput, public ::testing::WithParamInterface<KeyRow>
{
};

// The host handles Ctrl+F4 only, as the program will: by the key and the
// state of Ctrl read on its own thread.
TEST_P(wv2fakeInputKeys, TheHostIsAskedAboutAcceleratorsAndThePageGetsTheRest)
{
    const KeyRow& row = GetParam();
    struct Seen
    {
        UINT key;
        PhysicalKeyStatus status;
    };
    std::vector<Seen> seen;
    EventHandler pressed(IID_AcceleratorKeyPressedHandler);
    // Runs inside Invoke on the pumping thread. The status is copied out here, while the arguments
    // are at hand, and checked after the strokes are done.
    pressed.onInvoke = [&](IUnknown*, IUnknown* args) {
        Seen s{};
        Call(args, AcceleratorKeyArgsSlot::get_VirtualKey, &s.key);
        Call(args, AcceleratorKeyArgsSlot::get_PhysicalKeyStatus, &s.status);
        seen.push_back(s);
        // GetKeyState sets the high bit of a held key, which makes the SHORT negative. In the
        // CtrlF4 rows this is true and the key is marked handled; in F4AloneStaysThePages it is
        // false and the page gets the key.
        if (s.key == VK_F4 && GetKeyState(VK_CONTROL) < 0)
            Call(args, AcceleratorKeyArgsSlot::put_Handled, TRUE);
    };
    EventRegistrationToken token{};
    ASSERT_EQ(Call(controller.Get(), ControllerSlot::add_AcceleratorKeyPressed,
                   static_cast<IUnknown*>(&pressed), &token),
              S_OK);
    // Comes after the handler is added and before the first stroke, so the record begins with the
    // row's own keys.
    FocusThePage();

    for (const Stroke& stroke : row.strokes)
        SendKey(stroke.key, stroke.down);
    // A plain key behind them shows when the view thread is past them all.
    SendKey('Z', true);
    SendKey('Z', false);
    ASSERT_TRUE(PumpMessagesUntil([&] {
        return fake.CountRecord(L"page-key parent=" + h + L" vk=5A up") == 1;
    })) << testing::PrintToString(fake.Record());
    EXPECT_EQ(GetFocus(), view);

    std::vector<std::wstring> lines;
    const std::wstring parentText = L" parent=" + h;
    const std::wstring record = fake.Record();
    // Cuts the record into lines, keeping those about the row's key. For the key C and a window X,
    // "page-key parent=X vk=43 down" becomes "page-key vk=43 down". A last line without a newline
    // is still read, since an end of npos moves `at` to the record's size.
    for (size_t at = 0; at < record.size();)
    {
        const size_t end = record.find(L'\n', at);
        std::wstring line = record.substr(at, end - at);
        at = end == std::wstring::npos ? record.size() : end + 1;
        if (line.find(L" vk=" + Hex(row.key)) == std::wstring::npos)
            continue;
        // parentText starts with a space, so erasing it leaves a single space between the words
        // around it.
        const size_t p = line.find(parentText);
        if (p != std::wstring::npos)
            line.erase(p, parentText.size());
        lines.push_back(line);
    }
    EXPECT_EQ(lines, row.lines) << testing::PrintToString(record);

    // Alt shows as the menu key in the key's status, as the runtime reports it.
    for (const Seen& s : seen)
        if (s.key == VK_LEFT)
        {
            EXPECT_TRUE(s.status.IsMenuKeyDown);
        }
    EXPECT_EQ(Call(controller.Get(), ControllerSlot::remove_AcceleratorKeyPressed, token), S_OK);
    // Lets go of the sender and argument objects that the handler collected, before TearDown
    // releases the controller.
    pressed.invocations.clear();
}

// Builds the expected lines of a key the host is asked about: an accelerator line per entry and,
// when unhandled, the page's line right after it. For F5Repeated the three entries give six lines,
// the second pair being "repeat=1" and "down". pageDowns is read by the same index, so it needs as
// many entries as kindsAndRepeats unless `handled` is true, when it is not read.
std::vector<std::wstring> Asked(UINT key, std::vector<std::pair<int, bool>> kindsAndRepeats, bool handled,
                                std::vector<bool> pageDowns)
{
    std::vector<std::wstring> lines;
    for (size_t i = 0; i < kindsAndRepeats.size(); ++i)
    {
        const auto [kind, repeat] = kindsAndRepeats[i];
        lines.push_back(L"accelerator kind=" + std::to_wstring(kind) + L" vk=" + Hex(key) + L" repeat=" +
                        (repeat ? L"1" : L"0") + L" handled=" + (handled ? L"1" : L"0"));
        if (!handled)
            lines.push_back(L"page-key vk=" + Hex(key) + (pageDowns[i] ? L" down" : L" up"));
    }
    return lines;
}

// There is no accelerator line: for these keys the host must not be asked at all.
std::vector<std::wstring> PageOnly(UINT key)
{
    return {L"page-key vk=" + Hex(key) + L" down", L"page-key vk=" + Hex(key) + L" up"};
}

// In these rows kind 0 is a key going down and 1 its release; with Alt held they are 2 and 3, as
// in AltLeft. A second press without a release between them is expected as repeat=1. The row names
// become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, wv2fakeInputKeys,
    ::testing::Values(
        KeyRow{"CtrlC",
               {{VK_CONTROL, true}, {'C', true}, {'C', false}, {VK_CONTROL, false}},
               'C',
               Asked('C', {{0, false}, {1, false}}, false, {true, false})},
        KeyRow{"CtrlItself",
               {{VK_CONTROL, true}, {VK_CONTROL, false}},
               VK_CONTROL,
               Asked(VK_CONTROL, {{0, false}, {1, false}}, false, {true, false})},
        KeyRow{"CtrlF4IsHandled",
               {{VK_CONTROL, true}, {VK_F4, true}, {VK_F4, false}, {VK_CONTROL, false}},
               VK_F4,
               Asked(VK_F4, {{0, false}, {1, false}}, true, {})},
        KeyRow{"CtrlF4RepeatsAreHandledToo",
               {{VK_CONTROL, true}, {VK_F4, true}, {VK_F4, true}, {VK_F4, false}, {VK_CONTROL, false}},
               VK_F4,
               Asked(VK_F4, {{0, false}, {0, true}, {1, false}}, true, {})},
        KeyRow{"F4AloneStaysThePages",
               {{VK_F4, true}, {VK_F4, false}},
               VK_F4,
               Asked(VK_F4, {{0, false}, {1, false}}, false, {true, false})},
        KeyRow{"F5",
               {{VK_F5, true}, {VK_F5, false}},
               VK_F5,
               Asked(VK_F5, {{0, false}, {1, false}}, false, {true, false})},
        KeyRow{"F5Repeated",
               {{VK_F5, true}, {VK_F5, true}, {VK_F5, false}},
               VK_F5,
               Asked(VK_F5, {{0, false}, {0, true}, {1, false}}, false, {true, true, false})},
        KeyRow{"Escape",
               {{VK_ESCAPE, true}, {VK_ESCAPE, false}},
               VK_ESCAPE,
               Asked(VK_ESCAPE, {{0, false}, {1, false}}, false, {true, false})},
        KeyRow{"AltLeft",
               {{VK_MENU, true}, {VK_LEFT, true}, {VK_LEFT, false}, {VK_MENU, false}},
               VK_LEFT,
               Asked(VK_LEFT, {{2, false}, {3, false}}, false, {true, false})},
        KeyRow{"PlainLetter", {{'A', true}, {'A', false}}, 'A', PageOnly('A')},
        KeyRow{"ShiftAlone", {{VK_SHIFT, true}, {VK_SHIFT, false}}, VK_SHIFT, PageOnly(VK_SHIFT)},
        KeyRow{"ShiftLetter",
               {{VK_SHIFT, true}, {'A', true}, {'A', false}, {VK_SHIFT, false}},
               'A',
               PageOnly('A')}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace host
