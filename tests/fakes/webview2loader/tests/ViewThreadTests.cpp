// The view's window as a window of the browser process: another thread's
// child of the parent, which keeps activation to itself, asks the host about
// accelerator keys while the key waits, and ends when the host lets go.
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

using wv2fakeViewThread = Wv2FakeTest;

// The view's window stands for a window of the browser process: another
// thread's child of the parent, one thread for every view, and that thread
// goes once no view and no environment is left.
TEST_F(wv2fakeViewThread,
       ViewWindowsAreChildrenMadeByOneThreadOfTheirOwnWhichEndsWithTheLastViewAndEnvironment)
{
    ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow first;
    ParentWindow second;
    ComPtr<IUnknown> a = MakeController(environment.Get(), first.Handle());
    ComPtr<IUnknown> b = MakeController(environment.Get(), second.Handle());
    const HWND viewA = first.ViewWindow();
    const HWND viewB = second.ViewWindow();
    ASSERT_NE(viewA, nullptr);
    ASSERT_NE(viewB, nullptr);
    EXPECT_EQ(fake.ViewWindow(first.Handle()), viewA);
    EXPECT_EQ(fake.ViewWindow(second.Handle()), viewB);

    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(viewA, &process);
    EXPECT_NE(thread, GetCurrentThreadId());
    EXPECT_EQ(process, GetCurrentProcessId());
    EXPECT_EQ(GetWindowThreadProcessId(viewB, nullptr), thread);
    EXPECT_EQ(GetAncestor(viewA, GA_PARENT), first.Handle());
    EXPECT_NE(GetWindowLongW(viewA, GWL_STYLE) & WS_CHILD, 0);
    EXPECT_NE(GetWindowLongW(viewA, GWL_EXSTYLE) & WS_EX_NOPARENTNOTIFY, 0);

    const HANDLE viewThread = OpenThread(SYNCHRONIZE, FALSE, thread);
    ASSERT_NE(viewThread, nullptr);
    a.Reset();
    EXPECT_EQ(first.ViewWindow(), nullptr);
    EXPECT_EQ(WaitForSingleObject(viewThread, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "a view is left";
    b.Reset();
    EXPECT_EQ(WaitForSingleObject(viewThread, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the environment is left";
    ParentWindow third;
    ComPtr<IUnknown> c = MakeController(environment.Get(), third.Handle());
    ASSERT_NE(third.ViewWindow(), nullptr);
    EXPECT_EQ(GetWindowThreadProcessId(third.ViewWindow(), nullptr), thread) << "the thread was kept for it";
    c.Reset();
    environment.Reset();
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
    testing_support::SentMessageSpy spy(parent.Handle(), {WM_MOUSEACTIVATE, WM_PARENTNOTIFY});
    ASSERT_TRUE(spy.Installed());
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
    bool accelerator;
    int kind;
    bool repeat;
};

void PrintTo(const PostedKey& c, std::ostream* out)
{
    *out << c.name;
}

LPARAM KeyLParam(UINT key, bool wasDown, bool released, bool alt, bool extended)
{
    const UINT32 scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    return static_cast<LPARAM>(1u | (scan << 16) | (extended ? 1u << 24 : 0) | (alt ? 1u << 29 : 0) |
                               (wasDown ? 1u << 30 : 0) | (released ? 1u << 31 : 0));
}

class wv2fakeKeys : public Wv2FakeTest, public ::testing::WithParamInterface<PostedKey>
{
};

TEST_P(wv2fakeKeys, AcceleratorKeysAskTheHostFirstAndHandledOnesNeverReachThePage)
{
    const PostedKey& c = GetParam();
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    const HWND view = parent.ViewWindow();
    ASSERT_NE(view, nullptr);
    const std::wstring h = HandleText(parent.Handle());
    wchar_t hex[3] = {};
    swprintf(hex, 3, L"%02X", c.key);
    const std::wstring pageKey = L"page-key parent=" + h + L" vk=" + hex;

    for (const bool handle : {false, true})
    {
        SCOPED_TRACE(handle ? "handled" : "not handled");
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
        ASSERT_TRUE(
            PumpMessagesUntil([&] { return fake.CountRecord(L"page-key parent=" + h + L" vk=5A") == 1; }));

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
        EXPECT_EQ(fake.CountRecord(L"accelerator"), c.accelerator ? 1 : 0)
            << testing::PrintToString(fake.Record());
        EXPECT_EQ(Call(controller.Get(), ControllerSlot::remove_AcceleratorKeyPressed, token), S_OK);
        pressed.invocations.clear();
    }
}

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
    const HANDLE viewThread = OpenThread(SYNCHRONIZE, FALSE, GetWindowThreadProcessId(view, nullptr));
    ASSERT_NE(viewThread, nullptr);

    // Without pumping: the view thread's question to the host shows as a
    // posted message in this thread's queue.
    ASSERT_TRUE(PostMessageW(view, WM_KEYDOWN, VK_F5, KeyLParam(VK_F5, false, false, false, false)));
    const auto posted = [] { return (HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) != 0; };
    const ULONGLONG asked = GetTickCount64() + 5000;
    while (!posted() && GetTickCount64() < asked)
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_POSTMESSAGE);
    ASSERT_TRUE(posted());

    const ULONGLONG start = GetTickCount64();
    controller.Reset();
    environment.Reset();
    EXPECT_LT(GetTickCount64() - start, 2000u);
    EXPECT_EQ(WaitForSingleObject(viewThread, 0), WAIT_OBJECT_0);
    CloseHandle(viewThread);

    // The question arrives late, for a view that is gone.
    ASSERT_TRUE(PumpMessagesUntil([&] { return !posted(); }));
    EXPECT_TRUE(pressed.invocations.empty());
    EXPECT_EQ(fake.CountRecord(L"accelerator"), 0);
    EXPECT_EQ(pressed.HeldByDouble(), 0u);
}

} // namespace
} // namespace host
