/*
 * Follows message boxes by two routes that share one lock. A polling thread runs Watch, which
 * finds new boxes and has Inspect record and close them. A CBT hook on the constructing thread
 * reports creation and destruction to BoxMade and BoxGone, which keep the number up at once. The
 * accessors copy results under the lock, so a test may ask while boxes are still coming.
 */
#include "ModalBoxWatcher.h"

#include "WindowText.h"

#include <algorithm>

namespace testing_support
{

namespace
{
// A window that has gone meanwhile leaves pid at 0, which matches no process of ours.
bool OwnedByThisProcess(HWND wnd)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    return pid == GetCurrentProcessId();
}

BOOL CALLBACK CollectTopLevel(HWND wnd, LPARAM param)
{
    if (OwnedByThisProcess(wnd) && IsWindowVisible(wnd))
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(wnd);
    return TRUE;
}

struct ChildSummary
{
    bool HasIcon = false;
    int Buttons = 0;
};

// Gathers the icon and the visible buttons of one box; returning TRUE keeps the enumeration going.
BOOL CALLBACK SummariseChild(HWND child, LPARAM param)
{
    auto* summary = reinterpret_cast<ChildSummary*>(param);
    const std::wstring cls = ClassOf(child);
    if (_wcsicmp(cls.c_str(), L"Button") == 0 && IsWindowVisible(child))
        ++summary->Buttons;
    if (_wcsicmp(cls.c_str(), L"Static") == 0 &&
        (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child))
    {
        // The box keeps an icon control even when it shows no icon.
        DWORD_PTR icon = 0;
        // The box belongs to another thread, so the wait is bounded: a hung box leaves icon at 0
        // and counts as having none.
        SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 1000, &icon);
        summary->HasIcon = summary->HasIcon || icon != 0;
    }
    return TRUE;
}

// This is the system's class for dialogs, so other dialogs of that class are counted and closed as
// well.
bool IsBox(HWND wnd)
{
    return ClassOf(wnd) == L"#32770";
}

// The watcher whose thread this is; a hook has no room for one of its own.
thread_local ModalBoxWatcher* CountingWatcher = nullptr;
} // namespace

ModalBoxWatcher::ModalBoxWatcher()
{
    InitializeCriticalSection(&FLock);
    // Watchers of one thread nest: the newest gets the reports, and its destructor puts the older
    // one back. They must therefore be destroyed newest first, on the thread that made them.
    FPreviousCounting = CountingWatcher;
    CountingWatcher = this;
    FCounting = SetWindowsHookExW(WH_CBT, &CountBoxes, nullptr, GetCurrentThreadId());
    FStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Started last, because Watch uses the lock and the stop event at once.
    FThread = CreateThread(nullptr, 0, &ThreadProc, this, 0, nullptr);
}

ModalBoxWatcher::~ModalBoxWatcher()
{
    SetEvent(FStop);
    // The thread must have ended before the event and the lock it uses go away. An inspection
    // under way is finished first.
    WaitForSingleObject(FThread, INFINITE);
    CloseHandle(FThread);
    CloseHandle(FStop);
    if (FCounting)
        UnhookWindowsHookEx(FCounting);
    CountingWatcher = FPreviousCounting;
    DeleteCriticalSection(&FLock);
}

size_t ModalBoxWatcher::MostUpAtOnce() const
{
    EnterCriticalSection(&FLock);
    const size_t most = FMostUp;
    LeaveCriticalSection(&FLock);
    return most;
}

LRESULT CALLBACK ModalBoxWatcher::CountBoxes(int code, WPARAM wParam, LPARAM lParam)
{
    HWND wnd = reinterpret_cast<HWND>(wParam);
    if (CountingWatcher && (code == HCBT_CREATEWND || code == HCBT_DESTROYWND) && IsBox(wnd))
    {
        if (code == HCBT_CREATEWND)
            CountingWatcher->BoxMade(wnd);
        else
            CountingWatcher->BoxGone(wnd);
    }
    // Passing the call on also runs an older watcher's hook, which reports the same box to the
    // newest watcher again.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// An older watcher of the thread hooks it too: a box is counted once however
// many hooks report it.
void ModalBoxWatcher::BoxMade(HWND box)
{
    EnterCriticalSection(&FLock);
    if (std::find(FUp.begin(), FUp.end(), box) == FUp.end())
        FUp.push_back(box);
    // With a second box opened inside the first, FUp holds 2 and so does FMostUp; when the inner
    // one closes, FUp drops to 1 and FMostUp stays 2.
    FMostUp = std::max(FMostUp, FUp.size());
    LeaveCriticalSection(&FLock);
}

void ModalBoxWatcher::BoxGone(HWND box)
{
    EnterCriticalSection(&FLock);
    FUp.erase(std::remove(FUp.begin(), FUp.end(), box), FUp.end());
    LeaveCriticalSection(&FLock);
}

std::vector<SeenBox> ModalBoxWatcher::Boxes() const
{
    EnterCriticalSection(&FLock);
    std::vector<SeenBox> copy = FBoxes;
    LeaveCriticalSection(&FLock);
    return copy;
}

DWORD WINAPI ModalBoxWatcher::ThreadProc(void* self)
{
    static_cast<ModalBoxWatcher*>(self)->Watch();
    return 0;
}

void ModalBoxWatcher::Watch()
{
    // The wait is both the 20 ms pause between rounds and the check for the stop event.
    while (WaitForSingleObject(FStop, 20) == WAIT_TIMEOUT)
    {
        // A closed box's handle may come back for a later box.
        FHandled.erase(std::remove_if(FHandled.begin(), FHandled.end(), [](HWND w) { return !IsWindow(w); }),
                       FHandled.end());
        std::vector<HWND> windows;
        EnumWindows(&CollectTopLevel, reinterpret_cast<LPARAM>(&windows));
        for (HWND wnd : windows)
            if (IsBox(wnd) && std::find(FHandled.begin(), FHandled.end(), wnd) == FHandled.end())
                Inspect(wnd);
    }
}

void ModalBoxWatcher::Inspect(HWND box)
{
    // Let the box finish laying itself out before reading it.
    Sleep(50);
    SeenBox seen;
    seen.Caption = TextOf(box);
    wchar_t text[8192] = {};
    // Text beyond 8191 characters is cut; without such an item the text stays empty.
    GetDlgItemTextW(box, 0xFFFF, text, static_cast<int>(std::size(text)));
    seen.Text = text;
    ChildSummary summary;
    EnumChildWindows(box, &SummariseChild, reinterpret_cast<LPARAM>(&summary));
    seen.HasIcon = summary.HasIcon;
    seen.ButtonCount = summary.Buttons;
    HWND ok = GetDlgItem(box, IDOK);
    seen.HasOkButton = ok != nullptr;
    seen.Owner = GetWindow(box, GW_OWNER);
    GetWindowRect(box, &seen.Bounds);
    std::vector<HWND> windows;
    EnumWindows(&CollectTopLevel, reinterpret_cast<LPARAM>(&windows));
    for (HWND wnd : windows)
        if (wnd != box && ClassOf(wnd) != L"tooltips_class32")
            seen.OtherWindows.push_back(TextOf(wnd));

    // Stored before the box is told to close, so the record is there by the time the call that
    // showed it returns.
    EnterCriticalSection(&FLock);
    FBoxes.push_back(seen);
    LeaveCriticalSection(&FLock);
    // Keeps later rounds from recording the box again while it closes. Only the watching thread
    // uses this list, so it needs no lock.
    FHandled.push_back(box);
    // Posted rather than sent, so this thread does not wait for the box to act on it.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
}

} // namespace testing_support
